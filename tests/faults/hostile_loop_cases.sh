# The message loop beside a busy neighbour: the machine's tasks come and go
# so that the chart, and with it every icon, changes several times a second,
# while openbox and tint2 show it. Each new chart must reach the taskbar and
# the tray, and wake no thread of the program beyond the tick's own wakeup of
# its message loop. Sourced by hostile_neighbours.sh after the end-to-end
# case files.

# tint2's cases run in a session bus of their own.
case_bus+=(
    [new_charts_wake_no_thread]=1
    [window_state_followed_while_charts_change]=1
)

# A neighbour that starts eighty short-lived tasks every half second, each
# living a quarter of one: against a reference a hundred tasks above the
# machine's count (seed_task_profile), the chart flips between two pictures
# at every change. Its pid is in flipper_pid.
flipper_pid=""
start_task_flipper() {
    (
        while :; do
            for _ in $(seq 80); do sleep 0.25 & done
            sleep 0.5
            wait
        done
    ) >/dev/null 2>&1 &
    flipper_pid=$!
    e2e_pids+=("$flipper_pid")
}

# The voluntary context switches of each thread of process $1 (and of its
# child processes, the probe worker), one "TID NAME COUNT" line each.
thread_wakeups() {
    local process task
    for process in "$1" $(cat /proc/"$1"/task/*/children 2>/dev/null); do
        for task in /proc/"$process"/task/*; do
            printf '%s %s %s\n' "${task##*/}" "$(tr ' ' _ <"$task/comm")" \
                "$(awk '/^voluntary_ctxt_switches:/ { print $2 }' "$task/status")"
        done
    done 2>/dev/null | sort
}

# The taskbar entry's picture (the panel's left end) into $1, and the tray
# icon's into $2.
shoot_desktop_icons() {
    import -window root -crop 60x40+0+728 +repage "$1" 2>/dev/null &&
        e2e_screenshot "$tray_icon" "$2"
}
pictures_differ() { ! cmp -s <(convert "$1" rgb:-) <(convert "$2" rgb:-); }
# Whether the taskbar entry and the tray icon both show other pictures than
# $1 and $2 do now.
desktop_icons_changed_from() {
    shoot_desktop_icons "$e2e_dir/shots/now-task.png" "$e2e_dir/shots/now-tray.png" &&
        pictures_differ "$1" "$e2e_dir/shots/now-task.png" &&
        pictures_differ "$2" "$e2e_dir/shots/now-tray.png"
}

# The program minimized on openbox + tint2, docked in the tray, with the
# tasks' reference a hundred above the machine's count.
start_on_tint2() {
    seed_task_profile
    start_tint2
    start_program
    wait_docked "with tint2 running before the program"
    e2e_wait_until "$e2e_step_wait" tray_icon_shows_chart || e2e_fail "the tray icon does not show the chart"
    e2e_is_iconic "$win" || e2e_fail "the window is not minimized"
}

