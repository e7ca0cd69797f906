# End-to-end cases on real desktops from Debian's packages: openbox with
# tint2's taskbar and XEmbed tray, openbox with xfce4-panel's
# StatusNotifierItem tray, twm drawing icons itself, openbox with its own key
# bindings, and a screen scaled by two. Sourced by run.sh after cases.sh,
# whose shared steps they use.

# Cases that run inside a session bus of their own (run.sh starts it).
declare -A case_bus=(
    [tint2_shows_chart]=1
    [tint2_started_late]=1
    [tint2_restarted]=1
    [tray_click_opens_menu_after_interval]=1
    [tray_double_click_restores]=1
    [sni_item_holds_chart]=1
    [sni_right_click_shows_menu]=1
    [hung_watcher_leaves_the_xembed_tray]=1
    [tray_slot_22_started_late]=1
    [tray_slot_32_started_late]=1
    [tray_slot_22_restarted]=1
    [tray_slot_32_restarted]=1
    [tray_slot_22_on_a_doubled_screen]=1
)

# Cases on another window manager than openbox with the tests' configuration.
declare -A case_window_manager=(
    [twm_icon_holds_chart]=twm
    [twm_right_click_menu_stays]=twm
    [menu_keys_under_openbox_defaults]=openbox-default
    [no_window_manager]=none
    [twm_default_two_instances]=twm-default
)

desktops_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# ---------------------------------------------------------------------------
# Shared steps

root_window() { xwininfo -root | awk '/Window id:/ {print $4; exit}'; }

# The XEmbed tray icon of process $1 while it is docked: its window with
# XEmbed information, inside another client's window, mapped.
tray_icon_of() {
    local w parent root
    root=$(($(root_window)))
    for w in $(xdotool search --all --pid "$1" 2>/dev/null); do
        xprop -id "$w" _XEMBED_INFO 2>/dev/null | grep -q '= ' || continue
        parent=$(xwininfo -id "$w" -children 2>/dev/null | awk '/Parent window id:/ {print $4; exit}')
        [ -n "$parent" ] && (($(printf '%d' "$parent") != root)) || continue
        xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
        echo "$w"
        return 0
    done
    return 1
}
docked() { tray_icon_of "$pid" >/dev/null; }
not_docked() { ! docked; }

# Starts tint2 and waits until its tray runs; $1 is how many times it was
# started before in this case (its log says "systray started" each time).
# tint2_config, when set, is the configuration used instead of the tests' own.
tint2_pid=""
tint2_config=""
start_tint2() {
    local before=${1:-0}
    command -v tint2 >/dev/null || e2e_fail "tint2 is not installed (scripts/setup-debian.sh installs it)"
    tint2 -c "${tint2_config:-$desktops_dir/tint2rc}" >>"$e2e_dir/logs/tint2" 2>&1 &
    tint2_pid=$!
    e2e_pids+=("$tint2_pid")
    e2e_wait_until "$e2e_step_wait" tint2_tray_started "$before" || e2e_fail "tint2's tray did not start"
}
tint2_tray_started() { (($(grep -c 'systray started' "$e2e_dir/logs/tint2" 2>/dev/null) > $1)); }

# Waits until the icon is docked and puts its window in tray_icon.
wait_docked() {
    e2e_wait_until "$e2e_step_wait" docked || e2e_fail "the icon did not come into the tray: $1"
    tray_icon=$(tray_icon_of "$pid")
}

# Whether picture $1 shows the chart: its white, black and green, and no
# other colour but yellow and red, within the crop geometry $2.
shows_chart_colours() {
    local white black green yellow red
    read -r white black green yellow red <<<"$(e2e_chart_colours "$1" "${2:-}")"
    ((white > 0 && black > 0 && green > 0))
}

# The tray icon's picture holds the chart (it is drawn over the whole icon).
tray_icon_shows_chart() {
    local shot="$e2e_dir/shots/tray-icon.png"
    e2e_screenshot "$tray_icon" "$shot" && shows_chart_colours "$shot"
}

# Puts the main window's id in win without waiting for the window to map.
program_window() { win=$(e2e_main_window "$pid"); }

