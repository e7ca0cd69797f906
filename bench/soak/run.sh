#!/usr/bin/env bash
# The cost of the live icon over a long run: the real program on a virtual X
# server with openbox, sampling every 100 ms; one build, or two side by side
# in the same session (the machine's load moves the figures, so a comparison
# is only fair within one run).
#
#   bench/soak/run.sh [MINUTES [BUILD [OTHER_BUILD]]]
#
# MINUTES (default 10, fractions allowed) is the whole run; BUILD (default
# build) the build folder holding pelmar and bench/soak/soak_tick_counter;
# OTHER_BUILD another build folder whose pelmar runs beside it (an older
# version, to compare with).
#
#   SLEEPERS=N  starts N extra sleeping processes first (bench/soak's
#               soak_sleepers, which ends them by their pids afterwards)
#   CHURN=N     starts N short-lived processes a second throughout the run
#               (bench/soak's soak_churn, each /bin/true), as a desktop
#               starts them all the time
#   XLOAD=1     runs xload -update 1 on the same display beside them, and
#               gives its CPU time per update as a yardstick
#   SIZE=N      restores each window and sizes it N x N instead of leaving
#               it minimized
#   DRIVES=N    HardDrives=N in the profile instead of 1
#
# The first minute (half the run, when shorter than two minutes) warms up;
# the figures cover the rest: CPU time per tick (the whole run's and the
# median of its minutes), wakeups (context switches of all the program's
# threads, voluntary and all) per tick, each with the program's child
# processes (its probe worker) counted in, and the resident memory at the end of
# the warm-up, every minute after it and at the end; with the number of
# processes on the machine and its load average, each a median of the
# minutes, and the tasks (processes and threads) the machine created a
# second over the measured time.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
minutes=${1:-10}
builds=("${2:-$root/build}")
[ -n "${3:-}" ] && builds+=("$3")
sleepers=${SLEEPERS:-0}
churn=${CHURN:-0}
xload=${XLOAD:-}
size=${SIZE:-}
drives=${DRIVES:-1}

total=$(awk -v m="$minutes" 'BEGIN { if (m + 0 <= 0) exit 1; printf "%d", m * 60 + 0.5 }') ||
    { echo "usage: $0 [MINUTES [BUILD [OTHER_BUILD]]]" >&2; exit 2; }
[[ "$sleepers" =~ ^[0-9]+$ ]] || { echo "SLEEPERS must be a number" >&2; exit 2; }
[[ "$churn" =~ ^[0-9]+$ ]] || { echo "CHURN must be a number" >&2; exit 2; }
[[ -z "$xload" || "$xload" = 1 ]] || { echo "XLOAD must be 1 or empty" >&2; exit 2; }
[[ -z "$xload" ]] || command -v xload >/dev/null || { echo "XLOAD needs xload (x11-apps)" >&2; exit 1; }
[[ -z "$size" || "$size" =~ ^[1-9][0-9]*$ ]] || { echo "SIZE must be a number" >&2; exit 2; }
[[ "$drives" =~ ^[0-9]+$ ]] || { echo "DRIVES must be a number" >&2; exit 2; }
warmup=$((total >= 120 ? 60 : total / 2))

source "$root/tests/e2e/harness.sh"
programs=()
for build in "${builds[@]}"; do
    program=$(realpath "$build/pelmar")
    [ -x "$program" ] || { echo "build pelmar in $build first" >&2; exit 1; }
    programs+=("$program")
done
tools=$(realpath "${builds[0]}/bench/soak")
counter=$tools/soak_tick_counter
[ -x "$counter" ] && { ((sleepers == 0)) || [ -x "$tools/soak_sleepers" ]; } &&
    { ((churn == 0)) || [ -x "$tools/soak_churn" ]; } ||
    { echo "build the soak tools (bench/soak) in ${builds[0]} first" >&2; exit 1; }

if [ -n "$size" ]; then
    # Room for the windows side by side.
    export E2E_SCREEN="$(((size + 40) * ${#builds[@]}))x$((size + 80))x24"
fi
E2E_TIME_LIMIT=$((total + 180)) e2e_start_session
e2e_write_win_ini <<EOF
[PelmarGraph]
SampleRate=100
HardDrives=$drives
EOF

if ((sleepers > 0)); then
    "$tools/soak_sleepers" "$sleepers" >"$e2e_dir/logs/sleepers" 2>&1 &
    e2e_pids+=($!)
    e2e_wait_until 120 grep -q '^ready' "$e2e_dir/logs/sleepers" ||
        e2e_fail "the sleeping processes did not start"
    e2e_note "$(cat "$e2e_dir/logs/sleepers") sleeping processes"
fi

