# The end-to-end cases of Alert When Red: the system menu item, and the
# desktop notifications it sends to a notification server of the tests' own
# (tests/e2e/notify_server) when a drive, a small tmpfs the case fills,
# turns red. Sourced by run.sh after readout_cases.sh, whose shared steps
# they use.

# ---------------------------------------------------------------------------
# Shared steps

# A session bus of the case's own that starts nothing itself, so that no
# notification daemon installed on the machine is activated in the server's
# place; with the tests' StatusNotifierWatcher (its log names the program's
# item) and, unless $1 is "none", the tests' notification server, whose
# standard input is descriptor 7 of this shell and whose output is in
# logs/notify.
start_alert_bus() {
    local watcher=${E2E_SNI_WATCHER:-$(dirname "$PELMAR")/tests/e2e/sni_watcher}
    local server=${E2E_NOTIFY_SERVER:-$(dirname "$PELMAR")/tests/e2e/notify_server}
    [ -x "$watcher" ] || e2e_fail "no StatusNotifierWatcher at $watcher"
    [ -x "$server" ] || e2e_fail "no notification server at $server"
    cat >"$e2e_dir/bus.conf" <<EOF
<busconfig>
  <type>session</type>
  <listen>unix:dir=$e2e_dir</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
    local fifo="$e2e_dir/bus-address" address=""
    mkfifo "$fifo"
    dbus-daemon --config-file="$e2e_dir/bus.conf" --nofork --nopidfile --print-address=3 \
        3>"$fifo" >"$e2e_dir/logs/dbus" 2>&1 &
    e2e_pids+=($!)
    read -r -t 20 address <"$fifo" || true
    rm -f "$fifo"
    [ -n "$address" ] || e2e_fail "the session bus did not start"
    export DBUS_SESSION_BUS_ADDRESS=$address
    "$watcher" >"$e2e_dir/logs/watcher" 2>&1 &
    e2e_pids+=($!)
    e2e_wait_until "$e2e_step_wait" watcher_on_bus || e2e_fail "the watcher is not on the bus"
    [ "${1:-}" = none ] && return 0
    : >"$e2e_dir/logs/notify"
    mkfifo "$e2e_dir/server-input"
    "$server" <"$e2e_dir/server-input" >"$e2e_dir/logs/notify" 2>&1 &
    e2e_pids+=($!)
    exec 7>"$e2e_dir/server-input"
    e2e_wait_until "$e2e_step_wait" server_on_bus || e2e_fail "the notification server is not on the bus"
}
server_on_bus() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications 2>/dev/null |
        grep -q true
}

# Tells the server to send a signal (see notify_server.cpp).
server_sends() { echo "$*" >&7; }

# The Notify calls the server had: how many, and the last one's line.
notify_count() { grep -c '^notify ' "$e2e_dir/logs/notify" || true; }
notify_count_is() { [ "$(notify_count)" -eq "$1" ]; }
last_notify() { grep '^notify ' "$e2e_dir/logs/notify" | tail -n 1; }
# The id the server gave the last notification.
last_notify_id() { last_notify | awk '{print $2}'; }

# Waits for exactly $1 Notify calls (up to $3 seconds, the step wait unless
# given), then checks that no more come for $2 seconds.
expect_notifies() {
    local count=$1 quiet=${2:-2} wait=${3:-$e2e_step_wait}
    e2e_wait_until "$wait" notify_count_is "$count" ||
        e2e_fail "$(notify_count) notifications, not $count: $(cat "$e2e_dir/logs/notify")"
    sleep "$quiet"
    notify_count_is "$count" ||
        e2e_fail "$(notify_count) notifications after $quiet s more, not $count: $(cat "$e2e_dir/logs/notify")"
}

# The tray item's service, from the watcher's log.
alert_item() { awk 'NR == 1 {print $1}' "$e2e_dir/logs/watcher"; }

# The menu entry "Alert When Red" as the tray reads it: "(ID, {PROPERTIES}".
alert_menu_entry() {
    timeout 10 gdbus call --session -d "$(alert_item)" -o /MenuBar \
        -m com.canonical.dbusmenu.GetLayout -- 0 -1 '[]' 2>/dev/null |
        grep -oE "\([0-9]+, \{[^}]*'label': <'Alert When _Red'>[^}]*\}"
}
alert_menu_checked() { alert_menu_entry | grep -q "'toggle-state': <1>"; }
alert_menu_unchecked() { alert_menu_entry | grep -q . && ! alert_menu_checked; }