# A hundred tasks above what runs now is the tasks' reference, so that eighty
# more tasks change the chart visibly (see case_icon_follows_readings).
seed_task_profile() {
    e2e_write_win_ini <<EOF
[PelmarGraph]
SampleRate=100
HardDrives=1
MaxTasks=$(($(running_tasks) + 100))
EOF
}
more_tasks=()
start_more_tasks() {
    for _ in $(seq 80); do
        sleep 600 &
        more_tasks+=($!)
        e2e_pids+=($!)
    done
}

# ---------------------------------------------------------------------------
# openbox + tint2: the taskbar entry and the XEmbed tray

case_tint2_shows_chart() {
    seed_fast_profile
    start_tint2
    start_program
    wait_docked "with the tray running before the program"
    e2e_wait_until "$e2e_step_wait" tray_icon_shows_chart ||
        e2e_fail "the tray icon does not show the chart"
    # The taskbar entry's icon, at the left of the panel.
    local panel="$e2e_dir/shots/panel.png"
    import -window root -crop 1024x40+0+728 +repage "$panel"
    shows_chart_colours "$panel" 60x40+0+0 || e2e_fail "the taskbar entry does not show the chart"
    e2e_is_iconic "$win" || e2e_fail "the window is not minimized"
}

case_tint2_started_late() {
    seed_fast_profile
    start_program
    e2e_wait_until "$e2e_step_wait" has_icon "$win" || e2e_fail "no window icon"
    sleep 3
    not_docked || e2e_fail "an icon is docked with no tray running"
    start_tint2
    wait_docked "with the tray started 3 s after the program"
    e2e_wait_until "$e2e_step_wait" tray_icon_shows_chart ||
        e2e_fail "the late tray's icon does not show the chart"
}

case_tint2_restarted() {
    seed_fast_profile
    start_tint2
    start_program
    wait_docked "with the tray running before the program"
    e2e_end_process "$tint2_pid"
    e2e_wait_until "$e2e_step_wait" not_docked || e2e_fail "the icon stayed after the tray ended"
    process_running "$pid"
    start_tint2 1
    wait_docked "after the tray was started again"
    e2e_wait_until "$e2e_step_wait" tray_icon_shows_chart ||
        e2e_fail "the icon in the restarted tray does not show the chart"
    e2e_is_iconic "$win" || e2e_fail "the window left the minimized state"
}

case_tray_click_opens_menu_after_interval() {
    seed_fast_profile
    start_tint2
    start_program
    wait_docked "for the click"
    xdotool mousemove --window "$tray_icon" 16 16 click 1
    wait_popup_menu
    e2e_is_iconic "$win" || e2e_fail "a single click changed the window"
    # Escape closes it; the window stays minimized.
    e2e_keys Escape
    wait_no_popup_menu
}

case_tray_double_click_restores() {
    seed_fast_profile
    start_tint2
    start_program
    wait_docked "for the double click"
    xdotool mousemove --window "$tray_icon" 16 16 click --repeat 2 --delay 80 1
    e2e_wait_until "$e2e_step_wait" e2e_is_normal "$win" ||
        e2e_fail "a double click did not restore the window: $(e2e_wm_state "$win")"
    # Neither click of the pair opened the menu.
    sleep 1
    no_popup_menu || e2e_fail "a double click opened the menu"
}

# ---------------------------------------------------------------------------
# tint2's tray slot: the chart at the slot's size, its outline a closed ring,
# whenever the tray came, late or again

# A tint2 configuration whose tray gives slots of $1 pixels on a pure blue
# ground, a colour no blend of the chart's colours makes (their blue is never
# above their red or green), so that any of the tray's own pixels left in
# the slot shows.
blue_tray_config() {
    tint2_config="$e2e_dir/tint2rc-$1"
    sed -e "s/^systray_icon_size = .*/systray_icon_size = $1/" \
        -e 's/^systray_background_id = .*/systray_background_id = 3/' "$desktops_dir/tint2rc" >"$tint2_config"
    cat >>"$tint2_config" <<'EOF'

rounded = 0
border_width = 0
background_color = #0000FF 100
border_color = #000000 0
EOF
}

