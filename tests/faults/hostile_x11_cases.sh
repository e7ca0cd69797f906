# Hostile neighbours on the X server: a client that announces a system tray
# where there is none (a MANAGER message naming a window that does not own
# the tray's selection, or one of the program's own), trays that come and go
# faster than anyone docks, and the X server ended under the program or
# closing its connection. Sourced by hostile_neighbours.sh after the
# end-to-end case files.

# The cases beside tint2 run in a session bus of their own, as tint2's do.
case_bus+=(
    [spoofed_manager_names_a_nonexistent_window]=1
    [spoofed_manager_names_no_window]=1
    [spoofed_manager_names_the_root]=1
    [spoofed_manager_names_the_main_window]=1
)

# The neighbour (tray_announcer.cpp), built where xcb's headers are; a case
# skips without it.
announcer=""
need_announcer() {
    announcer=${PELMAR_TRAY_ANNOUNCER:-$(dirname "$PELMAR")/tests/faults/tray_announcer}
    if [ ! -x "$announcer" ]; then
        echo "SKIP: no tray announcer at $announcer (it needs xcb's headers, libxcb1-dev)"
        exit 77
    fi
}
tray_announcer() { "$announcer" "$@"; }

# Sends $2 (default 1) MANAGER announcements naming window $1, and waits
# until the server has taken them.
announce() {
    local said
    said=$(tray_announcer announce "$1" "${2:-1}") || e2e_fail "the announcer failed: $said"
    [ "$said" = "sent ${2:-1}" ] || e2e_fail "the announcer said: $said"
}

# The window a case's neighbour names: "nonexistent" is an id no client
# holds, "none" is 0, "root" the root window, "main" the program's window.
named_window() {
    case $1 in
    nonexistent) echo 0x1fffffff ;;
    none) echo 0 ;;
    root) echo root ;;
    main) echo "$win" ;;
    *) e2e_fail "no window named $1" ;;
    esac
}

# Windows of the program mapped on the root with no window manager's frame
# (override-redirect): an open menu, or an icon window that no tray took in,
# at the screen's corner.
stray_windows() { e2e_popup_menus "$pid"; }

# Fails if within $1 seconds the tray icon is anything but window $2 docked
# in the tray ($2 empty: no tray icon at all), or a stray window shows.
icon_stays() {
    local seconds=$1 docked_icon=$2 now deadline=$((SECONDS + $1))
    while ((SECONDS < deadline)); do
        [ -z "$(stray_windows)" ] ||
            e2e_fail "a window of the program shows unembedded on the root: $(stray_windows)"
        now=$(tray_icon_of "$pid") || now=""
        [ "$now" = "$docked_icon" ] ||
            e2e_fail "the tray icon is \"$now\" instead of \"$docked_icon\" within $seconds s"
        sleep 0.2
    done
}

no_x_errors_said() {
    local log="$e2e_dir/logs/pelmar-$e2e_instances"
    ! grep -q 'XCB error' "$log" || e2e_fail "the program reported X errors: $(grep 'XCB error' "$log")"
}

# The restored window still reads keys: Shift+F10 opens its system menu.
shift_f10_opens_menu() {
    restore_window
    pointer_away
    e2e_activate "$win"
    e2e_keys shift+F10
    wait_popup_menu
    e2e_keys Escape
    wait_no_popup_menu
}

# A neighbour announces a tray naming $1 while the icon is docked in tint2:
# the icon stays where it is, in the same window, nothing shows on the root,
# and the window still answers its keys.
spoof_beside_tint2() {
    need_announcer
    seed_fast_profile
    start_tint2
    start_program
    wait_docked "before the announcement"
    local docked_icon=$tray_icon
    announce "$(named_window "$1")" 3
    icon_stays 2 "$docked_icon"
    no_x_errors_said
    shift_f10_opens_menu
    docked || e2e_fail "the icon left the tray"
}

case_spoofed_manager_names_a_nonexistent_window() { spoof_beside_tint2 nonexistent; }
case_spoofed_manager_names_no_window() { spoof_beside_tint2 none; }
case_spoofed_manager_names_the_root() { spoof_beside_tint2 root; }
case_spoofed_manager_names_the_main_window() { spoof_beside_tint2 main; }

