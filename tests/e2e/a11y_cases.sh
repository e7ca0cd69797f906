# The end-to-end cases of the monitor read by everyone: its objects on the
# accessibility bus (AT-SPI) as a screen reader reads them, the tray item's
# texts on the session bus, and tips that do not chatter. Sourced by run.sh
# after cases.sh, readout_cases.sh and desktops.sh, whose shared steps they
# use.

case_bus[screen_reader_reads_the_chart]=1
case_bus[screen_reader_hears_band_changes_only]=1
case_bus[screen_reader_reads_the_dialogs]=1
case_bus[screen_reader_reads_the_xembed_icon]=1
case_bus[tray_item_says_what_is_low]=1
case_bus[tray_tip_paced_while_tasks_churn]=1
case_bus[no_tray_tip_while_a_menu_is_open]=1
case_bus[xfce_menu_not_covered_by_the_tip]=1

a11y_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The reader runs on the system's Python, where Debian installs the bindings.
atspi_reader() { /usr/bin/python3 "$a11y_dir/atspi_reader.py" "$@"; }

# The accessibility bus of the case's session (at-spi2-core's launcher, which
# starts the bus and its registry), and every Qt program started after it
# on it.
start_accessibility_bus() {
    local launcher=/usr/libexec/at-spi-bus-launcher
    [ -x "$launcher" ] ||
        e2e_fail "at-spi-bus-launcher is not installed (scripts/setup-debian.sh installs at-spi2-core)"
    /usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
        e2e_fail "no AT-SPI bindings for Python (scripts/setup-debian.sh installs gir1.2-atspi-2.0)"
    "$launcher" --launch-immediately >"$e2e_dir/logs/atspi-bus" 2>&1 &
    e2e_pids+=($!)
    e2e_wait_until "$e2e_step_wait" accessibility_bus_up || e2e_fail "the accessibility bus did not start"
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}
# Asked without starting the bus: the launcher started here is the one.
accessibility_bus_up() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.a11y.Bus 2>/dev/null | grep -q true
}

# The program's objects now, in the reader's tree lines.
a11y_tree() { atspi_reader tree "$pid" 2>/dev/null || true; }
# The line of the object of role $1 named exactly $2.
a11y_object() {
    local tree
    tree=$(a11y_tree)
    grep -m 1 -E "^ *$1\\|$2\\|" <<<"$tree" | sed 's/^ *//' || true
}
has_a11y_object() { [ -n "$(a11y_object "$@")" ]; }
# Of one object's line: its description, its extents "X Y W H".
a11y_description() { cut -d'|' -f3 <<<"$1"; }
a11y_extents() { cut -d'|' -f4 <<<"$1" | tr ',' ' '; }

# Whether the object line $1's extents hold the point $2, $3 of the screen.
a11y_holds() {
    local x y w h
    read -r x y w h <<<"$(a11y_extents "$1")"
    (($2 >= x && $2 < x + w && $3 >= y && $3 < y + h))
}

chart_parts=('Free memory' 'Largest block' 'Timer' 'Disk probe' 'Tasks' 'C:')

# The frame, its chart and the chart's six parts, each described by its line
# of the readout.
expect_chart_objects() {
    local when=$1 frame chart part line
    frame=$(a11y_object frame 'Pelmar Graph')
    [ -n "$frame" ] || e2e_fail "$when: no frame \"Pelmar Graph\": $(a11y_tree)"
    chart=$(a11y_object chart 'Pelmar Graph')
    [ -n "$chart" ] || e2e_fail "$when: no chart: $(a11y_tree)"
    [[ $(a11y_description "$chart") == 'Pelmar Graph\nFree memory: '*'\nC: '* ]] ||
        e2e_fail "$when: the chart is not described by the readout: $chart"
    for part in "${chart_parts[@]}"; do
        line=$(a11y_object image "$part")
        [ -n "$line" ] || e2e_fail "$when: no part \"$part\" in the chart: $(a11y_tree)"
        [[ $(a11y_description "$line") == "$part"* ]] ||
            e2e_fail "$when: the part \"$part\" is not described by its line: $line"
        [[ $(a11y_description "$line") == *', plenty' || $(a11y_description "$line") == *' low' ]] ||
            e2e_fail "$when: the part \"$part\" does not say its band: $line"
    done
    e2e_note "$when: $frame"
}

