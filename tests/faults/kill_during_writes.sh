#!/usr/bin/env bash
# Kills a writer of the profile with SIGKILL at random moments, ROUNDS times:
#   kill_during_writes.sh WRITER ROUNDS
# WRITER stores the Setup dialog's five fields round after round (round r
# writes r under each key, in the dialog's order). After every kill, WIN.INI
# must be a whole file: every line but the five keys as it was, and the keys
# as some number of single writes left them, never a mixture within one
# write. Once the temporary files the killed writers left are old enough to
# belong to no writer, one more write that is not killed removes them all.
# The whole run is bounded: it ends itself after 100 s.
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: $0 WRITER ROUNDS" >&2
    exit 2
fi
writer=$(realpath "$1")
rounds=$2

dir=$(mktemp -d "${TMPDIR:-/tmp}/pelmar-faults.XXXXXX")
writer_pid=""
cleanup() {
    [ -n "$writer_pid" ] && kill -KILL "$writer_pid" 2>/dev/null
    [ -n "$writer_pid" ] && wait "$writer_pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
export XDG_CONFIG_HOME="$dir" HOME="$dir"
ini="$dir/pelmar/WIN.INI"
mkdir -p "$dir/pelmar"
cat >"$ini" <<'EOF_INI'
; the fault-injection profile
[windows]
load=

[PelmarGraph]
; reference levels
MaxMem=0
LargestBlock=0
SampleRate=0
HardDrives=0
MaxTasks=0

[Desktop]
Wallpaper=(None)
EOF_INI
keys=(MaxMem LargestBlock SampleRate HardDrives MaxTasks)

# The file without its five key lines: what must never change.
frame() { grep -v -E '^(MaxMem|LargestBlock|SampleRate|HardDrives|MaxTasks)=' "$1"; }
frame "$ini" >"$dir/frame"

# The keys' values in the dialog's order, one line, or a complaint.
values_of() {
    local key line out=()
    for key in "${keys[@]}"; do
        line=$(grep -c "^$key=" "$1") || true
        [ "$line" -eq 1 ] || { echo "$line lines for $key"; return 1; }
        out+=("$(sed -n "s/^$key=//p" "$1")")
    done
    echo "${out[*]}"
}

# Whole single writes only: the values are what some number of the writer's
# single writes, in its order, made of the values before it started. $1 is
# the writer's first round, $2 the values before ("A B C D E"), $3 the values
# now.
whole_writes() {
    local first=$1 state now=$3 n=0 key
    read -r -a state <<<"$2"
    while true; do
        [ "${state[*]}" = "$now" ] && return 0
        key=$((n % 5))
        state[key]=$((first + n / 5))
        n=$((n + 1))
        ((state[key] <= first + 60000)) || return 1
        # Past every value there is: no later write can match.
        local highest=0 v
        for v in $now; do ((v > highest)) && highest=$v; done
        ((first + n / 5 <= highest + 1)) || return 1
    done
}

SECONDS=0
round=1
stale_seen=0
before=$(values_of "$ini")
for ((kill_no = 1; kill_no <= rounds; kill_no++)); do
    ((SECONDS < 100)) || fail "only $kill_no of $rounds kills in 100 s"
    "$writer" "$round" &
    writer_pid=$!
    # Up to 20 ms of writing before the kill.
    sleep "0.0$((RANDOM % 20 + 1))" 2>/dev/null || sleep 0.01
    kill -KILL "$writer_pid" 2>/dev/null || true
    wait "$writer_pid" 2>/dev/null || true
    writer_pid=""
    cmp -s "$dir/frame" <(frame "$ini") || fail "kill $kill_no: lines other than the keys changed: $(diff "$dir/frame" <(frame "$ini"))"
    values=$(values_of "$ini") || fail "kill $kill_no: $values"
    whole_writes "$round" "$before" "$values" ||
        fail "kill $kill_no: not what whole writes from \"$before\" make: $values"
    before=$values
    # The next writer starts above every round written so far.
    read -r newest _ <<<"$values"
    ((newest >= round)) && round=$((newest + 1))
    if compgen -G "$dir/pelmar/.WIN.INI.pelmar-write.??????" >/dev/null; then
        stale_seen=$((stale_seen + 1))
    fi
done

# One more whole round, as if an hour later: its writer holds the lock, and
# what the killed ones left has grown too old to be a running writer's, so
# it removes them all.
for temporary in "$dir"/pelmar/.WIN.INI.pelmar-write.??????; do
    [ -e "$temporary" ] && touch -d '1 hour ago' "$temporary"
done
"$writer" "$round" 1 || fail "the last write failed"
[ "$(values_of "$ini")" = "$round $round $round $round $round" ] || fail "the last write was not stored: $(values_of "$ini")"
left=$(cd "$dir/pelmar" && ls -A | grep -v -x -e WIN.INI -e .WIN.INI.lock || true)
[ -z "$left" ] || fail "left after the last write: $left"
echo "PASS: $rounds kills ($stale_seen left a temporary file behind for a while), WIN.INI whole after each, nothing left after one more write; ${SECONDS} s"