# Chooses Alert When Red in the tray's menu.
choose_alert_menu_item() {
    local id
    id=$(alert_menu_entry | grep -oE '^\([0-9]+' | tr -d '(')
    [ -n "$id" ] || e2e_fail "the menu has no Alert When Red"
    timeout 10 dbus-send --session --print-reply --dest="$(alert_item)" /MenuBar \
        com.canonical.dbusmenu.Event "int32:$id" string:clicked variant:int32:0 uint32:0 \
        >/dev/null || e2e_fail "the click on Alert When Red was refused"
}

# The program on a small drive as C: (or the letters given), with the tests'
# fast profile and AlertWhenRed=$1; its item is in the tray once it ticked.
start_alert_program() {
    local alert=$1
    shift
    local letters=("${@:-C}")
    drive="$e2e_dir/work/drive"
    printf '[PelmarGraph]\nSampleRate=100\nHardDrives=%s\nAlertWhenRed=%s\n' \
        "${#letters[@]}" "$alert" | e2e_write_win_ini
    start_program_on_small_drive "$drive" "${letters[@]}"
    e2e_wait_until "$e2e_step_wait" item_registered || e2e_fail "no tray item registered"
    e2e_wait_until "$e2e_step_wait" tray_tip_says "C: ($drive) 100% free" ||
        e2e_fail "the tray tip does not show the empty drive: $(tray_tip)"
}

# Three quarters of the drive filled (red), or emptied again (green), as the
# program sees it; the tray tip shows the change.
fill_drive() {
    head -c 3M /dev/zero >"/proc/$pid/root$drive/fill" 2>/dev/null || true
    e2e_wait_until "$e2e_step_wait" tray_tip_says "C: ($drive) 2[0-9]% free, low" ||
        e2e_fail "the tray tip did not show the drive filled: $(tray_tip)"
}
empty_drive() {
    rm -f "/proc/$pid/root$drive/fill"
    e2e_wait_until "$e2e_step_wait" tray_tip_says "C: ($drive) 100% free" ||
        e2e_fail "the tray tip did not show the drive emptied: $(tray_tip)"
}

# ---------------------------------------------------------------------------
# Off by default: the item is there unchecked, and a drive that turns red
# sends nothing.
case_alert_off_by_default() {
    start_alert_bus
    drive="$e2e_dir/work/drive"
    seed_fast_profile
    local before
    before=$(cat "$(e2e_win_ini)")
    start_program_on_small_drive "$drive"
    e2e_wait_until "$e2e_step_wait" item_registered || e2e_fail "no tray item registered"
    e2e_wait_until "$e2e_step_wait" alert_menu_unchecked ||
        e2e_fail "Alert When Red is not in the menu unchecked: $(alert_menu_entry)"
    fill_drive
    expect_notifies 0 2
    [ "$(cat "$(e2e_win_ini)")" = "$before" ] || e2e_fail "WIN.INI changed: $(cat "$(e2e_win_ini)")"
    process_running "$pid"
}

# On: the drive filled across the threshold gives one notification at once,
# naming the drive, with its readout line, the chart and a default action;
# staying red, and leaving red and coming back within the minute, give no
# more.
case_alert_once_when_a_drive_turns_red() {
    start_alert_bus
    start_alert_program 1
    alert_menu_checked || e2e_fail "Alert When Red is not checked: $(alert_menu_entry)"
    fill_drive
    # The tip and the alert are sent at the same tick: the Notify follows the
    # tip at once (3 s is thirty ticks, for a loaded machine).
    expect_notifies 1 0 3
    local line
    line=$(last_notify)
    e2e_note "$line"
    grep -qF " 1 32x32 default," <<<"$line" ||
        e2e_fail "not a normal notification with the chart and a default action: $line"
    grep -qE "Pelmar Graph: C: low\|C: \($drive\) 2[0-9]% free, low$" <<<"$line" ||
        e2e_fail "the notification does not name the drive with its line: $line"
    # Staying red.
    expect_notifies 1 2
    # Out of red and back within the minute.
    empty_drive
    fill_drive
    expect_notifies 1 2
    process_running "$pid"
}

