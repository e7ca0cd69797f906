# Hostile neighbours of the drive axes: file systems that answer slowly, and
# one that never answers and is listed in the mount table under a device's
# name. Sourced by run.sh through hostile_neighbours.sh.

# The FUSE mounts of these cases live in a mount namespace of the case's own:
# no other process of the machine (another instance of the program, df, a
# file manager) ever meets them, and they go with the case's last process
# even if an unmount fails. run.sh sources this file before it starts the
# session, so a case named here runs again inside unshare at that point.
hostile_drives_own_mounts=(four_slow_drives_keep_the_sample_rate
    hung_fuse_named_like_a_device_keeps_icon_changing)
if [ -z "${HOSTILE_DRIVES_OWN_MOUNTS:-}" ] &&
    [[ " ${hostile_drives_own_mounts[*]} " == *" ${1:-} "* ]]; then
    if ! unshare --mount --propagation private true 2>/dev/null; then
        echo "SKIP: no mount namespace of its own here (unshare --mount): the FUSE mounts would be every process's"
        exit 77
    fi
    HOSTILE_DRIVES_OWN_MOUNTS=1 exec unshare --mount --propagation private -- bash "$0" "$@"
fi

hostile_need_fuse() {
    if [ -z "${PELMAR_SLOW_STATFS_FS:-}" ] || [ ! -x "$PELMAR_SLOW_STATFS_FS" ]; then
        echo "SKIP: built without libfuse3 (libfuse3-dev): no FUSE file system to mount"
        exit 77
    fi
    if [ ! -w /dev/fuse ] || ! command -v fusermount3 >/dev/null; then
        echo "SKIP: no usable /dev/fuse or fusermount3 on this machine"
        exit 77
    fi
    command -v inotifywait >/dev/null || e2e_fail "needs inotifywait (inotify-tools)"
}

# Mounts the tests' FUSE file system on the new folder $1, with the options
# that follow (DELAY_MS first, see slow_statfs_fs.cpp), and waits until the
# mount table shows it. At the cleanup, before anything else ends, it is
# unmounted and its helper ended, which fails whatever still waits for it: a
# process inside a FUSE request could not even be killed before.
hostile_mount() {
    local mnt=$1 helper
    shift
    mkdir -p "$mnt"
    "$PELMAR_SLOW_STATFS_FS" "$mnt" "$@" >>"$e2e_dir/logs/fuse" 2>&1 &
    helper=$!
    e2e_pids+=("$helper")
    e2e_cleanup_commands+=("fusermount3 -u -z '$mnt' 2>/dev/null; e2e_end_process $helper")
    # Only the mount table is read: the mount point itself may never answer.
    e2e_wait_until "$e2e_step_wait" grep -q " $mnt " /proc/self/mounts ||
        e2e_fail "the FUSE file system was not mounted on $mnt"
}

# The times (seconds, as inotifywait gives them) at which the program
# created its probe file during the next $1 seconds: one line per sample
# tick.
hostile_tick_times() {
    local seconds=$1 events="$e2e_dir/ticks" watcher
    : >"$events"
    inotifywait -m -q -e create --timefmt %s --format '%T %f' "$e2e_dir/work" \
        >"$events" 2>/dev/null &
    watcher=$!
    e2e_pids+=("$watcher")
    # The watch is up once it sees a creation of ours.
    local tries=0
    until grep -q ' watch-ready$' "$events"; do
        ((tries++ < 100)) || e2e_fail "inotifywait did not start"
        touch "$e2e_dir/work/watch-ready"
        rm -f "$e2e_dir/work/watch-ready"
        sleep 0.05
    done
    sleep "$seconds"
    e2e_end_process "$watcher"
    awk '$2 == "pelmar.tmp" { print $1 }' "$events"
}

# Four drives on file systems whose every statfs takes 400 ms. The whole
# tick waits one deadline for all of them, not one after another; so at a
# sample rate of 100 ms a tick comes at least every 400 ms.
case_four_slow_drives_keep_the_sample_rate() {
    hostile_need_fuse
    local i mnt drives="C=/" letters=(D E F G) seconds=4 ticks
    for i in 0 1 2 3; do
        mnt="$e2e_dir/slow$i"
        hostile_mount "$mnt" 400 --every
        drives+=$'\n'"${letters[i]}=$mnt"
    done
    printf '[drives]\n%s\n' "$drives" >"$XDG_CONFIG_HOME/pelmar/SYSTEM.INI"
    e2e_write_win_ini <<EOF_INI
[PelmarGraph]
SampleRate=100
HardDrives=5
EOF_INI
    start_program
    e2e_wait_until "$e2e_step_wait" has_icon "$win" || e2e_fail "no icon with four slow drives"
    sleep 1
    ticks=$(hostile_tick_times "$seconds" | wc -l)
    e2e_note "$ticks ticks in $seconds s with four drives of 400 ms each"
    ((ticks >= seconds * 10 / 4)) ||
        e2e_fail "$ticks ticks in $seconds s: the drives were waited for one after another"
    process_running "$pid"
    kill -TERM "$pid"
    e2e_wait_exit "$pid"
    [ "$e2e_exit_status" -eq 0 ] || e2e_fail "status $e2e_exit_status at the end"
}

# A FUSE file system that never answers for its root, listed in the mount
# table as /dev/pelmar-hung, is mounted while the program runs. The drive
# letters are worked out again from the changed table, and nothing of the
# new mount may be looked at on the thread that ticks.
case_hung_fuse_named_like_a_device_keeps_icon_changing() {
    hostile_need_fuse
    local tasks mnt="$e2e_dir/hung-device"
    tasks=$(running_tasks)
    e2e_write_win_ini <<EOF_INI
[PelmarGraph]
SampleRate=100
HardDrives=2
MaxTasks=$((tasks + 100))
EOF_INI
    start_program
    e2e_wait_until "$e2e_step_wait" has_icon "$win" || e2e_fail "no icon before the mount"
    hostile_mount "$mnt" 0 --hang-root -o fsname=/dev/pelmar-hung
    grep -q "^/dev/pelmar-hung $mnt fuse" /proc/self/mounts ||
        e2e_fail "the mount table does not list the FUSE mount as /dev/pelmar-hung"
    sleep 1
    icon_follows_tasks "while the mount named /dev/pelmar-hung hung"
    process_running "$pid"
    kill -TERM "$pid"
    e2e_wait_exit "$pid"
    [ "$e2e_exit_status" -eq 0 ] || e2e_fail "status $e2e_exit_status at the end"
}
