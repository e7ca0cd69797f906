#!/usr/bin/env bash
# Floods the program's tray item on a session bus of its own and measures the
# real process: two clients each send COUNT calls at once (Properties.GetAll
# of the item, or the menu's GetLayout) and wait for the replies.
#   bash bench/bus/run.sh [properties|layout [COUNT [BUILD...]]]
# KIND defaults to properties, COUNT to 10000; each BUILD folder (default
# build) holds a pelmar. The flooding client is tests/faults/bus_flood of the
# first build that has one (FLOOD names another). The builds run in turn,
# RUNS times each (default 3), and the medians are printed: the time until
# every call was answered, the CPU time of the program and of the bus in that
# time, the resident memory before the flood, at its peak and 3 s after the
# last answer, and how long an ordinary call (Get of the title) took then.
set -euo pipefail
kind=${1:-properties}
count=${2:-10000}
shift 2 || shift $#
builds=("$@")
((${#builds[@]})) || builds=(build)

flood=${FLOOD:-}
for build in "${builds[@]}"; do
    [ -n "$flood" ] || [ ! -x "$build/tests/faults/bus_flood" ] || flood=$(realpath "$build/tests/faults/bus_flood")
done
[ -x "$flood" ] || { echo "no bus_flood: build the tests, or name one in FLOOD" >&2; exit 1; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/pelmar-bus-bench.XXXXXX")
pid=""
bus=""
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    [ -n "$bus" ] && kill -TERM "$bus" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
mkdir -m 0700 -p "$dir/runtime"
mkdir -p "$dir/config/pelmar" "$dir/work" "$dir/home"
printf '[PelmarGraph]\nSampleRate=100\nHardDrives=1\n' >"$dir/config/pelmar/WIN.INI"
# The limits a session bus has (Debian's session.conf), and nothing to activate.
cat >"$dir/bus.conf" <<EOF
<busconfig>
  <type>session</type>
  <listen>unix:path=$dir/runtime/bus</listen>
  <auth>EXTERNAL</auth>
  <limit name="max_incoming_bytes">1000000000</limit>
  <limit name="max_outgoing_bytes">1000000000</limit>
  <limit name="max_message_size">1000000000</limit>
  <limit name="max_replies_per_connection">50000</limit>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
echo "$kind, 2 x $count calls; load $(cut -d' ' -f1-3 /proc/loadavg)"

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
rss_kb() { awk "/^$2:/ { print \$2 }" "/proc/$1/status"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

bus_name_of() {
    local name
    for name in $(dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.ListNames | awk -F'"' '/string ":/ {print $2}'); do
        if dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
            org.freedesktop.DBus.GetConnectionUnixProcessID "string:$name" 2>/dev/null |
            grep -q "uint32 $1\$"; then
            echo "$name"
            return 0
        fi
    done
    return 1
}

one_run() {
    local program=$1 name="" started ended before after peak cpu bus_cpu get_start get_end i floods=()
    rm -f "$dir/runtime/bus" "$dir/address"
    dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile --print-address=1 \
        >"$dir/address" 2>/dev/null &
    bus=$!
    for ((i = 0; i < 100; i++)); do
        [ -s "$dir/address" ] && break
        sleep 0.05
    done
    export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$dir/address")
    (cd "$dir/work" && HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" \
        XDG_RUNTIME_DIR="$dir/runtime" QT_QPA_PLATFORM=offscreen exec "$program") \
        >"$dir/log" 2>&1 &
    pid=$!
    for ((i = 0; i < 100; i++)); do
        sleep 0.1
        name=$(bus_name_of "$pid") && break
        name=""
    done
    [ -n "$name" ] || { echo "the program is not on the bus: $(cat "$dir/log")" >&2; exit 1; }
    sleep 3
    before=$(rss_kb "$pid" VmRSS)
    cpu=$(cpu_ticks "$pid")
    bus_cpu=$(cpu_ticks "$bus")
    started=$EPOCHREALTIME
    for i in 1 2; do
        "$flood" "$name" "$kind" "$count" >"$dir/flood-$i" 2>&1 &
        floods+=($!)
    done
    for i in "${floods[@]}"; do
        wait "$i" || { echo "a flood was not all answered: $(cat "$dir"/flood-*)" >&2; exit 1; }
    done
    ended=$EPOCHREALTIME
    cpu=$(($(cpu_ticks "$pid") - cpu))
    bus_cpu=$(($(cpu_ticks "$bus") - bus_cpu))
    get_start=$EPOCHREALTIME
    gdbus call --session -d "$name" -o /StatusNotifierItem -m org.freedesktop.DBus.Properties.Get \
        org.kde.StatusNotifierItem Title >/dev/null
    get_end=$EPOCHREALTIME
    sleep 3
    after=$(rss_kb "$pid" VmRSS)
    peak=$(rss_kb "$pid" VmHWM)
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
    kill -TERM "$bus"
    wait "$bus" 2>/dev/null || true
    bus=""
    awk -v a="$started" -v b="$ended" -v c="$cpu" -v d="$bus_cpu" -v e="$before" -v f="$peak" \
        -v g="$after" -v h="$get_start" -v k="$get_end" -v hz="$(getconf CLK_TCK)" \
        'BEGIN { printf "%.2f %.2f %.2f %d %d %d %.0f\n", b - a, c / hz, d / hz, e, f, g, (k - h) * 1000 }'
}

for build in "${builds[@]}"; do
    : >"$dir/results-${build//\//_}"
done
for ((run = 1; run <= ${RUNS:-3}; run++)); do
    for build in "${builds[@]}"; do
        one_run "$(realpath "$build")/pelmar" >>"$dir/results-${build//\//_}"
    done
done
printf '%-28s %9s %9s %9s %11s %11s %11s %8s\n' build answered "CPU prog" "CPU bus" \
    "RSS before" "RSS peak" "RSS after" "Get"
for build in "${builds[@]}"; do
    results="$dir/results-${build//\//_}"
    column() { awk -v n="$1" '{ print $n }' "$results" | median; }
    printf '%-28s %8ss %8ss %8ss %8s kB %8s kB %8s kB %5s ms\n' "$build" "$(column 1)" \
        "$(column 2)" "$(column 3)" "$(column 4)" "$(column 5)" "$(column 6)" "$(column 7)"
done