# After a minute out of red, the drive alerts again (the rest is a minute,
# so this case waits one).
case_alert_again_after_a_minute_out_of_red() {
    start_alert_bus
    start_alert_program 1
    fill_drive
    expect_notifies 1 0
    local first
    first=$(last_notify_id)
    empty_drive
    e2e_note "waiting a minute out of red"
    sleep 58
    fill_drive
    expect_notifies 1 0
    empty_drive
    sleep 61
    fill_drive
    expect_notifies 2 1
    # The new notification takes the place of the one still shown.
    last_notify | grep -q "^notify $first $first " ||
        e2e_fail "the second alert does not replace the first: $(last_notify)"
    process_running "$pid"
}

# C: and D: on one drive enter red at the same tick: one notification, for both.
case_alert_one_notification_for_two_axes() {
    start_alert_bus
    start_alert_program 1 C D
    fill_drive
    expect_notifies 1 2
    grep -qE "Pelmar Graph: C:, D: low\|C: \($drive\) 2[0-9]% free, low\\\\nD: \($drive\) 2[0-9]% free, low$" \
        <<<"$(last_notify)" || e2e_fail "not one notification for C: and D:: $(last_notify)"
    process_running "$pid"
}

# The notification's default action restores the window; another action or
# another notification's id does nothing.
case_alert_click_restores_the_window() {
    start_alert_bus
    start_alert_program 1
    e2e_is_iconic "$win" || e2e_fail "the window is not minimized at the start"
    fill_drive
    expect_notifies 1 0
    local id
    id=$(last_notify_id)
    server_sends invoke "$id" other
    server_sends invoke $((id + 1)) default
    sleep 1
    e2e_is_iconic "$win" || e2e_fail "another action or id restored the window"
    server_sends invoke "$id" default
    e2e_wait_until "$e2e_step_wait" e2e_is_normal "$win" ||
        e2e_fail "the default action did not restore the window: $(e2e_wm_state "$win")"
    process_running "$pid"
}

# No notification server: the program says so once on stderr and runs on,
# its chart still following the drive.
case_alert_without_a_server() {
    start_alert_bus none
    start_alert_program 1
    fill_drive
    local log="$e2e_dir/logs/pelmar-$e2e_instances"
    e2e_wait_until "$e2e_step_wait" grep -q 'no desktop notification server' "$log" ||
        e2e_fail "nothing said about the missing server: $(cat "$log")"
    empty_drive
    fill_drive
    sleep 1
    [ "$(grep -c 'notification server' "$log")" -eq 1 ] ||
        e2e_fail "not one line about the server: $(cat "$log")"
    [ "$(wc -l <"$log")" -eq 1 ] || e2e_fail "more than the one line on stderr: $(cat "$log")"
    process_running "$pid"
}

# The menu item turns alerts on and off: its check mark follows, the key is
# written each time with the rest of WIN.INI kept, and a drive already red
# when alerts are turned on sends nothing.
case_alert_menu_item_checks_and_stores() {
    start_alert_bus
    drive="$e2e_dir/work/drive"
    e2e_write_win_ini <<'EOF'
; the desktop's own
[windows]
load=clock.exe

[PelmarGraph]
SampleRate=100
; kept as it is
HardDrives=1
EOF
    local before
    before=$(cat "$(e2e_win_ini)")
    start_program_on_small_drive "$drive"
    e2e_wait_until "$e2e_step_wait" item_registered || e2e_fail "no tray item registered"
    e2e_wait_until "$e2e_step_wait" alert_menu_unchecked || e2e_fail "Alert When Red is not unchecked"
    fill_drive
    choose_alert_menu_item
    e2e_wait_until "$e2e_step_wait" alert_menu_checked ||
        e2e_fail "Alert When Red is not checked: $(alert_menu_entry)"
    [ "$(cat "$(e2e_win_ini)")" = "$before"$'\nAlertWhenRed=1' ] ||
        e2e_fail "WIN.INI after turning on: $(cat "$(e2e_win_ini)")"
    # The drive was red when alerts were turned on: the baseline.
    expect_notifies 0 2
    choose_alert_menu_item
    e2e_wait_until "$e2e_step_wait" alert_menu_unchecked ||
        e2e_fail "Alert When Red is still checked: $(alert_menu_entry)"
    [ "$(cat "$(e2e_win_ini)")" = "$before"$'\nAlertWhenRed=0' ] ||
        e2e_fail "WIN.INI after turning off: $(cat "$(e2e_win_ini)")"
    # On again while green: the next red alerts.
    empty_drive
    choose_alert_menu_item
    e2e_wait_until "$e2e_step_wait" alert_menu_checked || e2e_fail "Alert When Red is not checked again"
    fill_drive
    expect_notifies 1 1
    process_running "$pid"
}