if ((churn > 0)); then
    "$tools/soak_churn" "$churn" >"$e2e_dir/logs/churn" 2>&1 &
    e2e_pids+=($!)
    e2e_wait_until 30 grep -q '^ready' "$e2e_dir/logs/churn" ||
        e2e_fail "the short-lived processes did not start"
    e2e_note "$churn short-lived processes a second"
fi

if [ -n "$xload" ]; then
    xload -update 1 >"$e2e_dir/logs/xload" 2>&1 &
    xload_pid=$!
    e2e_pids+=("$xload_pid")
fi

# One instance per build, each in a working folder of its own where its tick
# counter watches the probe file.
pids=()
tick_files=()
for i in "${!programs[@]}"; do
    mkdir -p "$e2e_dir/work/$i"
    cd "$e2e_dir/work/$i"
    tick_files+=("$e2e_dir/logs/ticks-$i")
    "$counter" "$e2e_dir/work/$i" >"${tick_files[$i]}" &
    e2e_pids+=($!)
    PELMAR=${programs[$i]} e2e_start_pelmar
    pids+=("$e2e_last_pid")
    win=$(e2e_main_window "$e2e_last_pid")
    e2e_is_iconic "$win" || e2e_fail "${programs[$i]} did not start minimized"
    if [ -n "$size" ]; then
        e2e_activate "$win"
        e2e_wait_until "$e2e_step_wait" e2e_is_normal "$win" || e2e_fail "window not restored"
        xdotool windowsize --sync "$win" "$size" "$size"
        xdotool windowmove "$win" "$((i * (size + 40)))" 0
    fi
done
cd "$e2e_dir/work"

clock_ticks=$(getconf CLK_TCK)