# With no tray at all, announcements naming each kind of window dock and map
# nothing, and the window still answers its keys.
case_spoofed_manager_without_tray() {
    need_announcer
    seed_fast_profile
    start_program
    e2e_wait_until "$e2e_step_wait" has_icon "$win" || e2e_fail "no window icon"
    local what
    for what in nonexistent none root main; do
        announce "$(named_window "$what")"
        icon_stays 1 ""
    done
    no_x_errors_said
    shift_f10_opens_menu
}

# A neighbour makes the program's own main window the tray selection's owner
# and announces it: a window of the program is no tray, and its event mask
# stays Qt's.
claim_ready() { grep -q '^sent 1$' "$e2e_dir/logs/claim" 2>/dev/null; }
case_claimed_tray_names_the_main_window() {
    need_announcer
    seed_fast_profile
    start_program
    e2e_wait_until "$e2e_step_wait" has_icon "$win" || e2e_fail "no window icon"
    tray_announcer claim "$win" 60 >"$e2e_dir/logs/claim" 2>&1 &
    e2e_pids+=($!)
    e2e_wait_until "$e2e_step_wait" claim_ready || e2e_fail "the neighbour did not claim the tray"
    icon_stays 2 ""
    no_x_errors_said
    shift_f10_opens_menu
}

# A neighbour takes the tray selection with a window of its own, announces
# it, and takes no icon in (a tray that hangs, or none at all): the icon
# window stays unmapped rather than showing at the screen's corner.
case_claimed_tray_never_docks() {
    need_announcer
    seed_fast_profile
    start_program
    e2e_wait_until "$e2e_step_wait" has_icon "$win" || e2e_fail "no window icon"
    tray_announcer claim new 60 >"$e2e_dir/logs/claim" 2>&1 &
    e2e_pids+=($!)
    e2e_wait_until "$e2e_step_wait" claim_ready || e2e_fail "the neighbour did not claim the tray"
    icon_stays 2 ""
    no_x_errors_said
    shift_f10_opens_menu
}

# ---------------------------------------------------------------------------
# The X server goes away

# The program ended, with status 1 and one line of its own on standard error,
# leaving nothing in the working folder. $1 says how the server went.
ended_with_one_line() {
    local how=$1 log="$e2e_dir/logs/pelmar-$e2e_instances" lines
    e2e_wait_exit "$pid"
    [ "$e2e_exit_status" -eq 1 ] || e2e_fail "$how: the program ended with status $e2e_exit_status"
    lines=$(wc -l <"$log")
    [ "$lines" -eq 1 ] || e2e_fail "$how: $lines lines on standard error instead of one: $(cat "$log")"
    grep -q '^pelmar: ' "$log" || e2e_fail "$how: the line is not the program's own: $(cat "$log")"
    [ -z "$(ls -A "$e2e_dir/work")" ] || e2e_fail "$how: left in the working folder: $(ls -A "$e2e_dir/work")"
}

# Ends the X server with signal $1 under the program $2 times, each on a
# server of its own with its window manager (without one the program would
# say so too), while trays come and go so that the program makes and names
# windows (which Xlib does) at the moment the server goes.
server_ends_under_the_program() {
    local signal=$1 runs=$2 run churn
    need_announcer
    seed_rapid_profile
    for ((run = 1; run <= runs; run++)); do
        if ((run > 1)); then
            e2e_start_xvfb
            # The last server's window manager ended with it; it is waited for at the cleanup.
            e2e_pids+=("$e2e_openbox_pid")
            e2e_start_window_manager
        fi
        start_program
        tray_announcer churn 500 >/dev/null 2>&1 &
        churn=$!
        e2e_pids+=("$churn")
        sleep "0.$((2 + RANDOM % 8))"
        kill "-$signal" "$e2e_xvfb_pid"
        ended_with_one_line "run $run, the X server ended by SIG$signal"
        e2e_end_process "$churn"
        wait "$e2e_xvfb_pid" 2>/dev/null || true
    done
    e2e_note "SIG$signal of the X server: $runs runs, each one line and status 1: $(cat "$e2e_dir/logs/pelmar-$e2e_instances")"
}

case_x_server_terminated() { server_ends_under_the_program TERM 6; }
case_x_server_killed() { server_ends_under_the_program KILL 3; }

# The server closes the program's connection (xkill) and goes on.
case_connection_closed_by_the_server() {
    seed_rapid_profile
    start_program
    sleep 0.5
    xkill -id "$win" >/dev/null 2>&1 || e2e_fail "xkill failed"
    ended_with_one_line "the connection closed by the server"
    e2e_note "said: $(cat "$e2e_dir/logs/pelmar-$e2e_instances")"
}
