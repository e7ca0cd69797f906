# The end-to-end cases of the readings as text: the tip over the restored
# window and the tray item's tip. Sourced by run.sh after cases.sh, whose
# shared steps they use.

# The program's tooltip window, once one is mapped: its X id.
tip_window() {
    local id
    for id in $(xdotool search --all --onlyvisible --pid "$pid" --name '.*' 2>/dev/null); do
        if xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_TOOLTIP; then
            echo "$id"
            return 0
        fi
    done
    return 1
}
has_tip() { [ -n "$(tip_window)" ]; }

# Moves the pointer to X, Y of the window and takes a picture of the tip that
# shows up as $1.png; its size goes in tip_size ("W H").
tip_picture_at() {
    local name=$1 x=$2 y=$3 tip
    # A step beside the point first: a move that lands where the pointer
    # already is reports nothing.
    xdotool mousemove --window "$win" $((x + 2)) $((y + 2))
    sleep 0.2
    xdotool mousemove --window "$win" "$x" "$y"
    e2e_wait_until "$e2e_step_wait" has_tip || e2e_fail "no tip at $x, $y"
    sleep 0.3
    tip=$(tip_window)
    e2e_screenshot "$tip" "$e2e_dir/shots/$name.png" || e2e_fail "no picture of the tip at $x, $y"
    tip_size=$(e2e_image_size "$e2e_dir/shots/$name.png")
    e2e_note "tip at $x, $y: $tip_size"
}

case_restored_window_tips() {
    seed_fast_profile
    start_program
    restore_window
    e2e_wait_until "$e2e_step_wait" window_size_is 400 300 ||
        e2e_fail "the restored window is $(e2e_window_size "$win"), not 400 x 300"
    e2e_wait_until "$e2e_step_wait" window_shows_chart 400 300 ||
        e2e_fail "the restored window does not show the chart"
    # Six axes on 400 x 300: three o'clock is the largest block's sector,
    # twelve the timer's, nine the tasks'; the corner is outside the outline.
    local sizes=()
    tip_picture_at block 330 150
    sizes+=("$tip_size")
    tip_picture_at timer 200 40
    sizes+=("$tip_size")
    tip_picture_at tasks 70 150
    sizes+=("$tip_size")
    tip_picture_at whole 4 4
    local one=${sizes[0]#* } whole=${tip_size#* } a b
    for a in block timer tasks; do
        for b in block timer tasks; do
            [ "$a" \< "$b" ] || continue
            compare -metric AE "$e2e_dir/shots/$a.png" "$e2e_dir/shots/$b.png" null: 2>/dev/null &&
                e2e_fail "the tips of $a and $b are the same picture"
        done
    done
    for a in "${sizes[@]}"; do
        [ "${a#* }" = "$one" ] || e2e_fail "a sector's tip is not one line high: $a"
    done
    # Seven lines of text in the height of a one-line tip and a little more
    # than four.
    ((whole > 4 * one)) || e2e_fail "outside the outline the tip is $whole high: not all seven lines"
    process_running "$pid"
}

# A session bus of the case's own, with a StatusNotifierWatcher of the tests
# on it (tests/e2e/sni_watcher, built beside the program); the watcher's
# output, the items that registered, is in logs/watcher.
start_tray_bus() {
    local watcher=${E2E_SNI_WATCHER:-$(dirname "$PELMAR")/tests/e2e/sni_watcher}
    [ -x "$watcher" ] || e2e_fail "no StatusNotifierWatcher at $watcher"
    local fifo="$e2e_dir/bus-address" address=""
    mkfifo "$fifo"
    dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$fifo" \
        >"$e2e_dir/logs/dbus" 2>&1 &
    e2e_pids+=($!)
    read -r -t 20 address <"$fifo" || true
    rm -f "$fifo"
    [ -n "$address" ] || e2e_fail "the session bus did not start"
    export DBUS_SESSION_BUS_ADDRESS=$address
    "$watcher" >"$e2e_dir/logs/watcher" 2>&1 &
    e2e_pids+=($!)
    e2e_wait_until "$e2e_step_wait" watcher_on_bus || e2e_fail "the watcher is not on the bus"
}
watcher_on_bus() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.kde.StatusNotifierWatcher 2>/dev/null |
        grep -q true
}
item_registered() { [ -s "$e2e_dir/logs/watcher" ]; }

# The tray item's ToolTip property, its title and text as one, with its line
# breaks as \n.
tray_tip() {
    local service path
    read -r service path <"$e2e_dir/logs/watcher"
    gdbus call --session --dest "$service" --object-path "$path" \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem ToolTip \
        2>/dev/null | sed -n "s/^(<('', @a(iiay) \[\], '\([^']*\)', '\([^']*\)')>,)\$/'\1\\\\n\2'/p"
}
tray_tip_says() { tray_tip | grep -q -- "$1"; }

# Starts the program in a mount namespace of its own, in which $1 is a small
# file system (a 4 MB tmpfs) that the case can fill; SYSTEM.INI maps C: to
# it, or each of the letters given after it. Without root, a user namespace
# makes the mount possible.
start_program_on_small_drive() {
    local drive=$1 letter
    shift
    mkdir -p "$drive"
    {
        echo '[drives]'
        for letter in "${@:-C}"; do
            echo "$letter=$drive"
        done
    } >"$XDG_CONFIG_HOME/pelmar/SYSTEM.INI"
    local as_root=(--mount)
    [ "$(id -u)" -eq 0 ] || as_root=(--user --map-root-user --mount)
    e2e_instances=$((e2e_instances + 1))
    unshare "${as_root[@]}" --propagation private \
        sh -c 'mount -t tmpfs -o size=4m pelmar-e2e "$1" && exec "$2"' sh "$drive" "$PELMAR" \
        >"$e2e_dir/logs/pelmar-$e2e_instances" 2>&1 &
    pid=$!
    e2e_pids+=("$pid")
    win=$(e2e_main_window "$pid")
}

case_tray_tip_follows_a_drive() {
    seed_fast_profile
    start_tray_bus
    local drive="$e2e_dir/work/drive"
    start_program_on_small_drive "$drive"
    e2e_wait_until "$e2e_step_wait" item_registered || e2e_fail "no tray item registered"
    # C: is named by the directory it stands for.
    e2e_wait_until "$e2e_step_wait" tray_tip_says "C: ($drive) 100% free" ||
        e2e_fail "the tray tip does not show the empty drive: $(tray_tip)"
    local before lines
    before=$(tray_tip)
    e2e_note "tray tip: $before"
    # The title and one line per axis: six axes.
    lines=$(printf '%s' "$before" | grep -o '\\n' | wc -l)
    ((lines == 6)) || e2e_fail "the tip has $((lines + 1)) lines, not seven"
    for line in 'Free memory: ' 'Largest block: ' 'Timer: ' 'Disk probe: ' 'Tasks: '; do
        tray_tip_says "\\\\n$line" || e2e_fail "no line \"$line\" in the tip"
    done
    # Three quarters of the drive filled, as the program sees it.
    head -c 3M /dev/zero >"/proc/$pid/root$drive/fill" 2>/dev/null || true
    e2e_wait_until "$e2e_step_wait" tray_tip_says "C: ($drive) 2[0-9]% free, low" ||
        e2e_fail "the tray tip did not follow the drive: $(tray_tip)"
    e2e_note "tray tip: $(tray_tip)"
    [ "$(xprop -id "$win" WM_NAME | sed 's/.*= //')" = '"Pelmar Graph"' ] ||
        e2e_fail "the window's title changed: $(xprop -id "$win" WM_NAME)"
    process_running "$pid"
}