case_new_charts_wake_no_thread() {
    start_on_tint2
    # The taskbar entry and the tray icon both follow a change of the chart
    # and its change back.
    local task_a="$e2e_dir/shots/task-a.png" tray_a="$e2e_dir/shots/tray-a.png"
    local task_b="$e2e_dir/shots/task-b.png" tray_b="$e2e_dir/shots/tray-b.png"
    shoot_desktop_icons "$task_a" "$tray_a" || e2e_fail "no picture of the desktop's icons"
    start_more_tasks
    e2e_wait_until "$e2e_step_wait" desktop_icons_changed_from "$task_a" "$tray_a" ||
        e2e_fail "the taskbar entry and the tray icon did not follow eighty more tasks"
    shoot_desktop_icons "$task_b" "$tray_b" || e2e_fail "no picture of the desktop's icons"
    local task
    for task in "${more_tasks[@]}"; do kill -TERM "$task" 2>/dev/null || true; done
    e2e_wait_until "$e2e_step_wait" desktop_icons_changed_from "$task_b" "$tray_b" ||
        e2e_fail "the taskbar entry and the tray icon did not follow the tasks' end"

    # Ten seconds of charts that change several times a second: the
    # window's icon changes as often (what the taskbar reads), and the
    # program's threads wake no more than its ticks.
    start_task_flipper
    sleep 1
    xprop -id "$win" -spy _NET_WM_ICON >"$e2e_dir/logs/icon-changes" 2>&1 &
    local spy=$!
    e2e_pids+=("$spy")
    sleep 0.5
    local before after started ended
    before=$(thread_wakeups "$pid")
    started=$(date +%s%N)
    sleep 10
    after=$(thread_wakeups "$pid")
    ended=$(date +%s%N)
    e2e_end_process "$spy"
    e2e_end_process "$flipper_pid"
    process_running "$pid"
    local changes ticks
    # The spy prints the property once at its start, then once a change.
    changes=$(($(grep -c '^_NET_WM_ICON' "$e2e_dir/logs/icon-changes") - 1))
    ticks=$(((ended - started) / 100000000))
    e2e_note "$changes new icons in $ticks ticks"
    ((changes >= 20)) || e2e_fail "the window's icon changed only $changes times in 10 s of changing charts"
    local woken
    woken=$(join <(echo "$before") <(echo "$after") | awk '{ print $2, $5 - $3 }')
    e2e_note "wakeups per thread: $(tr '\n' ' ' <<<"$woken")"
    # The message loop wakes once a tick; the others not at all. A few
    # spare wakeups cover what the session itself sends now and then.
    awk -v ticks="$ticks" -v changes="$changes" '
        $1 == "pelmar" && main == "" { main = $2; next }
        { others += $2 }
        END {
            spare = 3 + changes / 10
            if (main > ticks + spare) { printf "the message loop woke %d times in %d ticks\n", main, ticks; exit 1 }
            if (others > spare) { printf "the other threads woke %d times\n", others; exit 1 }
        }' <<<"$woken" || e2e_fail "new charts woke the program more than its ticks did"
}

# While the chart changes several times a second (the icon replaced each
# time, with the program's own connection deaf to its property changes for
# a moment), the window manager's restores and minimizes still reach it:
# restored, its window follows the chart; minimized, its icon does again.
case_window_state_followed_while_charts_change() {
    start_on_tint2
    start_task_flipper
    local round
    for round in 1 2 3; do
        restore_window
        e2e_wait_until "$e2e_step_wait" window_follows_chart ||
            e2e_fail "round $round: the restored window does not follow the chart"
        xdotool windowminimize --sync "$win"
        e2e_wait_until "$e2e_step_wait" e2e_is_iconic "$win" || e2e_fail "round $round: not minimized"
        e2e_wait_until "$e2e_step_wait" icon_follows_chart ||
            e2e_fail "round $round: the minimized window's icon does not follow the chart"
    done
    e2e_end_process "$flipper_pid"
    process_running "$pid"
}
# Whether the restored window shows the chart, and another picture of it a
# moment later.
window_follows_chart() {
    local first="$e2e_dir/shots/window-1.png" second="$e2e_dir/shots/window-2.png"
    e2e_screenshot "$win" "$first" && shows_chart_colours "$first" || return 1
    e2e_wait_until 2 window_changed_from "$first" "$second"
}
window_changed_from() { e2e_screenshot "$win" "$2" && shows_chart_colours "$2" && pictures_differ "$1" "$2"; }
# Whether the window's icon shows the chart, and another picture of it a
# moment later.
icon_follows_chart() {
    local first="$e2e_dir/shots/icon-1.ppm" second="$e2e_dir/shots/icon-2.ppm"
    e2e_icon_ppm "$win" "$first" && shows_chart_colours "$first" || return 1
    e2e_wait_until 2 icon_changed_from "$first" "$second"
}
icon_changed_from() { e2e_icon_ppm "$win" "$2" && pictures_differ "$1" "$2"; }