case_screen_reader_reads_the_chart() {
    seed_fast_profile
    start_accessibility_bus
    start_program
    e2e_wait_until "$e2e_step_wait" has_a11y_object image 'C:' ||
        e2e_fail "the minimized window's chart has no parts: $(a11y_tree)"
    expect_chart_objects minimized
    restore_window
    e2e_wait_until "$e2e_step_wait" window_size_is 400 300 ||
        e2e_fail "the restored window is $(e2e_window_size "$win"), not 400 x 300"
    e2e_wait_until "$e2e_step_wait" window_shows_chart 400 300 ||
        e2e_fail "the restored window does not show the chart"
    expect_chart_objects restored
    # Each part's extents are its sector's box on the screen: on 400 x 300,
    # three o'clock is the largest block's, twelve the timer's, nine the
    # tasks'; none reaches the corner outside the outline.
    local x y part line
    read -r x y <<<"$(window_position "$win")"
    for part in 'Largest block:330:150' 'Timer:200:40' 'Tasks:70:150'; do
        line=$(a11y_object image "${part%%:*}")
        IFS=: read -r _ px py <<<"$part"
        a11y_holds "$line" $((x + px)) $((y + py)) ||
            e2e_fail "the part \"${part%%:*}\" at $(a11y_extents "$line") does not hold $px, $py of the window at $x, $y"
        ! a11y_holds "$line" $((x + 2)) $((y + 2)) ||
            e2e_fail "the part \"${part%%:*}\" at $(a11y_extents "$line") holds the window's corner"
    done
    process_running "$pid"
}

# The reader's events, heard since it started, in logs/atspi-events. The
# reader is started itself, not through a function, so that the pid kept is
# the reader's and the cleanup ends it.
start_event_listener() {
    /usr/bin/python3 "$a11y_dir/atspi_reader.py" events "$pid" >"$e2e_dir/logs/atspi-events" 2>&1 &
    e2e_pids+=($!)
    e2e_wait_until "$e2e_step_wait" grep -q '^listening' "$e2e_dir/logs/atspi-events" ||
        e2e_fail "the event listener did not start"
}
# The events of the part named $1.
part_events() { grep -E "^[a-z-]+\\|$1\\|" "$e2e_dir/logs/atspi-events" || true; }
c_drive_says() { [[ $(a11y_description "$(a11y_object image 'C:')") =~ $1 ]]; }

case_screen_reader_hears_band_changes_only() {
    seed_fast_profile
    start_accessibility_bus
    local drive="$e2e_dir/work/drive" fill
    start_program_on_small_drive "$drive"
    fill="/proc/$pid/root$drive"
    e2e_wait_until "$e2e_step_wait" c_drive_says '100% free, plenty' ||
        e2e_fail "C: is not the empty drive: $(a11y_object image 'C:')"
    start_event_listener
    # Within the band first (some 88 % free), then across into getting low
    # (some 60 %), within it again (some 54 %), and across into low (some
    # 20 %): two changes of band, and only those heard.
    head -c 480K /dev/zero >"$fill/a" 2>/dev/null || true
    e2e_wait_until "$e2e_step_wait" c_drive_says ' 8[0-9]% free, plenty' ||
        e2e_fail "C: did not follow the drive: $(a11y_object image 'C:')"
    head -c 1152K /dev/zero >"$fill/b" 2>/dev/null || true
    e2e_wait_until "$e2e_step_wait" c_drive_says ' [56][0-9]% free, getting low' ||
        e2e_fail "C: did not get low: $(a11y_object image 'C:')"
    head -c 256K /dev/zero >"$fill/c" 2>/dev/null || true
    e2e_wait_until "$e2e_step_wait" c_drive_says ' [45][0-9]% free, getting low' ||
        e2e_fail "C: did not follow the drive: $(a11y_object image 'C:')"
    head -c 1400K /dev/zero >"$fill/d" 2>/dev/null || true
    e2e_wait_until "$e2e_step_wait" c_drive_says ' [0-9]+% free, low' ||
        e2e_fail "C: did not get low: $(a11y_object image 'C:')"
    sleep 1
    local heard
    heard=$(part_events 'C:')
    e2e_note "heard: ${heard//$'\n'/ / }"
    [ "$(wc -l <<<"$heard")" -eq 2 ] && [ -n "$heard" ] ||
        e2e_fail "not one event per band change of C: (two): $heard"
    [[ $(sed -n 1p <<<"$heard") == *'getting low' && $(sed -n 2p <<<"$heard") == *', low' ]] ||
        e2e_fail "the events do not say the new bands: $heard"
    process_running "$pid"
}

