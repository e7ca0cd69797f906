# End-to-end cases of the ways a running program is ended from outside: the
# signals of a logout, a terminal or Ctrl+C, its window destroyed by another
# client, and the X server going away. Sourced by run.sh.

# A profile that ticks every 10 ms.
seed_rapid_profile() {
    e2e_write_win_ini <<'EOF_INI'
[PelmarGraph]
SampleRate=10
HardDrives=1
EOF_INI
}

# Starts the program $2 times and ends each with signal $1 at a random moment
# of its ticking; each must end with status 0 and leave the working folder
# empty and the Windows directory as it was.
signal_ends_cleanly() {
    local signal=$1 runs=$2 run left config_before
    seed_rapid_profile
    config_before=$(ls -A "$XDG_CONFIG_HOME/pelmar")
    for ((run = 1; run <= runs; run++)); do
        start_program
        # Up to 0.3 s of ticks before the signal comes.
        sleep "0.$((RANDOM % 30))"
        kill "-$signal" "$pid"
        e2e_wait_exit "$pid"
        [ "$e2e_exit_status" -eq 0 ] ||
            e2e_fail "run $run: SIG$signal ended the program with status $e2e_exit_status"
        left=$(ls -A "$e2e_dir/work")
        [ -z "$left" ] || e2e_fail "run $run: SIG$signal left in the working folder: $left"
        [ "$(ls -A "$XDG_CONFIG_HOME/pelmar")" = "$config_before" ] ||
            e2e_fail "run $run: the Windows directory changed: $(ls -A "$XDG_CONFIG_HOME/pelmar")"
    done
    e2e_note "SIG$signal: $runs runs, each status 0 and nothing left"
}

case_sigterm_ends_cleanly() { signal_ends_cleanly TERM 20; }
case_sigint_ends_cleanly() { signal_ends_cleanly INT 20; }
case_sighup_ends_cleanly() { signal_ends_cleanly HUP 20; }

case_window_destroyed_from_outside() {
    seed_fast_profile
    start_program
    xdotool windowclose "$win"
    e2e_wait_exit "$pid"
    [ "$e2e_exit_status" -eq 0 ] ||
        e2e_fail "the program ended with status $e2e_exit_status after its window was destroyed"
    [ -z "$(ls -A "$e2e_dir/work")" ] || e2e_fail "left in the working folder: $(ls -A "$e2e_dir/work")"
}

case_x_server_gone() {
    seed_rapid_profile
    start_program
    sleep 0.5
    # The session ends: the X server goes away with the window manager.
    kill -KILL "$e2e_xvfb_pid"
    e2e_wait_exit "$pid"
    local log="$e2e_dir/logs/pelmar-$e2e_instances" lines
    [ "$e2e_exit_status" -eq 1 ] ||
        e2e_fail "the program ended with status $e2e_exit_status when the X server went away"
    lines=$(wc -l <"$log")
    [ "$lines" -eq 1 ] || e2e_fail "$lines lines on standard error instead of one: $(cat "$log")"
    e2e_note "said: $(cat "$log")"
    [ -z "$(ls -A "$e2e_dir/work")" ] || e2e_fail "left in the working folder: $(ls -A "$e2e_dir/work")"
}
