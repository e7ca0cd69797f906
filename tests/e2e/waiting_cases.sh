# End-to-end cases of the program going on while something outside it does
# not answer: another process holding the profile's lock while Setup stores,
# and a drive whose file system never answers statfs. Sourced by run.sh.

lock_file() { echo "$XDG_CONFIG_HOME/pelmar/.WIN.INI.lock"; }
lock_is_held() { ! flock -n "$(lock_file)" true; }

# Another process takes the writers' lock and keeps it: the process that
# holds it is the one ended at the cleanup, so nothing keeps it after.
hold_profile_lock() {
    (
        exec 9>>"$(lock_file)"
        flock -x 9
        exec sleep 600
    ) >/dev/null 2>&1 &
    e2e_pids+=($!)
    e2e_wait_until "$e2e_step_wait" lock_is_held || e2e_fail "the lock could not be taken"
}

# Records, in order, every creation in the working folder (one per tick:
# the probe file) and every open and close of the lock file, in $1.
watch_ticks_and_lock() {
    local events=$1
    inotifywait -m -q -e create -e open -e close_nowrite --format '%e %f' \
        "$e2e_dir/work" "$XDG_CONFIG_HOME/pelmar" >"$events" 2>/dev/null &
    e2e_pids+=($!)
    # The watch is up once it sees a creation of ours.
    local marker=0
    until grep -q '^CREATE watch-ready' "$events"; do
        ((marker++ < 100)) || e2e_fail "inotifywait did not start"
        touch "$e2e_dir/work/watch-ready"
        rm -f "$e2e_dir/work/watch-ready"
        sleep 0.05
    done
}

# The ticks between the first open of the lock file and its first close:
# the samples taken while the first write waited for the lock.
ticks_during_first_wait() {
    awk '$2 == ".WIN.INI.lock" && $1 ~ /^OPEN/ && !opened { opened = 1; next }
         $2 == ".WIN.INI.lock" && $1 ~ /^CLOSE/ && opened { exit }
         opened && $1 ~ /^CREATE/ && $2 == "pelmar.tmp" { n++ }
         END { print n + 0 }' "$1"
}

seed_rapid_full_profile() {
    seed_full_profile
    sed -i 's/^SampleRate=.*/SampleRate=10/' "$(e2e_win_ini)"
}

case_setup_gives_up_on_a_held_lock() {
    command -v inotifywait >/dev/null || e2e_fail "needs inotifywait (inotify-tools)"
    seed_rapid_full_profile
    local before="$e2e_dir/before.ini" events="$e2e_dir/events" started ended ticks
    cp "$(e2e_win_ini)" "$before"
    start_program
    restore_window
    open_setup
    e2e_type 2048
    hold_profile_lock
    watch_ticks_and_lock "$events"
    started=$EPOCHREALTIME
    close_dialog_by "Pelmar Setup" Return
    ended=$EPOCHREALTIME
    cmp -s "$before" "$(e2e_win_ini)" ||
        e2e_fail "WIN.INI changed while another process held the lock: $(diff "$before" "$(e2e_win_ini)")"
    ticks=$(ticks_during_first_wait "$events")
    ((ticks >= 3)) || e2e_fail "$ticks ticks while Setup waited for the lock: the sample cycle stood still"
    e2e_note "$ticks ticks while the first field waited; Setup closed $(awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.2f", b - a }') s after OK"
    process_running "$pid"
}

case_second_signal_ends_at_once() {
    seed_rapid_full_profile
    start_program
    restore_window
    open_setup
    e2e_type 2048
    hold_profile_lock
    # OK waits for the lock for half a second; the first signal is read
    # when it is over, the second ends the program at once, by that signal.
    e2e_keys Return
    sleep 0.15
    kill -TERM "$pid"
    sleep 0.05
    kill -TERM "$pid"
    e2e_wait_exit "$pid"
    [ "$e2e_exit_status" -eq 143 ] ||
        e2e_fail "status $e2e_exit_status after two SIGTERMs while closing (143 is the second's)"
}

icon_differs_from() {
    e2e_icon_ppm "$win" "$e2e_dir/shots/now.ppm" && ! cmp -s "$1" "$e2e_dir/shots/now.ppm"
}

# The icon follows the number of tasks: eighty sleeping processes shrink the
# task wedge, and ending them lets it grow back. The icon changes twice, so
# the samples go on; $1 says what the program had to keep going through.
icon_follows_tasks() {
    local first="$e2e_dir/shots/first.ppm" second="$e2e_dir/shots/second.ppm" sleeper sleepers=()
    e2e_icon_ppm "$win" "$first" || e2e_fail "no icon to compare with"
    for _ in $(seq 80); do
        sleep 600 &
        sleepers+=($!)
        e2e_pids+=($!)
    done
    e2e_wait_until "$e2e_step_wait" icon_differs_from "$first" ||
        e2e_fail "the icon stood still $1"
    sleep 0.5
    e2e_icon_ppm "$win" "$second"
    for sleeper in "${sleepers[@]}"; do
        e2e_end_process "$sleeper"
    done
    e2e_wait_until "$e2e_step_wait" icon_differs_from "$second" ||
        e2e_fail "the icon changed once, then stood still $1"
}

case_hung_drive_keeps_icon_changing() {
    if [ -z "${PELMAR_SLOW_STATFS_FS:-}" ] || [ ! -x "$PELMAR_SLOW_STATFS_FS" ]; then
        echo "SKIP: built without libfuse3 (libfuse3-dev): no FUSE file system to hang a drive on"
        exit 77
    fi
    if [ ! -w /dev/fuse ]; then
        echo "SKIP: no usable /dev/fuse on this machine; the layer's tests hang a drive through their seam"
        exit 77
    fi
    local mnt="$e2e_dir/hung" helper tasks
    mkdir -p "$mnt"
    # statfs of D: sleeps for ten minutes.
    "$PELMAR_SLOW_STATFS_FS" "$mnt" 600000 >"$e2e_dir/logs/fuse" 2>&1 &
    helper=$!
    e2e_pids+=("$helper")
    # Unmounted before anything else ends, so that nothing is left mounted
    # in the folder the cleanup removes.
    e2e_cleanup_commands+=("fusermount3 -u -z '$mnt' 2>/dev/null")
    e2e_wait_until "$e2e_step_wait" grep -q " $mnt " /proc/mounts || e2e_fail "the FUSE file system was not mounted"
    printf '[drives]\nC=/\nD=%s\n' "$mnt" >"$XDG_CONFIG_HOME/pelmar/SYSTEM.INI"
    tasks=$(running_tasks)
    e2e_write_win_ini <<EOF_INI
[PelmarGraph]
SampleRate=100
HardDrives=2
MaxTasks=$((tasks + 100))
EOF_INI
    start_program
    e2e_wait_until "$e2e_step_wait" has_icon "$win" || e2e_fail "no icon while D: hangs"
    sleep 1
    icon_follows_tasks "while D: hung"
    process_running "$pid"
    # A thread inside a FUSE request keeps even an ending process from being
    # reaped until the request returns: the file system goes first, which
    # fails the hung statfs, then the program ends as usual.
    e2e_end_process "$helper"
    kill -TERM "$pid"
    e2e_wait_exit "$pid"
    [ "$e2e_exit_status" -eq 0 ] || e2e_fail "status $e2e_exit_status at the end"
}