# The slot's picture, as the screen shows it, in $e2e_dir/shots/slot.png.
slot_picture() { e2e_screenshot "$tray_icon" "$e2e_dir/shots/slot.png"; }

# Why the picture $1 is not the chart drawn at $2 x $2 with its outline a
# closed ring; nothing when it is. Read from its pixels: the size; no pixel
# bluer than it is red and green (the tray's ground); some outline in the
# outermost two pixels of each edge (the chart fills the slot); and a walk
# from the edge through the white pixels (every channel 224 or more: no
# wedge, and lighter than the outline blended with white by an eighth or
# more), from each to the four beside it, never comes nearer the centre than
# 0.6 of the radius. A wedge past the outline covers it; the walk stops at
# its colour as at the outline.
slot_fault() {
    local file=$1 side=$2
    [ "$(e2e_image_size "$file")" = "$side $side" ] || {
        echo "the slot is $(e2e_image_size "$file"), not $side x $side"
        return
    }
    convert "$file" -alpha off -depth 8 txt:- | awk -F'[,: ]+' -v n="$side" '
        function hexval(h,   i, v) {
            v = 0
            for (i = 1; i <= 2; i++) v = v * 16 + index("0123456789ABCDEF", toupper(substr(h, i, 1))) - 1
            return v
        }
        function push(px, py) { sx[++depth] = px; sy[depth] = py }
        NR > 1 {
            x = $1 + 0; y = $2 + 0
            hex = substr($0, index($0, "#") + 1, 6)
            r = hexval(substr(hex, 1, 2)); g = hexval(substr(hex, 3, 2)); b = hexval(substr(hex, 5, 2))
            m = r > g ? r : g; m = m > b ? m : b
            least = r < g ? r : g; least = least < b ? least : b
            ink[x, y] = (255 - m >= 32)
            white[x, y] = (least >= 224)
            if (b > r + 16 && b > g + 16) tray++
            if (ink[x, y]) {
                if (x < 2) left = 1
                if (y < 2) top = 1
                if (x >= n - 2) right = 1
                if (y >= n - 2) bottom = 1
            }
        }
        END {
            if (tray) { print tray " pixels of the tray show in the slot"; exit }
            if (!(left && top && right && bottom)) { print "the chart does not reach the four edges of the slot"; exit }
            c = (n - 1) / 2; inner = 0.6 * n / 2
            for (i = 0; i < n; i++) { push(i, 0); push(i, n - 1); push(0, i); push(n - 1, i) }
            while (depth > 0) {
                x = sx[depth]; y = sy[depth]; depth--
                if (x < 0 || y < 0 || x >= n || y >= n || ((x, y) in seen) || !white[x, y]) continue
                seen[x, y] = 1
                if ((x - c) ^ 2 + (y - c) ^ 2 < inner ^ 2) { print "the outline has a gap: the outside reaches " x "," y; exit }
                push(x + 1, y); push(x - 1, y); push(x, y + 1); push(x, y - 1)
            }
        }'
}

# The slot shows the chart at its size within two seconds of the icon coming
# into the tray: well before a tick every 5 s changes the chart's pixels.
slot_fault_now=""
slot_shows_chart() {
    slot_picture || { slot_fault_now="no picture of the slot"; return 1; }
    slot_fault_now=$(slot_fault "$e2e_dir/shots/slot.png" "$1")
    [ -z "$slot_fault_now" ]
}
expect_chart_in_slot() {
    e2e_wait_until 2 slot_shows_chart "$1" ||
        e2e_fail "the $1 px slot does not show the chart at its size ($2): $slot_fault_now"
}

# A tick every 5 s: the chart's pixels change seldom, so that the slot is
# painted because the tray asked and not because the chart changed.
seed_slow_profile() {
    e2e_write_win_ini <<'EOF'
[PelmarGraph]
SampleRate=5000
HardDrives=1
EOF
}

