# Hostile neighbours of Alert When Red on the session bus: a client that
# sends the notification server's signals for our notification, and a
# server that takes the call and never answers. Each case runs in a bus of
# its own that the case starts (alert_cases.sh's start_alert_bus).

# Any client may send ActionInvoked for our notification's id; only the
# server that gave the id is heard, and only for that id and its default
# action.
case_alert_signals_from_strangers_are_ignored() {
    start_alert_bus
    start_alert_program 1
    fill_drive
    expect_notifies 1 0
    local id
    id=$(last_notify_id)
    server_sends notifier "$id" default
    server_sends invoke $((id + 1)) default
    server_sends invoke "$id" other
    sleep 2
    e2e_is_iconic "$win" || e2e_fail "a signal from another client, or for another id, restored the window"
    # The server's own closing of another id leaves ours: its click still counts.
    server_sends close $((id + 1)) 2
    server_sends invoke "$id" default
    e2e_wait_until "$e2e_step_wait" e2e_is_normal "$win" ||
        e2e_fail "the server's own default action did not restore the window"
    process_running "$pid"
}

# A server that takes Notify and never answers: nothing waits for it, the
# chart goes on following the drive, and once the call's time is up the
# program says so in one line.
case_alert_hung_server_waits_for_nothing() {
    start_alert_bus
    server_sends silent
    start_alert_program 1
    fill_drive
    expect_notifies 1 0
    local log="$e2e_dir/logs/pelmar-$e2e_instances" asked=$SECONDS
    # The program ticks on while the call is out.
    empty_drive
    ((SECONDS - asked < 5)) || e2e_fail "the chart took $((SECONDS - asked)) s to follow the drive"
    e2e_wait_until 15 grep -q 'no desktop notification server' "$log" ||
        e2e_fail "nothing said about the server that does not answer: $(cat "$log")"
    [ "$(wc -l <"$log")" -eq 1 ] || e2e_fail "more than one line on stderr: $(cat "$log")"
    fill_drive
    process_running "$pid"
}
