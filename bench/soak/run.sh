#!/usr/bin/env bash
# The cost of the live icon over a long run: the real program, minimized, on
# a virtual X server with openbox, sampling every 100 ms.
#
#   bench/soak/run.sh [MINUTES [BUILD]]
#
# MINUTES (default 10, fractions allowed) is the whole run; BUILD (default
# build) the build folder holding pelmar and bench/soak/soak_tick_counter.
# The first minute (half the run, when shorter than two minutes) warms up;
# the figures cover the rest: CPU time per tick, wakeups (context switches of
# all the program's threads) per tick, and the resident memory at the end of
# the warm-up, every minute after it and at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
minutes=${1:-10}
build=${2:-$root/build}

total=$(awk -v m="$minutes" 'BEGIN { if (m + 0 <= 0) exit 1; printf "%d", m * 60 + 0.5 }') ||
    { echo "usage: $0 [MINUTES [BUILD]]" >&2; exit 2; }
warmup=$((total >= 120 ? 60 : total / 2))

source "$root/tests/e2e/harness.sh"
PELMAR=$(realpath "$build/pelmar")
counter=$(realpath "$build/bench/soak/soak_tick_counter")
[ -x "$PELMAR" ] && [ -x "$counter" ] ||
    { echo "build pelmar and soak_tick_counter in $build first" >&2; exit 1; }

E2E_TIME_LIMIT=$((total + 120)) e2e_start_session
e2e_write_win_ini <<'EOF'
[PelmarGraph]
SampleRate=100
HardDrives=1
EOF

ticks="$e2e_dir/logs/ticks"
"$counter" "$e2e_dir/work" >"$ticks" &
e2e_pids+=($!)
e2e_start_pelmar
pid=$e2e_last_pid
win=$(e2e_main_window "$pid")
e2e_is_iconic "$win" || e2e_fail "the program did not start minimized"

clock_ticks=$(getconf CLK_TCK)

# One reading of the program: "MICROSECONDS TICKS CPU_MS RUNTIME_NS SWITCHES RSS_KB"
# (CPU_MS from utime + stime, RUNTIME_NS the scheduler's own count).
reading() {
    local now stat cpu runtime=0 switches=0 task rss
    e2e_running "$pid" || e2e_fail "the program ended during the run"
    now=$(($(date +%s%N) / 1000))
    stat=$(cat "/proc/$pid/stat")
    stat=${stat##*) }
    # After the name: state is field 3, utime 14 and stime 15 of the line.
    cpu=$(awk -v hz="$clock_ticks" '{ printf "%.0f", ($12 + $13) * 1000 / hz }' <<<"$stat")
    for task in /proc/"$pid"/task/*; do
        runtime=$((runtime + $(cut -d' ' -f1 "$task/schedstat" 2>/dev/null || echo 0)))
        switches=$((switches + $(awk '/^(non)?voluntary_ctxt_switches:/ { n += $2 } END { print n + 0 }' "$task/status")))
    done
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
    echo "$now $(wc -l <"$ticks") $cpu $runtime $switches $rss"
}

threads() { ls "/proc/$pid/task" | wc -l; }

e2e_note "warming up for $warmup s, then measuring for $((total - warmup)) s"
sleep "$warmup"
read -r t0 n0 cpu0 run0 sw0 rss0 < <(reading)
e2e_note "after the warm-up: $n0 ticks, RSS $rss0 kB, $(threads) threads"
rss_line="$rss0"
left=$((total - warmup))
while ((left > 0)); do
    step=$((left < 60 ? left : 60))
    sleep "$step"
    left=$((left - step))
    read -r t1 n1 cpu1 run1 sw1 rss1 < <(reading)
    rss_line+=" $rss1"
    e2e_note "$(((t1 - t0) / 1000000)) s measured: $((n1 - n0)) ticks, RSS $rss1 kB"
done

ticks_measured=$((n1 - n0))
((ticks_measured > 0)) || e2e_fail "no tick was counted"
awk -v dt=$((t1 - t0)) -v n="$ticks_measured" -v cpu=$((cpu1 - cpu0)) -v run=$((run1 - run0)) \
    -v sw=$((sw1 - sw0)) -v rss0="$rss0" -v rss1="$rss1" -v rsses="$rss_line" -v th="$(threads)" 'BEGIN {
    printf "\nPelmar Graph, minimized, SampleRate=100, %.1f min measured after the warm-up\n", dt / 60e6
    printf "  ticks:              %d (one every %.1f ms)\n", n, dt / n / 1000
    printf "  CPU per tick:       %.3f ms (utime+stime), %.3f ms (scheduler run time)\n", cpu / n, run / n / 1e6
    printf "  wakeups per tick:   %.2f (context switches of all %d threads)\n", sw / n, th
    printf "  RSS:                %d kB after the warm-up, %d kB at the end (%+d kB)\n", rss0, rss1, rss1 - rss0
    printf "  RSS each minute:    %s kB\n", rsses
}'