# The processes of instance $1's program: itself and its children (the
# worker that makes the probe file's calls).
program_processes() {
    local pid=$1
    echo "$pid"
    cat /proc/"$pid"/task/*/children 2>/dev/null | tr ' ' '\n' | grep . || true
}

# One reading of instance $1:
# "MICROSECONDS TICKS CPU_MS RUNTIME_NS VOLUNTARY SWITCHES RSS_KB CHILD_PSS_KB"
# (CPU_MS from utime + stime, RUNTIME_NS the scheduler's own count, the
# switches summed over all its threads, each summed over the program and its
# child processes; RSS_KB the program's own, CHILD_PSS_KB its children's
# proportional share, which counts what they share with it only in part).
reading() {
    local pid=${pids[$1]} now stat cpu=0 runtime=0 voluntary=0 switches=0 task rss counts
    local process child_pss=0
    e2e_running "$pid" || e2e_fail "${programs[$1]} ended during the run"
    now=$(($(date +%s%N) / 1000))
    for process in $(program_processes "$pid"); do
        stat=$(cat "/proc/$process/stat" 2>/dev/null) || continue
        stat=${stat##*) }
        # After the name: state is field 3, utime 14 and stime 15 of the line.
        cpu=$((cpu + $(awk -v hz="$clock_ticks" '{ printf "%.0f", ($12 + $13) * 1000 / hz }' <<<"$stat")))
        for task in /proc/"$process"/task/*; do
            runtime=$((runtime + $(cut -d' ' -f1 "$task/schedstat" 2>/dev/null || echo 0)))
            counts=$(awk '/^voluntary_ctxt_switches:/ { v = $2 } /^nonvoluntary_ctxt_switches:/ { n = $2 }
                          END { print v + 0, v + n }' "$task/status" 2>/dev/null || echo 0 0)
            voluntary=$((voluntary + ${counts% *}))
            switches=$((switches + ${counts#* }))
        done
        if [ "$process" != "$pid" ]; then
            child_pss=$((child_pss + $(awk '/^Pss:/ { print $2 }' "/proc/$process/smaps_rollup" 2>/dev/null || echo 0)))
        fi
    done
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
    echo "$now $(wc -l <"${tick_files[$1]}") $cpu $runtime $voluntary $switches $rss $child_pss"
}

threads() {
    local process count=0
    for process in $(program_processes "${pids[$1]}"); do
        count=$((count + $(ls "/proc/$process/task" 2>/dev/null | wc -l)))
    done
    echo "$count"
}
processes() {
    local all=(/proc/[0-9]*)
    echo "${#all[@]}"
}
load() { cut -d' ' -f1 /proc/loadavg; }
created() { awk '/^processes / { print $2 }' /proc/stat; }
# The CPU time of process $1 in milliseconds (utime + stime of all its
# threads).
process_cpu() {
    local stat
    stat=$(cat "/proc/$1/stat") || e2e_fail "process $1 ended during the run"
    stat=${stat##*) }
    awk -v hz="$clock_ticks" '{ printf "%.0f", ($12 + $13) * 1000 / hz }' <<<"$stat"
}
# The scheduler's run time of process $1's threads, in nanoseconds.
process_runtime() {
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { print sum + 0 }'
}

e2e_note "warming up for $warmup s, then measuring for $((total - warmup)) s"
sleep "$warmup"
declare -a first last rss_lines minute_cpu
for i in "${!pids[@]}"; do
    first[$i]=$(reading "$i")
    last[$i]=${first[$i]}
    rss_lines[$i]=$(cut -d' ' -f7 <<<"${first[$i]}")
    minute_cpu[$i]=""
done
created_first=$(created)
[ -n "$xload" ] &&
    xload_first="$(($(date +%s%N) / 1000)) $(process_cpu "$xload_pid") $(process_runtime "$xload_pid")"
process_counts=""
loads=""
left=$((total - warmup))
while ((left > 0)); do
    step=$((left < 60 ? left : 60))
    sleep "$step"
    left=$((left - step))
    process_counts+=" $(processes)"
    loads+=" $(load)"
    for i in "${!pids[@]}"; do
        now=$(reading "$i")
        # CPU per tick over this minute.
        minute_cpu[$i]+=" $(awk -v a="${last[$i]}" -v b="$now" 'BEGIN {
            split(a, x, " "); split(b, y, " ")
            if (y[2] > x[2]) printf "%.4f", (y[3] - x[3]) / (y[2] - x[2]); else printf "nan" }')"
        last[$i]=$now
        rss_lines[$i]+=" $(cut -d' ' -f7 <<<"$now")"
    done
    created_last=$(created)
    [ -n "$xload" ] &&
        xload_last="$(($(date +%s%N) / 1000)) $(process_cpu "$xload_pid") $(process_runtime "$xload_pid")"
    measured_from=${first[0]%% *}
    measured_to=${last[0]%% *}
    e2e_note "$(((measured_to - measured_from) / 1000000)) s measured"
done

median() { tr ' ' '\n' | awk 'NF && $1 != "nan"' | sort -g |
    awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2];
                              else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

if [ -n "$size" ]; then shown="restored at $size x $size"; else shown="minimized"; fi
printf '\nPelmar Graph, %s, SampleRate=100, %s min measured after the warm-up\n' \
    "$shown" "$(awk -v s=$((total - warmup)) 'BEGIN { printf "%.1f", s / 60 }')"
printf '  machine: %s processes, load average %s (medians of the minutes), %s CPUs\n' \
    "$(median <<<"$process_counts")" "$(median <<<"$loads")" "$(nproc)"
printf '  churn:   %s short-lived processes a second started; the machine created %s tasks a second (processes and threads)\n' \
    "$churn" "$(awk -v a="$created_first" -v b="$created_last" -v f="${first[0]%% *}" -v t="${last[0]%% *}" \
        'BEGIN { printf "%.1f", (b - a) / ((t - f) / 1e6) }')"
if [ -n "$xload" ]; then
    awk -v a="$xload_first" -v b="$xload_last" 'BEGIN {
        split(a, x, " "); split(b, y, " ")
        updates = (y[1] - x[1]) / 1e6
        printf "  xload -update 1:    %.3f ms CPU per update (utime+stime), %.3f ms (scheduler run time), over %d s\n",
            (y[2] - x[2]) / updates, (y[3] - x[3]) / updates / 1e6, updates }'
fi
for i in "${!pids[@]}"; do
    awk -v a="${first[$i]}" -v b="${last[$i]}" -v rsses="${rss_lines[$i]}" \
        -v med="$(median <<<"${minute_cpu[$i]}")" -v th="$(threads "$i")" -v name="${programs[$i]}" 'BEGIN {
        split(a, x, " "); split(b, y, " ")
        n = y[2] - x[2]; dt = y[1] - x[1]
        if (n <= 0) { printf "%s: no tick was counted\n", name; exit 1 }
        printf "%s\n", name
        printf "  ticks:              %d (one every %.1f ms)\n", n, dt / n / 1000
        printf "  CPU per tick:       %.3f ms (utime+stime; median of the minutes %.3f ms), %.3f ms (scheduler run time)\n",
            (y[3] - x[3]) / n, med, (y[4] - x[4]) / n / 1e6
        printf "  wakeups per tick:   %.2f voluntary, %.2f in all (context switches of all %d threads)\n",
            (y[5] - x[5]) / n, (y[6] - x[6]) / n, th
        printf "  RSS:                %d kB after the warm-up, %d kB at the end (%+d kB)\n", x[7], y[7], y[7] - x[7]
        printf "  RSS each minute:    %s kB\n", rsses
        printf "  child processes:    %d kB PSS at the end (the probe worker)\n", y[8]
    }' || e2e_fail "no tick was counted"
done