# On a real notification daemon from Debian, dunst with its packaged
# configuration: the alert shows with the chart, and its default action (a
# middle click in dunst) restores the window. The picture of it is
# shots/alert-dunst.png (E2E_KEEP keeps it).
dunst_window() { xdotool search --onlyvisible --class Dunst 2>/dev/null | head -n 1; }
dunst_shows() { [ -n "$(dunst_window)" ]; }

case_alert_on_dunst() {
    command -v dunst >/dev/null || e2e_fail "dunst is not installed (scripts/setup-debian.sh installs it)"
    start_alert_bus none
    dunst >"$e2e_dir/logs/dunst" 2>&1 &
    e2e_pids+=($!)
    e2e_wait_until "$e2e_step_wait" server_on_bus || e2e_fail "dunst is not on the bus"
    start_alert_program 1
    fill_drive
    e2e_wait_until "$e2e_step_wait" dunst_shows || e2e_fail "dunst shows no notification"
    sleep 0.5
    local shot="$e2e_dir/shots/alert-dunst.png" popup
    popup=$(dunst_window)
    e2e_screenshot "$popup" "$shot" || e2e_fail "no picture of the notification"
    e2e_note "dunst's notification: $(e2e_image_size "$shot"), colours $(e2e_chart_colours "$shot")"
    # The chart is in it: its red, green and black.
    local white black green yellow red
    read -r white black green yellow red <<<"$(e2e_chart_colours "$shot")"
    ((red > 0 && green > 0 && black > 0)) || e2e_fail "the notification does not show the chart"
    e2e_is_iconic "$win" || e2e_fail "the window is not minimized before the click"
    xdotool mousemove --window "$popup" 20 20 click 2
    e2e_wait_until "$e2e_step_wait" e2e_is_normal "$win" ||
        e2e_fail "dunst's default action did not restore the window"
    process_running "$pid"
}

# On Wayland (sway with waybar's tray, wayland.sh) the same: the drive turning
# red gives one notification through the session bus, and its default action
# brings the window out of the tray.
session_wayland_alert_when_a_drive_turns_red() { wl_start_session tray; }

wl_server_on_bus() {
    wl_as_user gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications 2>/dev/null |
        grep -q true
}

case_wayland_alert_when_a_drive_turns_red() {
    local server=${E2E_NOTIFY_SERVER:-$(dirname "$PELMAR")/tests/e2e/notify_server}
    [ -x "$server" ] || e2e_fail "no notification server at $server"
    if ((${#wl_user[@]})); then
        install -o nobody -g nogroup -m 0755 "$server" "$e2e_dir/notify_server"
        server=$e2e_dir/notify_server
    fi
    : >"$e2e_dir/logs/notify"
    mkfifo "$e2e_dir/server-input"
    "${wl_user[@]}" "$server" <"$e2e_dir/server-input" >"$e2e_dir/logs/notify" 2>&1 &
    e2e_pids+=($!)
    exec 7>"$e2e_dir/server-input"
    e2e_wait_until "$e2e_step_wait" wl_server_on_bus || e2e_fail "the notification server is not on the bus"
    printf '[PelmarGraph]\nSampleRate=100\nHardDrives=1\nAlertWhenRed=1\n' | e2e_write_win_ini
    local drive="$e2e_dir/work/drive"
    wl_start_program_on_small_drive "$drive"
    e2e_wait_until "$e2e_step_wait" wl_has_tray_icon || e2e_fail "no tray icon: $(wl_program_log)"
    # A few ticks with the drive empty: the baseline is green.
    sleep 1
    wl_as_user sh -c 'head -c 3M /dev/zero >"$1"' sh "/proc/$pid/root$drive/fill" ||
        e2e_fail "the drive could not be filled"
    expect_notifies 1 1
    e2e_note "$(last_notify)"
    grep -qE " 1 32x32 default,.*Pelmar Graph: C: low\|C: \($drive\) 2[0-9]% free, low$" <<<"$(last_notify)" ||
        e2e_fail "not the drive's notification: $(last_notify)"
    wl_no_window || e2e_fail "the window is shown before the click: $(wl_windows)"
    server_sends invoke "$(last_notify_id)" default
    e2e_wait_until "$e2e_step_wait" wl_has_window "Pelmar Graph" ||
        e2e_fail "the default action did not bring the window out of the tray"
    [ -z "$(wl_program_log)" ] || e2e_fail "the program wrote: $(wl_program_log)"
    process_running "$pid"
}
