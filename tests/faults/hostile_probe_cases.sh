# Hostile neighbours of the disk probe, which creates, writes, closes and
# deletes pelmar.tmp in the program's working folder every tick: a working
# folder on a file system that sleeps in one of those steps, and a FIFO with
# a reader waiting in the probe file's place. Sourced by
# hostile_neighbours.sh after the end-to-end harness and cases.

# Mounts tests/faults/sleepy_fs at $sleepy_mnt, its operations $1 (create,
# write, flush, unlink; comma-separated) sleeping $2 ms each time. The file
# system is unmounted and ended at the cleanup, before the program.
mount_sleepy_folder() {
    local steps=$1 delay=$2
    if [ -z "${PELMAR_SLEEPY_FS:-}" ] || [ ! -x "$PELMAR_SLEEPY_FS" ]; then
        echo "SKIP: built without libfuse3 (libfuse3-dev): no FUSE file system for the working folder"
        exit 77
    fi
    if [ ! -w /dev/fuse ]; then
        echo "SKIP: no usable /dev/fuse on this machine; the layer's tests hang the probe through their seam"
        exit 77
    fi
    sleepy_mnt="$e2e_dir/sleepy"
    mkdir -p "$sleepy_mnt"
    "$PELMAR_SLEEPY_FS" "$sleepy_mnt" "$steps" "$delay" >"$e2e_dir/logs/fuse" 2>&1 &
    sleepy_helper=$!
    e2e_pids+=("$sleepy_helper")
    e2e_cleanup_commands+=("fusermount3 -u -z '$sleepy_mnt' 2>/dev/null")
    e2e_wait_until "$e2e_step_wait" grep -q " $sleepy_mnt " /proc/mounts ||
        e2e_fail "the FUSE file system was not mounted"
}

# The tray item's tip, its ToolTip's title and text, asked with a bound: a
# program whose message thread is stuck does not answer.
probe_tray_tip() {
    local service path
    read -r service path <"$e2e_dir/logs/watcher" || return 1
    timeout 5 gdbus call --session --timeout 2 --dest "$service" --object-path "$path" \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem ToolTip \
        2>/dev/null | grep -o "'Pelmar Graph[^']*'\(, '[^']*'\)\?" | head -n 1
}
probe_tip_says() { probe_tray_tip | grep -q -- "$1"; }

# The program's processes: the probe's worker is its one child.
probe_worker_of() { cat /proc/"$1"/task/*/children 2>/dev/null | tr ' ' '\n' | grep -m1 .; }

# Whether process $1 has ended all of its threads (a zombie with threads
# left, one stuck in a file system, is not over: its parent cannot reap it).
all_threads_ended() {
    local tasks
    e2e_running "$1" && return 1
    tasks=$(find "/proc/$1/task" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
    ((tasks <= 1))
}
process_gone() { ! e2e_running "$1"; }

# SIGTERM ends the program, all of its threads, within a second, with
# status 0.
sigterm_ends_within_a_second() {
    local started ended i
    started=$EPOCHREALTIME
    kill -TERM "$pid"
    for ((i = 0; i < 150; i++)); do
        all_threads_ended "$pid" && break
        sleep 0.02
    done
    ended=$EPOCHREALTIME
    all_threads_ended "$pid" || e2e_fail "the program still runs 3 s after SIGTERM"
    local ms
    ms=$(awk -v a="$started" -v b="$ended" 'BEGIN { printf "%d", (b - a) * 1000 }')
    e2e_note "ended $ms ms after SIGTERM"
    ((ms <= 1000)) || e2e_fail "the program took $ms ms to end after SIGTERM"
    e2e_exit_status=0
    wait "$pid" || e2e_exit_status=$?
    [ "$e2e_exit_status" -eq 0 ] || e2e_fail "status $e2e_exit_status after SIGTERM"
}

# The program in a working folder whose steps $1 sleep $2 ms each: the
# samples go on, the probe reads slow (never fast), and SIGTERM ends the
# program within a second; its probe worker ends by itself once its call
# returns, at the latest when the file system goes, leaving no process
# behind. With $3 "returns", the sleeping call returns in time: the worker
# ends on its own, and leaves no file in the folder.
probe_on_sleepy_folder() {
    local steps=$1 delay=$2 returns=${3:-} tasks worker
    mount_sleepy_folder "$steps" "$delay"
    start_tray_bus
    tasks=$(running_tasks)
    e2e_write_win_ini <<EOF_INI
[PelmarGraph]
SampleRate=100
HardDrives=1
MaxTasks=$((tasks + 100))
EOF_INI
    cd "$sleepy_mnt"
    start_program
    cd "$e2e_dir/work"
    e2e_wait_until "$e2e_step_wait" has_icon "$win" || e2e_fail "no icon while the working folder sleeps"
    e2e_wait_until "$e2e_step_wait" item_registered || e2e_fail "no tray item registered"
    e2e_wait_until "$e2e_step_wait" probe_tip_says "Disk probe: slow, 300 to 599 ms" ||
        e2e_fail "the probe does not read one step slow: $(probe_tray_tip)"
    e2e_note "tray tip: $(probe_tray_tip)"
    icon_follows_tasks "while the working folder slept"
    probe_tip_says "Disk probe: slow, 300 to 599 ms" ||
        e2e_fail "the probe no longer reads one step slow: $(probe_tray_tip)"
    process_running "$pid"
    worker=$(probe_worker_of "$pid")
    [ -n "$worker" ] || e2e_fail "the program has no probe worker"
    sigterm_ends_within_a_second
    if [ -n "$returns" ]; then
        e2e_wait_until "$e2e_step_wait" process_gone "$worker" ||
            e2e_fail "the probe worker $worker did not end after its call returned"
        local left
        left=$(ls -A "$sleepy_mnt")
        [ -z "$left" ] || e2e_fail "left in the working folder: $left"
    fi
    e2e_end_process "$sleepy_helper"
    e2e_wait_until "$e2e_step_wait" process_gone "$worker" ||
        e2e_fail "the probe worker $worker outlived its file system"
}

case_probe_folder_hangs_in_create() {
    probe_on_sleepy_folder create 600000
}

case_probe_folder_hangs_in_unlink() {
    probe_on_sleepy_folder unlink 600000
}

# Every write takes a second: each probe is given up in its write, and its
# file, made by the worker, is removed by it once the write returns, also
# after the program has ended.
case_probe_folder_slow_in_write() {
    probe_on_sleepy_folder write 1000 returns
}

# A FIFO in the probe file's place, with a reader waiting on it: the probe
# never opens it, so the reader goes on waiting, having read nothing, while
# the samples go on.
case_probe_fifo_keeps_its_reader_waiting() {
    local fifo="$e2e_dir/work/pelmar.tmp" read="$e2e_dir/fifo-read" reader tasks
    mkfifo "$fifo"
    timeout 30 cat "$fifo" >"$read" 2>&1 &
    reader=$!
    e2e_pids+=("$reader")
    tasks=$(running_tasks)
    e2e_write_win_ini <<EOF_INI
[PelmarGraph]
SampleRate=100
HardDrives=1
MaxTasks=$((tasks + 100))
EOF_INI
    start_program
    e2e_wait_until "$e2e_step_wait" has_icon "$win" || e2e_fail "no icon"
    icon_follows_tasks "while the working folder slept"
    e2e_running "$reader" || e2e_fail "the reader waiting on the FIFO was let go"
    [ ! -s "$read" ] || e2e_fail "the reader read: $(head -c 80 "$read")"
    [ -p "$fifo" ] || e2e_fail "the FIFO is no longer there"
    process_running "$pid"
}