case_screen_reader_reads_the_dialogs() {
    seed_fast_profile
    start_accessibility_bus
    start_program
    restore_window
    open_setup
    e2e_wait_until "$e2e_step_wait" has_a11y_object dialog 'Pelmar Setup' ||
        e2e_fail "Setup is not a dialog: $(a11y_tree)"
    local field unit line
    for field in 'Max. Memory::kByte' 'Largest Block::kByte' 'Sample Time::ms' 'Hard Drives::' 'Max. Tasks::'; do
        unit=${field##*::}
        line=$(a11y_object text "${field%%::*}:")
        [ -n "$line" ] || e2e_fail "no field named \"${field%%::*}:\": $(a11y_tree)"
        [ "$(a11y_description "$line")" = "$unit" ] ||
            e2e_fail "the field \"${field%%::*}:\" is not described by its unit \"$unit\": $line"
    done
    close_dialog_by "Pelmar Setup" Escape
    open_about
    e2e_wait_until "$e2e_step_wait" has_a11y_object dialog 'About Pelmar' ||
        e2e_fail "About is not a dialog: $(a11y_tree)"
    # Named by its text, the icon's name in the template.
    has_a11y_object image '(PelmarIcon|PELMARICON)' || e2e_fail "the About icon has no name: $(a11y_tree)"
    close_dialog_by "About Pelmar" Escape
    process_running "$pid"
}

case_screen_reader_reads_the_xembed_icon() {
    seed_fast_profile
    start_accessibility_bus
    start_tint2
    start_program
    wait_docked "in tint2"
    local line x y w h
    e2e_wait_until "$e2e_step_wait" has_a11y_object 'push button' 'Pelmar Graph' ||
        e2e_fail "the tray icon is not a button named \"Pelmar Graph\": $(a11y_tree)"
    line=$(a11y_object 'push button' 'Pelmar Graph')
    [[ $(a11y_description "$line") == 'Free memory: '*'\nC: '* ]] ||
        e2e_fail "the tray icon is not described by the readings: $line"
    read -r x y <<<"$(window_position "$tray_icon")"
    read -r w h <<<"$(e2e_window_size "$tray_icon")"
    [ "$(a11y_extents "$line")" = "$x $y $w $h" ] ||
        e2e_fail "the tray icon reports $(a11y_extents "$line"), not where it is: $x $y $w $h"
    process_running "$pid"
}

# ---------------------------------------------------------------------------
# The tray item's texts on the session bus

# The service of the item the test watcher registered.
item_service() { read -r service _ <"$e2e_dir/logs/watcher" && echo "$service"; }
item_property() {
    gdbus call --session --dest "$(item_service)" --object-path /StatusNotifierItem \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1" 2>/dev/null
}
# The ToolTip's title and its text, each on a line of its own.
tip_title() { item_property ToolTip | sed -n "s/^(<('', @a(iiay) \[\], '\([^']*\)', '[^']*')>,)\$/\1/p"; }
tip_text() { item_property ToolTip | sed -n "s/^(<('', @a(iiay) \[\], '[^']*', '\([^']*\)')>,)\$/\1/p"; }
accessible_desc() { item_property IconAccessibleDesc | sed -n "s/^(<'\(.*\)'>,)\$/\1/p"; }
tip_has_readings() { [[ $(tip_text) == 'Free memory: '*'\nC: '* ]]; }

case_tray_item_says_what_is_low() {
    # A hundred tasks counted as full: the machine runs more, so Tasks is low.
    e2e_write_win_ini <<'EOF'
[PelmarGraph]
SampleRate=100
HardDrives=1
MaxTasks=100
EOF
    start_tray_bus
    start_program
    e2e_wait_until "$e2e_step_wait" item_registered || e2e_fail "no tray item registered"
    e2e_wait_until "$e2e_step_wait" tip_has_readings || e2e_fail "the ToolTip has no readings: $(item_property ToolTip)"
    [ "$(item_property Title)" = "(<'Pelmar Graph'>,)" ] || e2e_fail "the Title is $(item_property Title)"
    [ "$(tip_title)" = 'Pelmar Graph' ] || e2e_fail "the ToolTip's title is not the name: $(item_property ToolTip)"
    local text lines desc
    text=$(tip_text)
    lines=$(grep -o '\\n' <<<"$text" | wc -l)
    ((lines == 5)) || e2e_fail "the ToolTip's text has $((lines + 1)) lines, not six: $text"
    desc=$(accessible_desc)
    e2e_note "IconAccessibleDesc: $desc"
    [[ $desc =~ ^([A-Za-z:. ]+ (low|getting low); )*Tasks\ low(; [A-Za-z:. ]+ (low|getting low))*(; the rest plenty)?$ ]] ||
        e2e_fail "the IconAccessibleDesc does not lead with what is low: $desc"
    process_running "$pid"
}

# NewToolTip signals on the session bus, from when this is called, in
# logs/new-tooltips.
start_counting_tips() {
    dbus-monitor --session "type='signal',interface='org.kde.StatusNotifierItem',member='NewToolTip'" \
        >"$e2e_dir/logs/new-tooltips" 2>&1 &
    e2e_pids+=($!)
    monitor_pid=$!
    sleep 0.5
}
tips_counted() { grep -c 'member=NewToolTip' "$e2e_dir/logs/new-tooltips" || true; }

# A shell that starts a short-lived process every 20 ms, so the count of
# tasks changes at nearly every sample.
start_task_churn() {
    (while :; do /bin/true & sleep 0.02; wait; done) >/dev/null 2>&1 &
    e2e_pids+=($!)
    churn_pid=$!
}

case_tray_tip_paced_while_tasks_churn() {
    # Tasks are plenty whatever runs: their band does not change.
    e2e_write_win_ini <<'EOF'
[PelmarGraph]
SampleRate=100
HardDrives=1
MaxTasks=30000
EOF
    start_tray_bus
    start_program
    e2e_wait_until "$e2e_step_wait" item_registered || e2e_fail "no tray item registered"
    e2e_wait_until "$e2e_step_wait" tray_tip_says 'Free memory: ' || e2e_fail "the ToolTip has no readings"
    start_task_churn
    start_counting_tips
    sleep 10
    local count
    count=$(tips_counted)
    e2e_end_process "$churn_pid"
    e2e_note "NewToolTip in 10 s: $count"
    # One every 2 s, and a few more for a timer that changes its band on a
    # loaded machine; today's every other sample would be some fifty.
    ((count >= 3)) || e2e_fail "the ToolTip stopped following the readings: $count NewToolTip in 10 s"
    ((count <= 9)) || e2e_fail "the ToolTip chatters: $count NewToolTip in 10 s"
    process_running "$pid"
}

no_new_tips_for() {
    local before
    before=$(tips_counted)
    sleep "$1"
    [ "$(tips_counted)" -eq "$before" ]
}
tips_since() { (($(tips_counted) > $1)); }

case_no_tray_tip_while_a_menu_is_open() {
    seed_fast_profile
    start_tray_bus
    start_program
    e2e_wait_until "$e2e_step_wait" item_registered || e2e_fail "no tray item registered"
    e2e_wait_until "$e2e_step_wait" tray_tip_says 'Free memory: ' || e2e_fail "the ToolTip has no readings"
    start_task_churn
    start_counting_tips
    local service count
    service=$(item_service)
    # The tray shows the item's menu: it says so to the menu.
    gdbus call --session --dest "$service" --object-path /MenuBar --method com.canonical.dbusmenu.Event \
        0 opened '<0>' 0 >/dev/null || e2e_fail "the menu took no \"opened\" event"
    no_new_tips_for 5 || e2e_fail "NewToolTip while the tray's menu is open"
    count=$(tips_counted)
    gdbus call --session --dest "$service" --object-path /MenuBar --method com.canonical.dbusmenu.Event \
        0 closed '<0>' 0 >/dev/null || e2e_fail "the menu took no \"closed\" event"
    e2e_wait_until 5 tips_since "$count" || e2e_fail "no NewToolTip after the tray's menu closed"
    # The system menu, opened from the tray.
    gdbus call --session --dest "$service" --object-path /StatusNotifierItem \
        --method org.kde.StatusNotifierItem.ContextMenu 100 100 >/dev/null
    wait_popup_menu
    no_new_tips_for 5 || e2e_fail "NewToolTip while the system menu is open"
    count=$(tips_counted)
    e2e_keys Escape
    wait_no_popup_menu
    e2e_wait_until 5 tips_since "$count" || e2e_fail "no NewToolTip after the system menu closed"
    process_running "$pid"
}

# ---------------------------------------------------------------------------
# xfce4-panel's menu of the item, with the tip shown before it opened

# Mapped windows of the X server whose _NET_WM_WINDOW_TYPE is $1 (ids).
mapped_windows_of_type() {
    local w
    for w in $(xwininfo -root -children | awk '$1 ~ /^0x/ {print $1}'); do
        xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
        xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q -E "$1" || continue
        echo "$w"
    done
}
panel_menu_shown() { [ -n "$(mapped_windows_of_type '_NET_WM_WINDOW_TYPE_(POPUP|DROPDOWN)_MENU')" ]; }
panel_tip_shown() { [ -n "$(mapped_windows_of_type _NET_WM_WINDOW_TYPE_TOOLTIP)" ]; }

case_xfce_menu_not_covered_by_the_tip() {
    seed_fast_profile
    start_xfce4_panel
    start_task_churn
    start_program
    e2e_wait_until "$e2e_step_wait" watcher_has_item || e2e_fail "no item registered with the watcher"
    local at
    e2e_wait_until "$e2e_step_wait" item_on_panel >/dev/null || e2e_fail "the panel does not show the chart"
    at=$(item_on_panel)
    # The pointer rests on the item until the panel shows its tip, then the
    # menu is opened there; the tip is not shown again over the menu.
    xdotool mousemove $((${at% *} + 1)) ${at#* }
    sleep 0.2
    xdotool mousemove ${at% *} ${at#* }
    e2e_wait_until "$e2e_step_wait" panel_tip_shown || e2e_fail "the panel shows no tip for the item"
    # The click comes between two tips: a tip that left before the panel
    # asked for the menu reaches the panel after the menu opened, which no
    # program can help. The tips are paced 2 s apart, so 0.8 s after one the
    # panel has shown it and the next is more than a second away.
    start_counting_tips
    local count
    count=$(tips_counted)
    e2e_wait_until "$e2e_step_wait" tips_since "$count" || e2e_fail "the item's tip does not follow the tasks"
    sleep 0.8
    xdotool click 3
    e2e_wait_until "$e2e_step_wait" panel_menu_shown || e2e_fail "the panel shows no menu for the item"
    local i
    for ((i = 0; i < 10; i++)); do
        sleep 0.4
        panel_tip_shown && import -window root "$e2e_dir/shots/xfce-menu-tip.png" 2>/dev/null || true
        ! panel_tip_shown || e2e_fail "the panel's tip is over its menu, $((i * 4 + 4))00 ms after it opened"
    done
    import -window root "$e2e_dir/shots/xfce-menu.png" 2>/dev/null || true
    e2e_keys Escape
    process_running "$pid"
}

# ---------------------------------------------------------------------------
# The keyboard alone, under openbox's own key bindings: every step the README
# names for it, from the minimized start to Close.

case_window_manager[keyboard_alone]=openbox-default

# Openbox's focus cycle popup is mapped: openbox has taken the keyboard for
# the cycle and will hear Alt go up.
openbox_cycle_popup_shown() {
    local w
    for w in $(xwininfo -root -children | awk '$1 ~ /^0x/ {print $1}'); do
        xprop -id "$w" WM_CLASS 2>/dev/null | grep -q '"OPENBOX_FOCUS_CYCLE_POPUP"' || continue
        xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' && return 0
    done
    return 1
}

# Alt+Tab through openbox. Tab is held until openbox shows its cycle: the key
# grab that Tab starts ends when Tab goes up, and on a loaded machine openbox
# may take the keyboard only after that, missing Alt's release and staying in
# the cycle.
openbox_alt_tab() {
    xdotool keydown alt keydown Tab
    e2e_wait_until "$e2e_step_wait" openbox_cycle_popup_shown || {
        xdotool keyup Tab keyup alt
        e2e_fail "openbox showed no window cycle for Alt+Tab"
    }
    xdotool keyup Tab sleep 0.1 keyup alt
}

case_keyboard_alone() {
    seed_fast_profile
    start_program
    e2e_wait_until "$e2e_step_wait" e2e_is_iconic "$win" || e2e_fail "the window did not start minimized"
    pointer_away
    # The window manager's Alt+Tab reaches the minimized window and restores it.
    openbox_alt_tab
    e2e_wait_until "$e2e_step_wait" e2e_is_normal "$win" || e2e_fail "Alt+Tab did not restore the window"
    e2e_wait_until "$e2e_step_wait" has_focus "$win" || e2e_fail "the restored window has no focus"
    # The Menu key opens the system menu; a mnemonic chooses in it.
    e2e_keys Menu
    wait_popup_menu
    e2e_keys x
    e2e_wait_until "$e2e_step_wait" e2e_is_maximized "$win" || e2e_fail "Ma&ximize by its mnemonic did nothing"
    # Setup: the item above the last, Alert When Red; Alt and a label's
    # letter reach its field, Enter is OK.
    e2e_keys shift+F10
    wait_popup_menu
    e2e_keys Up Up Return
    dialog=$(e2e_window_of "$pid" "Pelmar Setup")
    [ -n "$dialog" ] || e2e_fail "no Setup dialog from the keyboard"
    e2e_wait_until "$e2e_step_wait" has_focus "$dialog" || e2e_fail "the Setup dialog has no focus"
    e2e_keys alt+a
    e2e_type 77
    close_dialog_by "Pelmar Setup" Return
    e2e_wait_until "$e2e_step_wait" grep -q '^MaxTasks=77' "$(e2e_win_ini)" ||
        e2e_fail "Setup's field reached by Alt+A was not stored: $(cat "$(e2e_win_ini)")"
    # About: the item above Setup; Escape closes it.
    e2e_activate "$win"
    e2e_keys Menu
    wait_popup_menu
    e2e_keys Up Up Up Return
    dialog=$(e2e_window_of "$pid" "About Pelmar")
    [ -n "$dialog" ] || e2e_fail "no About box from the keyboard"
    close_dialog_by "About Pelmar" Escape
    # Close by its mnemonic ends the program with status 0.
    e2e_activate "$win"
    e2e_keys Menu
    wait_popup_menu
    e2e_keys c
    e2e_wait_exit "$pid"
    [ "$e2e_exit_status" = 0 ] || e2e_fail "Close from the keyboard ended with status $e2e_exit_status"
}
