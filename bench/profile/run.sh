#!/usr/bin/env bash
# Starts the program with a large WIN.INI and measures, on the real process,
# the time from its start to its first tick (the first creation of the probe
# file) and its peak resident memory (VmHWM) at that moment:
#   bash bench/profile/run.sh [SIZE_MB [BUILD...]]
# SIZE_MB defaults to 80; each BUILD folder (default build) holds a pelmar.
# The builds run in turn, RUNS times each (default 5), side by side in one
# run; the medians are printed. The profile is other programs' sections of short
# lines with [PelmarGraph] last (LAYOUT=sections, the default), or one
# [PelmarGraph] section of short lines with the program's keys last
# (LAYOUT=section); last modified an hour ago, and settled: its last change
# of any kind more than three seconds past, so that it is read once.
set -euo pipefail
size_mb=${1:-80}
shift || true
builds=("$@")
((${#builds[@]})) || builds=(build)
command -v inotifywait >/dev/null || { echo "needs inotifywait (inotify-tools)" >&2; exit 1; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/pelmar-profile-bench.XXXXXX")
pid=""
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
mkdir -p "$dir/config/pelmar" "$dir/work" "$dir/home"
ini="$dir/config/pelmar/WIN.INI"
layout=${LAYOUT:-sections}
case $layout in
sections | section) ;;
*) echo "LAYOUT is sections or section, not $layout" >&2; exit 2 ;;
esac
awk -v bytes=$((size_mb * 1024 * 1024)) -v layout="$layout" 'BEGIN {
    n = 0; section = 0
    if (layout == "section") {
        print "[PelmarGraph]"
        section = 1
    }
    while (n < bytes) {
        if (layout == "sections" && (n % 40000 == 0 || section == 0)) {
            line = sprintf("[Program%d]", section++)
        } else {
            line = sprintf("Key%d=%d", n % 9973, n)
        }
        print line
        n += length(line) + 1
    }
    if (layout == "sections") {
        print "[PelmarGraph]"
    }
    print "MaxMem=2048\nLargestBlock=1024\nSampleRate=10\nHardDrives=1\nMaxTasks=500"
}' >"$ini"
touch -d '1 hour ago' "$ini"
# touch sets the status-change time to now, which nothing can set back: the
# profile trusts the file's stamp once both times are three seconds old.
sleep 4
echo "WIN.INI ($layout): $(($(stat -c %s "$ini") / 1024 / 1024)) MB, $(wc -l <"$ini") lines, $(grep -c '^\[' "$ini") sections; load $(cut -d' ' -f1-3 /proc/loadavg)"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

one_run() {
    local program=$1 stamp="$dir/first-tick" started peak
    rm -f "$stamp"
    # Ends by itself at the first creation: the first tick.
    { inotifywait -q -e create --format %f "$dir/work" >/dev/null 2>&1 &&
        echo "$EPOCHREALTIME" >"$stamp"; } &
    local watcher=$!
    sleep 0.2
    started=$EPOCHREALTIME
    (cd "$dir/work" && HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" \
        QT_QPA_PLATFORM=offscreen exec "$program") >"$dir/log" 2>&1 &
    pid=$!
    until [ -s "$stamp" ]; do
        kill -0 "$pid" 2>/dev/null || { echo "the program ended: $(cat "$dir/log")" >&2; exit 1; }
        sleep 0.01
    done
    peak=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status")
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
    kill "$watcher" 2>/dev/null || true
    wait "$watcher" 2>/dev/null || true
    rm -f "$dir"/work/*
    awk -v a="$started" -v b="$(cat "$stamp")" -v p="$peak" 'BEGIN { printf "%.3f %d\n", b - a, p / 1024 }'
}

for build in "${builds[@]}"; do
    : >"$dir/results-${build//\//_}"
done
for ((run = 1; run <= ${RUNS:-5}; run++)); do
    for build in "${builds[@]}"; do
        one_run "$(realpath "$build")/pelmar" >>"$dir/results-${build//\//_}"
    done
done
printf '%-40s %22s %18s\n' build "start to first tick" "peak RSS"
for build in "${builds[@]}"; do
    results="$dir/results-${build//\//_}"
    printf '%-40s %20s s %15s MB\n' "$build" "$(cut -d' ' -f1 "$results" | median)" \
        "$(cut -d' ' -f2 "$results" | median)"
done