# The window's icon holds the chart: the first tick drew it.
icon_shows_chart() { e2e_icon_ppm "$win" "$e2e_dir/shots/icon.ppm" && shows_chart_colours "$e2e_dir/shots/icon.ppm"; }

tray_started_late() {
    blue_tray_config "$1"
    seed_slow_profile
    start_program
    e2e_wait_until 10 icon_shows_chart || e2e_fail "the window's icon shows no chart"
    sleep 5
    start_tint2
    wait_docked "with the tray started 5 s after the program"
    expect_chart_in_slot "$1" "a tray started late"
}

tray_restarted() {
    blue_tray_config "$1"
    seed_slow_profile
    start_tint2
    start_program
    wait_docked "with the tray running before the program"
    e2e_wait_until 10 icon_shows_chart || e2e_fail "the window's icon shows no chart"
    e2e_end_process "$tint2_pid"
    e2e_wait_until "$e2e_step_wait" not_docked || e2e_fail "the icon stayed after the tray ended"
    start_tint2 1
    wait_docked "after the tray was started again"
    expect_chart_in_slot "$1" "a tray started again"
}

case_tray_slot_22_started_late() { tray_started_late 22; }
case_tray_slot_32_started_late() { tray_started_late 32; }
case_tray_slot_22_restarted() { tray_restarted 22; }
case_tray_slot_32_restarted() { tray_restarted 32; }

# At 2x the chart is 64 x 64; the slot takes it at 22.
case_tray_slot_22_on_a_doubled_screen() {
    export QT_SCALE_FACTOR=2
    tray_started_late 22
}

# ---------------------------------------------------------------------------
# openbox + xfce4-panel: the StatusNotifierItem tray

start_xfce4_panel() {
    command -v xfce4-panel >/dev/null ||
        e2e_fail "xfce4-panel is not installed (scripts/setup-debian.sh installs it)"
    local channel="$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
    mkdir -p "$channel"
    cp "$desktops_dir/xfce4-panel.xml" "$channel/xfce4-panel.xml"
    xfce4-panel --disable-wm-check >"$e2e_dir/logs/xfce4-panel" 2>&1 &
    e2e_pids+=($!)
    e2e_wait_until "$e2e_step_wait" watcher_running || e2e_fail "xfce4-panel's StatusNotifierWatcher did not start"
}
watcher_running() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher 2>/dev/null |
        grep -q 'boolean true'
}

# The items the watcher has registered, one a line.
registered_items() {
    dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
        org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
        string:RegisteredStatusNotifierItems 2>/dev/null | awk -F'"' '/string "/ {print $2}'
}
watcher_has_item() { [ -n "$(registered_items)" ]; }

