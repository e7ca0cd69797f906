# End-to-end cases on Wayland: sway on its headless backend, waybar's tray as
# the StatusNotifierItem host, a session bus of the case's own, and the
# program on Qt's Wayland platform. A case named NAME here has its session
# made by session_NAME (run.sh calls it instead of the X session).
#
# sway refuses to run as root. When the tests run as root, the bus, sway,
# waybar, the program and every probe that talks to them run as nobody, in
# folders given to nobody; the harness itself stays root and ends them all.

wl_user=() # the prefix that runs a command as the session's user
wl_swaysock=""

# Runs a command as the session's user. Processes started in the background
# are started with "${wl_user[@]}" itself, not through this function, so that
# $! is the process (setpriv becomes it) and the cleanup ends the right one.
wl_as_user() { "${wl_user[@]}" "$@"; }

wl_require_tools() {
    local tool missing=()
    for tool in sway waybar grim gdbus dbus-daemon wtype jq swaymsg convert identify timeout awk; do
        command -v "$tool" >/dev/null || missing+=("$tool")
    done
    if ((${#missing[@]})); then
        echo "FAIL: the Wayland end-to-end tests need: ${missing[*]} (scripts/setup-debian.sh installs them)" >&2
        exit 1
    fi
}

# A session bus of the case's own, with nothing to activate: no service the
# tray or the program asks for is started behind the harness's back.
wl_start_bus() {
    local config="$e2e_dir/bus.conf" fifo="$e2e_dir/bus-address" address=""
    cat >"$config" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$XDG_RUNTIME_DIR/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
    mkfifo "$fifo"
    "${wl_user[@]}" dbus-daemon --config-file="$config" --nofork --nopidfile --print-address=3 \
        3>"$fifo" >"$e2e_dir/logs/bus" 2>&1 &
    e2e_pids+=($!)
    read -r -t 20 address <"$fifo" || true
    rm -f "$fifo"
    [ -n "$address" ] || e2e_fail "the session bus did not start"
    export DBUS_SESSION_BUS_ADDRESS=$address
}

# sway on the headless backend with one 1024 x 768 output, no borders, and
# the program's windows floating at the size they ask for. sway runs its exec
# line once it serves clients, which is the moment to go on.
wl_start_sway() {
    local fifo="$e2e_dir/sway-ready" ready=""
    mkfifo "$fifo"
    chown --reference="$e2e_dir/runtime" "$fifo"
    printf '#!/bin/sh\necho "$WAYLAND_DISPLAY $SWAYSOCK" >"%s"\n' "$fifo" >"$e2e_dir/sway-ready.sh"
    chmod +x "$e2e_dir/sway-ready.sh"
    cat >"$e2e_dir/sway.conf" <<EOF
xwayland disable
output HEADLESS-1 resolution 1024x768 position 0 0
default_border none
default_floating_border none
for_window [app_id="pelmar"] floating enable
exec $e2e_dir/sway-ready.sh
EOF
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        "${wl_user[@]}" sway --config "$e2e_dir/sway.conf" >"$e2e_dir/logs/sway" 2>&1 &
    e2e_pids+=($!)
    read -r -t 20 WAYLAND_DISPLAY wl_swaysock <"$fifo" || true
    rm -f "$fifo" "$e2e_dir/sway-ready.sh"
    [ -n "$WAYLAND_DISPLAY" ] && [ -n "$wl_swaysock" ] || e2e_fail "sway did not start"
    export WAYLAND_DISPLAY
}

wl_swaymsg() { wl_as_user swaymsg -s "$wl_swaysock" "$@"; }

# A virtual keyboard that stays for the whole session: clients bind the
# seat's keyboard when one first appears, and keys typed by a keyboard that
# has only just appeared would reach them before they listen.
wl_start_keyboard() {
    "${wl_user[@]}" wtype -s 1000000 -k Shift_L >"$e2e_dir/logs/keyboard" 2>&1 &
    e2e_pids+=($!)
    e2e_wait_until "$e2e_step_wait" wl_seat_has_keyboard || e2e_fail "no keyboard on the seat"
}
wl_seat_has_keyboard() {
    wl_swaymsg -t get_inputs -r 2>/dev/null | jq -e 'any(.[]; .type == "keyboard")' >/dev/null
}

# waybar with a tray only, at the top left; ready once the tray's watcher is
# on the bus and a host registered with it.
wl_start_waybar() {
    cat >"$e2e_dir/waybar.json" <<'EOF'
{ "layer": "top", "position": "top", "height": 36, "modules-left": ["tray"],
  "tray": { "icon-size": 32, "spacing": 4 } }
EOF
    echo '* { font-family: "DejaVu Sans"; font-size: 12px; } window#waybar { background: #333333; }' \
        >"$e2e_dir/waybar.css"
    NO_AT_BRIDGE=1 GTK_A11Y=none GSETTINGS_BACKEND=memory \
        "${wl_user[@]}" waybar -c "$e2e_dir/waybar.json" -s "$e2e_dir/waybar.css" \
        >"$e2e_dir/logs/waybar" 2>&1 &
    wl_waybar_pid=$!
    e2e_pids+=("$wl_waybar_pid")
    e2e_wait_until "$e2e_step_wait" wl_host_registered || e2e_fail "waybar's tray did not come up"
}

wl_host_registered() {
    wl_as_user gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
        -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
        IsStatusNotifierHostRegistered 2>/dev/null | grep -q true
}

# The Wayland session: folders as for every case, a bus, sway, and waybar's
# tray when $1 is "tray".
wl_start_session() {
    wl_require_tools
    trap e2e_cleanup EXIT
    trap 'exit 143' INT TERM
    e2e_start_watchdog "${E2E_TIME_LIMIT:-100}"
    e2e_make_folders
    unset DISPLAY
    export QT_QPA_PLATFORM=wayland
    if [ "$(id -u)" -eq 0 ]; then
        wl_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
        chown -R nobody:nogroup "$e2e_dir"
    fi
    wl_start_bus
    wl_start_sway
    wl_start_keyboard
    if [ "$1" = tray ]; then wl_start_waybar; fi
    cd "$e2e_dir/work"
}

# Starts the program as the session's user; its pid in pid.
wl_start_program() {
    if ((${#wl_user[@]})); then chown -R nobody:nogroup "$XDG_CONFIG_HOME"; fi
    e2e_instances=$((e2e_instances + 1))
    "${wl_user[@]}" "$PELMAR" >"$e2e_dir/logs/pelmar-$e2e_instances" 2>&1 &
    pid=$!
    e2e_pids+=("$pid")
}
wl_program_log() { cat "$e2e_dir/logs/pelmar-$e2e_instances"; }

# The program's toplevel windows as sway has them, one JSON object a line.
wl_windows() {
    wl_swaymsg -t get_tree -r 2>/dev/null |
        jq -c --argjson pid "$pid" '.. | objects | select(.pid? == $pid and (.type == "con" or .type == "floating_con"))'
}
wl_window_titled() { wl_windows | jq -c --arg t "$1" 'select(.name == $t)'; }
wl_has_window() { [ -n "$(wl_window_titled "$1")" ]; }
wl_no_window() { [ -z "$(wl_windows)" ]; }
# "X Y W H" of the window titled $1 on the output.
wl_window_rect() { wl_window_titled "$1" | jq -r '"\(.rect.x) \(.rect.y) \(.rect.width) \(.rect.height)"' | head -n 1; }

# A picture of the whole output, or of the rectangle "X Y W H".
wl_screenshot() {
    local out=$1 x y w h
    if (($# == 5)); then
        x=$2 y=$3 w=$4 h=$5
        wl_as_user grim -g "$x,$y ${w}x$h" "$e2e_dir/shots/grim.png" || return 1
    else
        wl_as_user grim "$e2e_dir/shots/grim.png" || return 1
    fi
    mv "$e2e_dir/shots/grim.png" "$out"
}

# The tray item the watcher knows, as "SERVICE PATH".
wl_tray_item() {
    local items item
    items=$(wl_as_user gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
        -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
        RegisteredStatusNotifierItems 2>/dev/null) || return 1
    item=$(grep -o "'[^']*'" <<<"$items" | head -n 1 | tr -d "'")
    [ -n "$item" ] || return 1
    case $item in
        */*) echo "${item%%/*} /${item#*/}" ;;
        *) echo "$item /StatusNotifierItem" ;;
    esac
}
wl_has_tray_item() { wl_tray_item >/dev/null; }

# Calls method $1 of the tray item with the remaining arguments.
wl_item_call() {
    local service path method=$1
    shift
    read -r service path <<<"$(wl_tray_item)" || e2e_fail "no tray item"
    wl_as_user gdbus call --session -d "$service" -o "$path" -m "org.kde.StatusNotifierItem.$method" "$@" \
        >/dev/null || e2e_fail "the tray item did not answer $method"
}

# Writes the first image of the tray item's IconPixmap (ARGB, big-endian) as
# a PPM file; fails when the item has no image.
wl_tray_icon_ppm() {
    local out=$1 service path
    read -r service path <<<"$(wl_tray_item)" || return 1
    wl_as_user gdbus call --session -d "$service" -o "$path" -m org.freedesktop.DBus.Properties.Get \
        org.kde.StatusNotifierItem IconPixmap 2>/dev/null |
        awk -v out="$out" '
            function hex(s,    i, v) {
                s = tolower(s); sub(/^0x/, "", s); v = 0
                for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
                return v
            }
            {
                text = $0
                start = index(text, "[(")
                if (!start) exit 1
                text = substr(text, start + 2)
                stop = index(text, "])")
                if (stop) text = substr(text, 1, stop)
                gsub(/byte/, "", text); gsub(/[][,]/, " ", text)
                n = split(text, v, " ")
                w = v[1] + 0; h = v[2] + 0
                if (w <= 0 || h <= 0 || n < 2 + 4 * w * h) exit 1
                printf "P3\n%d %d\n255\n", w, h > out
                for (i = 0; i < w * h; i++) {
                    b = 3 + 4 * i
                    printf "%d %d %d\n", hex(v[b + 1]), hex(v[b + 2]), hex(v[b + 3]) > out
                }
                done = 1
            }
            END { if (!done) exit 1 }'
}
wl_has_tray_icon() { wl_tray_icon_ppm "$e2e_dir/shots/probe.ppm"; }

# Whether picture $1 is the chart as the icon shows it: the chart's colours
# only, white, black and green among them, the outline reaching the top row
# and the left column.
wl_icon_is_chart() {
    local icon=$1 white black green yellow red width height
    read -r width height <<<"$(e2e_image_size "$icon")"
    read -r white black green yellow red <<<"$(e2e_chart_colours "$icon")"
    ((white + black + green + yellow + red == width * height)) || return 1
    ((white > 0 && black > 0 && green > 0)) || return 1
    (($(e2e_colour_count "$icon" '#000000' "${width}x1+0+0") > 0)) || return 1
    (($(e2e_colour_count "$icon" '#000000' "1x${height}+0+0") > 0))
}

# Types keys into the focused surface through sway's virtual keyboard.
wl_keys() { wl_as_user wtype "$@"; }

# ---------------------------------------------------------------------------
# Sessions

session_wayland_tray_holds_chart() { wl_start_session tray; }
session_wayland_menu_from_tray() { wl_start_session tray; }
session_wayland_without_tray() { wl_start_session bare; }

# ---------------------------------------------------------------------------
# Cases

# The window is not shown: it is minimized into the tray, whose icon is the
# chart, drawn again at every tick.
case_wayland_tray_holds_chart() {
    seed_fast_profile
    local drive="$e2e_dir/work/drive"
    wl_start_program_on_small_drive "$drive"
    e2e_wait_until "$e2e_step_wait" wl_has_tray_icon || e2e_fail "no tray icon: $(wl_program_log)"
    local icon="$e2e_dir/shots/tray.ppm"
    wl_tray_icon_ppm "$icon"
    [ "$(e2e_image_size "$icon")" = "32 32" ] || e2e_fail "the tray icon is $(e2e_image_size "$icon"), not 32 x 32"
    e2e_note "tray icon colours (white black green yellow red): $(e2e_chart_colours "$icon")"
    wl_icon_is_chart "$icon" || e2e_fail "the tray icon is not the chart"
    wl_no_window || e2e_fail "the minimized window is shown: $(wl_windows)"
    # waybar draws it: the bar's picture holds the chart's colours.
    local bar="$e2e_dir/shots/bar.png"
    wl_screenshot "$bar" 0 0 200 36 || e2e_fail "no picture of the bar"
    (($(e2e_colour_count "$bar" '#00FF00') > 50)) || e2e_fail "the bar does not show the chart's green"
    (($(e2e_colour_count "$bar" '#FFFFFF') > 20)) || e2e_fail "the bar does not show the chart's white"
    (($(e2e_colour_count "$bar" '#000000') > 10)) || e2e_fail "the bar does not show the chart's outline"
    # The icon follows the readings: the drive's wedge, full while the drive
    # is empty, shrinks when three quarters of it are filled and grows back
    # when the file goes.
    e2e_wait_until "$e2e_step_wait" wl_drive_wedge_full ||
        e2e_fail "the tray's drive wedge is not full at the start ($(wl_drive_patch_coloured) coloured pixels)"
    wl_as_user sh -c 'head -c 3M /dev/zero >"$1"' sh "/proc/$pid/root$drive/fill" ||
        e2e_fail "the drive could not be filled"
    e2e_wait_until "$e2e_step_wait" wl_drive_wedge_small ||
        e2e_fail "the tray's drive wedge did not shrink ($(wl_drive_patch_coloured) coloured pixels)"
    wl_tray_icon_ppm "$e2e_dir/shots/tray-filled.ppm"
    wl_as_user rm "/proc/$pid/root$drive/fill" || e2e_fail "the fill could not be removed"
    e2e_wait_until "$e2e_step_wait" wl_drive_wedge_full ||
        e2e_fail "the tray's drive wedge did not grow back ($(wl_drive_patch_coloured) coloured pixels)"
    wl_no_window || e2e_fail "the window came out of the tray by itself: $(wl_windows)"
    [ -z "$(wl_program_log)" ] || e2e_fail "the program wrote: $(wl_program_log)"
    process_running "$pid"
}

# Starts the program in a mount namespace of its own in which $1 is a small
# file system (a 4 MB tmpfs) that the case can fill; SYSTEM.INI maps C: to
# it. The mount needs a user namespace mapped to root; a second one inside
# it gives the program back the session user's own uid, which the session
# bus checks.
wl_start_program_on_small_drive() {
    local drive=$1 uid gid program=$PELMAR
    mkdir -p "$drive"
    printf '[drives]\nC=%s\n' "$drive" >"$XDG_CONFIG_HOME/pelmar/SYSTEM.INI"
    if ((${#wl_user[@]})); then
        chown -R nobody:nogroup "$XDG_CONFIG_HOME" "$drive"
        uid=$(id -u nobody) gid=$(id -g nobody)
        # Inside the user namespaces root's folders are another user's: a
        # build in a folder only root may enter (a temporary clone) could
        # not be started from there, so the program starts from a copy.
        program=$e2e_dir/pelmar
        install -o nobody -g nogroup -m 0755 "$PELMAR" "$program"
    else
        uid=$(id -u) gid=$(id -g)
    fi
    e2e_instances=$((e2e_instances + 1))
    "${wl_user[@]}" unshare --user --map-root-user --mount --propagation private sh -c \
        'mount -t tmpfs -o size=4m pelmar-e2e "$1" && exec unshare --user --map-user="$3" --map-group="$4" "$2"' \
        sh "$drive" "$program" "$uid" "$gid" >"$e2e_dir/logs/pelmar-$e2e_instances" 2>&1 &
    pid=$!
    e2e_pids+=("$pid")
}

# Coloured pixels of a patch inside the drive's wedge, the sector from about
# 7 to 8 o'clock with six axes on a square: inside the wedge while the drive
# is empty, outside it when a quarter of the drive is free.
wl_drive_patch_coloured() {
    local icon="$e2e_dir/shots/tray-drive.ppm" c n=0
    wl_tray_icon_ppm "$icon" || { echo 0; return; }
    for c in '#00FF00' '#FFFF00' '#FF0000'; do
        n=$((n + $(e2e_colour_count "$icon" "$c" 5x4+5+20)))
    done
    echo "$n"
}
wl_drive_wedge_full() { (($(wl_drive_patch_coloured) >= 16)); }
wl_drive_wedge_small() { (($(wl_drive_patch_coloured) <= 4)); }

# The tray's context-menu request opens the system menu; Close on it ends
# the program with status 0.
case_wayland_menu_from_tray() {
    seed_fast_profile
    wl_start_program
    e2e_wait_until "$e2e_step_wait" wl_has_tray_icon || e2e_fail "no tray icon: $(wl_program_log)"
    wl_item_call ContextMenu 12 16
    e2e_wait_until "$e2e_step_wait" wl_has_window pelmar || e2e_fail "the menu did not open: $(wl_windows)"
    local x y w h
    read -r x y w h <<<"$(wl_window_rect pelmar)"
    e2e_note "menu at $x,$y, $w x $h"
    ((h > 100 && w > 60 && w < 400)) || e2e_fail "the menu is $w x $h, not a menu's size"
    e2e_wait_until "$e2e_step_wait" wl_menu_drawn "$x" "$y" "$w" "$h" || e2e_fail "the menu is not drawn"
    # C is Close's mnemonic.
    wl_keys c
    e2e_wait_exit "$pid"
    [ "$e2e_exit_status" = 0 ] || e2e_fail "Close ended the program with status $e2e_exit_status"
}

# No tray and no minimizing: the program says so once and shows the window
# restored and small, with the chart in it; the compositor's close ends it
# with status 0.
case_wayland_without_tray() {
    seed_fast_profile
    wl_start_program
    e2e_wait_until "$e2e_step_wait" wl_has_window "Pelmar Graph" || e2e_fail "no window: $(wl_program_log)"
    local x y w h shot="$e2e_dir/shots/window.png"
    read -r x y w h <<<"$(wl_window_rect "Pelmar Graph")"
    [ "$w $h" = "160 120" ] || e2e_fail "the window is $w x $h, not 160 x 120"
    e2e_wait_until "$e2e_step_wait" wl_window_shows_chart "$x" "$y" "$w" "$h" ||
        e2e_fail "the window does not show the chart"
    # More ticks, one line all the same.
    sleep 1
    [ "$(wl_program_log)" = "pelmar: this Wayland desktop has no system tray and does not show minimized windows; the window stays restored" ] ||
        e2e_fail "standard error is not the one line: $(wl_program_log)"
    wl_swaymsg "[pid=$pid] kill" >/dev/null || e2e_fail "sway could not close the window"
    e2e_wait_exit "$pid"
    [ "$e2e_exit_status" = 0 ] || e2e_fail "closing ended the program with status $e2e_exit_status"
}

# Whether the picture of the rectangle is a menu drawn: mostly light, with
# dark text.
wl_menu_drawn() {
    local shot="$e2e_dir/shots/menu.png" light
    wl_screenshot "$shot" "$@" || return 1
    light=$(convert "$shot" -colorspace gray -threshold 50% -format '%[fx:int(mean*100)]' info:)
    ((light >= 60 && light <= 98))
}

wl_window_shows_chart() {
    local shot="$e2e_dir/shots/window.png"
    wl_screenshot "$shot" "$@" && chart_fills "$shot" "$3" "$4"
}

# The machine as if qt6-wayland were not installed: in a mount namespace of
# the program's own, Qt's platform plugin folder is a copy without the
# Wayland plugins. The one line names the package that provides them.
case_missing_platform_plugin() {
    seed_fast_profile
    local folder plugin copy="$e2e_dir/platforms"
    folder=$(dirname "$(dpkg -L qt6-wayland | grep '/platforms/libqwayland-generic.so$')")
    [ -d "$folder" ] || e2e_fail "no Qt platform plugin folder"
    mkdir "$copy"
    for plugin in "$folder"/*.so; do
        case ${plugin##*/} in libqwayland*) ;; *) cp "$plugin" "$copy"/ ;; esac
    done
    e2e_exit_status=0
    timeout "$e2e_step_wait" unshare --map-root-user --mount sh -c \
        "mount --bind '$copy' '$folder' &&
         exec env QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=wayland-0 '$PELMAR'" \
        >"$e2e_dir/stdout" 2>"$e2e_dir/stderr" || e2e_exit_status=$?
    expect_one_line_and_failure "no Wayland plugin"
    grep -qx 'pelmar: the Qt platform plugin "wayland" is not installed; the Debian package qt6-wayland provides it' \
        "$e2e_dir/stderr" || e2e_fail "the line does not name the package: $(cat "$e2e_dir/stderr")"
}

session_wayland_tray_comes_and_goes() { wl_start_session bare; }
session_wayland_restore_from_tray() { wl_start_session tray; }

# A tray that comes after the program takes in the window that stood in for
# the icon; when the tray goes, the window comes back, restored and small.
case_wayland_tray_comes_and_goes() {
    seed_fast_profile
    wl_start_program
    e2e_wait_until "$e2e_step_wait" wl_has_window "Pelmar Graph" || e2e_fail "no window: $(wl_program_log)"
    wl_start_waybar
    e2e_wait_until "$e2e_step_wait" wl_has_tray_icon || e2e_fail "the tray that came got no icon"
    e2e_wait_until "$e2e_step_wait" wl_no_window || e2e_fail "the window did not go into the tray: $(wl_windows)"
    wl_tray_icon_ppm "$e2e_dir/shots/tray.ppm"
    wl_icon_is_chart "$e2e_dir/shots/tray.ppm" || e2e_fail "the tray icon is not the chart"
    e2e_end_process "$wl_waybar_pid"
    e2e_wait_until "$e2e_step_wait" wl_has_window "Pelmar Graph" ||
        e2e_fail "the window did not come back when the tray went"
    local x y w h
    read -r x y w h <<<"$(wl_window_rect "Pelmar Graph")"
    [ "$w $h" = "160 120" ] || e2e_fail "the window came back at $w x $h, not 160 x 120"
    e2e_wait_until "$e2e_step_wait" wl_window_shows_chart "$x" "$y" "$w" "$h" ||
        e2e_fail "the window that came back does not show the chart"
    [ "$(wl_program_log)" = "pelmar: this Wayland desktop has no system tray and does not show minimized windows; the window stays restored" ] ||
        e2e_fail "standard error is not the one line: $(wl_program_log)"
    process_running "$pid"
}

# Activate on the tray icon of the minimized window restores it, with the
# chart over its client area; Minimize on its menu puts it back in the tray.
case_wayland_restore_from_tray() {
    seed_fast_profile
    wl_start_program
    e2e_wait_until "$e2e_step_wait" wl_has_tray_icon || e2e_fail "no tray icon: $(wl_program_log)"
    wl_item_call Activate 12 16
    e2e_wait_until "$e2e_step_wait" wl_has_window "Pelmar Graph" || e2e_fail "activate did not restore the window"
    local x y w h
    read -r x y w h <<<"$(wl_window_rect "Pelmar Graph")"
    e2e_note "restored at $x,$y, $w x $h"
    e2e_wait_until "$e2e_step_wait" wl_window_shows_chart "$x" "$y" "$w" "$h" ||
        e2e_fail "the restored window does not show the chart"
    wl_item_call ContextMenu 12 16
    e2e_wait_until "$e2e_step_wait" wl_has_window pelmar || e2e_fail "the menu did not open: $(wl_windows)"
    read -r x y w h <<<"$(wl_window_rect pelmar)"
    e2e_wait_until "$e2e_step_wait" wl_menu_drawn "$x" "$y" "$w" "$h" || e2e_fail "the menu is not drawn"
    # N is Minimize's mnemonic.
    wl_keys n
    e2e_wait_until "$e2e_step_wait" wl_no_window || e2e_fail "Minimize left a window: $(wl_windows)"
    wl_has_tray_icon || e2e_fail "the minimized window has no tray icon"
    [ -z "$(wl_program_log)" ] || e2e_fail "the program wrote: $(wl_program_log)"
    process_running "$pid"
}