# The item's IconPixmap (its first image) as a PPM file $1.
item_icon_ppm() {
    local item service
    item=$(registered_items | head -n 1)
    service=${item%%/*}
    [ -n "$service" ] || return 1
    dbus-send --session --print-reply --dest="$service" /StatusNotifierItem \
        org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierItem string:IconPixmap \
        2>/dev/null | awk -v out="$1" '
            /int32/ { v[n++] = $2 + 0 }
            /^ *[0-9a-f][0-9a-f]( [0-9a-f][0-9a-f])* *$/ { for (i = 1; i <= NF; i++) b[m++] = $i }
            function byte(h) { return (index("0123456789abcdef", substr(h, 1, 1)) - 1) * 16 + index("0123456789abcdef", substr(h, 2, 1)) - 1 }
            END {
                if (n < 2 || v[0] <= 0 || m < 4 * v[0] * v[1]) exit 1
                printf "P3\n%d %d\n255\n", v[0], v[1] > out
                for (i = 0; i < v[0] * v[1]; i++)
                    printf "%d %d %d\n", byte(b[4*i+1]), byte(b[4*i+2]), byte(b[4*i+3]) > out
            }'
}
item_shows_chart() { item_icon_ppm "$e2e_dir/shots/item.ppm" && shows_chart_colours "$e2e_dir/shots/item.ppm"; }
item_icon_changed() {
    item_icon_ppm "$e2e_dir/shots/item-now.ppm" && ! cmp -s "$1" "$e2e_dir/shots/item-now.ppm"
}

case_sni_item_holds_chart() {
    seed_task_profile
    start_xfce4_panel
    start_program
    e2e_wait_until "$e2e_step_wait" watcher_has_item || e2e_fail "no item registered with the watcher"
    e2e_wait_until "$e2e_step_wait" item_shows_chart || e2e_fail "the item's IconPixmap does not hold the chart"
    [ "$(e2e_image_size "$e2e_dir/shots/item.ppm")" = "32 32" ] ||
        e2e_fail "the item's icon is $(e2e_image_size "$e2e_dir/shots/item.ppm"), not 32 x 32"
    not_docked || e2e_fail "the icon is in the XEmbed tray as well as the StatusNotifierItem one"
    cp "$e2e_dir/shots/item.ppm" "$e2e_dir/shots/item-before.ppm"
    start_more_tasks
    e2e_wait_until "$e2e_step_wait" item_icon_changed "$e2e_dir/shots/item-before.ppm" ||
        e2e_fail "the item's IconPixmap did not change with the readings"
}

# Where the panel shows the item: the middle of the chart's green in a
# picture of the panel, "X Y" on the screen.
item_on_panel() {
    local panel="$e2e_dir/shots/xfce-panel.png"
    import -window root "$panel" 2>/dev/null || return 1
    convert "$panel" -alpha off -fill black +opaque '#00FF00' -fill white -opaque '#00FF00' \
        -depth 8 txt:- 2>/dev/null |
        awk -F'[,: ]+' '/#FFFFFF/ { x += $1; y += $2; n++ } END { if (n < 10) exit 1; printf "%d %d\n", x / n, y / n }'
}

case_sni_right_click_shows_menu() {
    seed_fast_profile
    start_xfce4_panel
    start_program
    e2e_wait_until "$e2e_step_wait" watcher_has_item || e2e_fail "no item registered with the watcher"
    local at
    e2e_wait_until "$e2e_step_wait" item_on_panel >/dev/null || e2e_fail "the panel does not show the chart"
    at=$(item_on_panel)
    # The panel's menu of the item is ours: Setup..., above its last item
    # (Alert When Red), opens the program's dialog.
    xdotool mousemove ${at% *} ${at#* } click 3
    sleep 1
    e2e_keys Up Up Return
    dialog=$(e2e_window_of "$pid" "Pelmar Setup") || true
    [ -n "$dialog" ] || e2e_fail "the right click's menu is not the program's: no Setup dialog"
    e2e_keys Escape
    e2e_wait_until "$e2e_step_wait" dialog_gone "Pelmar Setup" || e2e_fail "the Setup dialog did not close"
    # A left click on the minimized item restores the window.
    xdotool mousemove ${at% *} ${at#* } click 1
    e2e_wait_until "$e2e_step_wait" e2e_is_normal "$win" || e2e_fail "activating the item did not restore the window"
}

# A watcher that takes every call and answers none: the program waits on none
# of them. It asks again after each call timed out, and meanwhile the XEmbed
# tray shows the icon and the menu opens from it.
registration_calls() { grep -c '^RegisterStatusNotifierItem$' "$e2e_dir/logs/silent-watcher" 2>/dev/null; }
asked_again() { (($(registration_calls) >= 2)); }

case_hung_watcher_leaves_the_xembed_tray() {
    local watcher=${E2E_SILENT_WATCHER:-$(dirname "$PELMAR")/tests/e2e/silent_watcher}
    [ -x "$watcher" ] || e2e_fail "no silent watcher at $watcher"
    "$watcher" >"$e2e_dir/logs/silent-watcher" 2>&1 &
    e2e_pids+=($!)
    e2e_wait_until "$e2e_step_wait" watcher_running || e2e_fail "the silent watcher is not on the bus"
    seed_fast_profile
    start_tint2
    start_program
    wait_docked "while the watcher does not answer"
    e2e_wait_until "$e2e_step_wait" asked_again ||
        e2e_fail "the program did not ask the watcher again ($(registration_calls) calls)"
    xdotool mousemove --window "$tray_icon" 16 16 click 1
    wait_popup_menu
    e2e_keys Escape
    wait_no_popup_menu
    process_running "$pid"
}

# ---------------------------------------------------------------------------
# No window manager: the window asked to start minimized is shown restored,
# with its chart, and says why once

# The program's standard error so far.
program_log() { cat "$e2e_dir/logs/pelmar-$e2e_instances"; }
window_viewable() { xwininfo -id "$win" 2>/dev/null | grep -q 'Map State: IsViewable'; }
# The stand-in's client area, 160 x 120, all chart.
stand_in_shows_chart() { window_shows_chart 160 120; }

case_no_window_manager() {
    seed_fast_profile
    start_program
    e2e_wait_until "$e2e_step_wait" window_viewable || e2e_fail "the window is not on the screen"
    e2e_wait_until "$e2e_step_wait" stand_in_shows_chart ||
        e2e_fail "the window does not show the chart over 160 x 120 pixels: $(e2e_window_size "$win"), $(e2e_chart_colours "$e2e_dir/shots/window.png")"
    [ "$(program_log)" = "pelmar: no window manager runs, so a minimized window cannot be seen; the window stays restored" ] ||
        e2e_fail "standard error says: $(program_log)"
    # The system menu's Restore is greyed: the program sees a restored window.
    # Its text, in the menu's first item, is grey where Move's below is black.
    xdotool mousemove --window "$win" 80 60 click 3
    wait_popup_menu
    local shot="$e2e_dir/shots/menu.png" width
    e2e_screenshot "$menu" "$shot" || e2e_fail "no picture of the menu"
    e2e_keys Escape
    wait_no_popup_menu
    width=$(identify -format '%w' "$shot")
    (($(darkest_in "$shot" "${width}x16+0+3") >= 100)) || e2e_fail "the menu offers Restore"
    (($(darkest_in "$shot" "${width}x16+0+24") < 60)) || e2e_fail "the menu does not offer Move"
    process_running "$pid"
}
# The darkest grey in the crop $2 of picture $1, 0 (black) to 255.
darkest_in() { convert "$1" -colorspace gray -crop "$2" +repage -format '%[fx:int(255*minima)]' info:; }

# The window manager ends while the window is minimized: the server maps the
# window again, and the program follows what the server shows: the window is
# restored and shows its chart.
case_window_manager_gone() {
    seed_fast_profile
    start_program
    e2e_wait_until "$e2e_step_wait" e2e_is_iconic "$win" || e2e_fail "the window did not start minimized"
    e2e_end_process "$e2e_openbox_pid"
    e2e_openbox_pid=""
    e2e_wait_until "$e2e_step_wait" window_viewable || e2e_fail "the server did not map the window again"
    e2e_wait_until "$e2e_step_wait" window_shows_chart 400 300 ||
        e2e_fail "the window shown again does not show the chart: $(e2e_chart_colours "$e2e_dir/shots/window.png")"
    process_running "$pid"
}

# ---------------------------------------------------------------------------
# twm: the window manager draws the icon window

# The icon window named in the main window's WM_HINTS.
icon_window_of() { xprop -id "$1" WM_HINTS 2>/dev/null | awk '/window id # to use for icon:/ {print $NF}'; }
icon_window_mapped() {
    local icon
    icon=$(icon_window_of "$win")
    [ -n "$icon" ] && xwininfo -id "$icon" 2>/dev/null | grep -q 'Map State: IsViewable'
}
icon_window_shows_chart() {
    e2e_screenshot "$(icon_window_of "$win")" "$e2e_dir/shots/twm-icon.png" &&
        shows_chart_colours "$e2e_dir/shots/twm-icon.png"
}
icon_window_changed() {
    e2e_screenshot "$(icon_window_of "$win")" "$e2e_dir/shots/twm-icon-now.png" &&
        [ -n "$(e2e_changed_rows "$1" "$e2e_dir/shots/twm-icon-now.png")" ]
}

case_twm_icon_holds_chart() {
    seed_task_profile
    start_program
    e2e_wait_until "$e2e_step_wait" icon_window_mapped || e2e_fail "twm does not show the icon window"
    e2e_wait_until "$e2e_step_wait" icon_window_shows_chart || e2e_fail "the icon twm shows does not hold the chart"
    [ "$(e2e_image_size "$e2e_dir/shots/twm-icon.png")" = "32 32" ] ||
        e2e_fail "twm's icon is $(e2e_image_size "$e2e_dir/shots/twm-icon.png"), not 32 x 32"
    cp "$e2e_dir/shots/twm-icon.png" "$e2e_dir/shots/twm-icon-before.png"
    start_more_tasks
    e2e_wait_until "$e2e_step_wait" icon_window_changed "$e2e_dir/shots/twm-icon-before.png" ||
        e2e_fail "the icon twm shows did not change with the readings"
}

case_twm_right_click_menu_stays() {
    seed_fast_profile
    start_program
    e2e_wait_until "$e2e_step_wait" icon_window_mapped || e2e_fail "twm does not show the icon window"
    # A click on the icon is twm's way to restore the window.
    xdotool mousemove --window "$(icon_window_of "$win")" 16 16 click 1
    e2e_wait_until "$e2e_step_wait" e2e_is_normal_icccm "$win" || e2e_fail "twm did not restore the window"
    local i
    for ((i = 1; i <= 10; i++)); do
        xdotool mousemove --window "$win" 100 80 click 3
        wait_popup_menu
        # Still open a moment later, with the pointer where it was.
        sleep 0.5
        one_popup_menu || e2e_fail "the menu of right click $i closed by itself"
        e2e_keys Escape
        wait_no_popup_menu
    done
}
e2e_is_normal_icccm() { [ "$(e2e_wm_state "$1")" = Normal ]; }

# twm with its own default configuration places no window that starts
# iconic: the program asks for no position, and stands each instance's
# window below the ones already there, its frame on the screen.
no_position_asked() { ! xprop -id "$1" WM_NORMAL_HINTS | grep -Eq '(user|program) specified location'; }
frame_of() { xwininfo -id "$1" -children | awk '/Parent window id:/ {print $4; exit}'; }
frame_geometry() {
    xwininfo -id "$(frame_of "$1")" |
        awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print x, y, w, h}'
}
frame_on_screen() {
    local x y w h
    read -r x y w h <<<"$(frame_geometry "$1")"
    ((x >= 0 && y >= 0 && x + w <= 1024 && y + h <= 768))
}

case_twm_default_two_instances() {
    seed_fast_profile
    start_program
    local first=$win
    e2e_wait_until "$e2e_step_wait" has_wm_state "$first" || e2e_fail "twm does not manage the first window"
    start_program
    local second=$win
    e2e_wait_until "$e2e_step_wait" has_wm_state "$second" || e2e_fail "twm does not manage the second window"
    local w
    for w in "$first" "$second"; do
        no_position_asked "$w" || e2e_fail "the window asks for a position: $(xprop -id "$w" WM_NORMAL_HINTS)"
        # A map request is twm's to turn into restoring the window.
        xdotool windowmap "$w"
        e2e_wait_until "$e2e_step_wait" e2e_is_normal_icccm "$w" || e2e_fail "twm did not restore window $w"
    done
    for w in "$first" "$second"; do
        frame_on_screen "$w" || e2e_fail "the frame of window $w is not on the screen: $(frame_geometry "$w")"
    done
    [ "$(window_position "$first")" != "$(window_position "$second")" ] ||
        e2e_fail "both windows stand at $(window_position "$first")"
    # The one on top, restored, shows its chart.
    e2e_wait_until "$e2e_step_wait" window_shows_chart 400 300 || e2e_fail "the window on top shows no chart"
    import -window root "$e2e_dir/shots/twm-two.png"
}


# ---------------------------------------------------------------------------
# openbox's own key bindings: Alt+Space is openbox's, Menu and Shift+F10 ours

menu_at_window_corner() {
    local wx wy mx my
    read -r wx wy <<<"$(window_position "$win")"
    read -r mx my <<<"$(window_position "$menu")"
    ((mx >= wx - 2 && mx <= wx + 2 && my >= wy - 2 && my <= wy + 2)) ||
        e2e_fail "the menu opened at $mx,$my, not at the window's top-left corner $wx,$wy"
}

case_menu_keys_under_openbox_defaults() {
    seed_fast_profile
    start_program
    restore_window
    local key
    for key in Menu shift+F10; do
        pointer_away
        e2e_activate "$win"
        e2e_keys "$key"
        wait_popup_menu
        menu_at_window_corner
        e2e_keys Escape
        wait_no_popup_menu
    done
    e2e_is_normal "$win" || e2e_fail "the keys changed the window"
}

# ---------------------------------------------------------------------------
# A screen scaled by two

# Whether the picture $1 is no more than a smaller one with each pixel
# doubled: it is the same after halving and doubling again.
pixel_doubled() {
    local twice="$e2e_dir/shots/twice.png"
    convert "$1" -sample 50% -sample 200% "$twice"
    [ -z "$(e2e_changed_rows "$1" "$twice")" ]
}

# The rows from the top in column $2 of picture $1 that are black, counted
# from the first black one to the first that is not.
outline_width_at_column() {
    convert "$1" -alpha off -crop "1x$(identify -format '%h' "$1")+$2+0" +repage -depth 8 txt:- |
        awk -F'[,: ]+' 'NR > 1 { black = ($0 ~ /#000000/) }
                        NR > 1 && black { n++; seen = 1 }
                        NR > 1 && !black && seen { exit }
                        END { print n + 0 }'
}

# The thinnest the outline is, over the columns $2... at the top of picture
# $1 and the same places on its other three sides: a wedge that reaches the
# outline thickens it where it does, so the least of all is the outline's own
# width. A picture with doubled pixels is 2 or more everywhere.
thinnest_outline() {
    local file=$1 turned="$e2e_dir/shots/turned.png" angle column width least=""
    shift
    for angle in 0 90 180 270; do
        convert "$file" -rotate "$angle" "$turned"
        for column in "$@"; do
            width=$(outline_width_at_column "$turned" "$column")
            ((width > 0)) || continue
            if [ -z "$least" ] || ((width < least)); then least=$width; fi
        done
    done
    echo "${least:-0}"
}

case_scaled_icon() {
    export QT_SCALE_FACTOR=2
    seed_fast_profile
    start_program
    e2e_wait_until "$e2e_step_wait" has_icon "$win" || e2e_fail "no window icon"
    local icon="$e2e_dir/shots/icon-2x.ppm"
    e2e_icon_ppm "$win" "$icon"
    [ "$(e2e_image_size "$icon")" = "64 64" ] || e2e_fail "the icon is $(e2e_image_size "$icon"), not 64 x 64"
    shows_chart_colours "$icon" || e2e_fail "the 64 x 64 icon does not hold the chart"
    local thinnest
    thinnest=$(thinnest_outline "$icon" 29 30 31 32 33 34)
    [ "$thinnest" = 1 ] || e2e_fail "the outline is $thinnest pixels wide at the top, not one"
    pixel_doubled "$icon" && e2e_fail "the 64 x 64 icon is a 32 x 32 one with its pixels doubled"
    return 0
}

case_scaled_window() {
    export QT_SCALE_FACTOR=2
    seed_fast_profile
    start_program
    restore_window
    e2e_wait_until "$e2e_step_wait" window_size_is 800 600 ||
        e2e_fail "the 400 x 300 window is $(e2e_window_size "$win") on the screen, not 800 x 600"
    e2e_wait_until "$e2e_step_wait" window_shows_chart 800 600 ||
        e2e_fail "the window does not show the chart over 800 x 600 pixels"
    local shot="$e2e_dir/shots/window.png"
    pixel_doubled "$shot" && e2e_fail "the chart is drawn at 400 x 300 and its pixels doubled"
    local thinnest
    thinnest=$(thinnest_outline "$shot" 380 390 400 410 420)
    [ "$thinnest" = 1 ] || e2e_fail "the outline is $thinnest pixels wide at the top, not one"
    process_running "$pid"
}
