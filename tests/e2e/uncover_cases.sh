# End-to-end cases of the restored window being uncovered: another window
# that covered part of the chart goes away. Sourced by run.sh.

# The working folder's change time, which every tick moves (the probe file
# is made and removed there).
tick_stamp() { stat -c %z "$e2e_dir/work"; }

# Pixels that differ between pictures $1 and $2 outside the rectangle from
# X0,Y0 to X1,Y1 (inclusive).
differing_outside() {
    convert "$1" "$2" -alpha off -compose difference -composite -threshold 0 \
        -fill black -draw "rectangle $3,$4,$5,$6" -format '%[fx:round(mean*w*h)]' info:
}

xlogo_window() { xdotool search --all --onlyvisible --name '^xlogo$' 2>/dev/null | head -n 1; }

# One try: a picture of the chart, xlogo mapped over part of it and closed
# again, a second picture. Returns 2 when a tick came between the pictures
# (the chart may have changed by itself, so the try tells nothing).
uncover_once() {
    local before=$e2e_dir/shots/before.png after=$e2e_dir/shots/after.png
    local x y logo logo_pid stamp left top right bottom
    e2e_wait_until "$e2e_step_wait" window_shows_chart 400 300 ||
        e2e_fail "the restored window does not show the chart"
    stamp=$(tick_stamp)
    window_picture "$win" "$before"
    read -r x y <<<"$(window_position "$win")"
    xlogo -geometry "160x120+$((x + 100))+$((y + 80))" >"$e2e_dir/logs/xlogo" 2>&1 &
    logo_pid=$!
    e2e_pids+=("$logo_pid")
    e2e_wait_until "$e2e_step_wait" xlogo_window >/dev/null || e2e_fail "xlogo did not map"
    logo=$(xlogo_window)
    # Where the window manager put it, and so what it covers of the chart
    # (its frame too: a title bar above, a border around).
    read -r left top <<<"$(window_position "$logo")"
    left=$((left - x))
    top=$((top - y))
    right=$((left + 159))
    bottom=$((top + 119))
    ((left > 20 && top > 40 && right < 380 && bottom < 280)) ||
        e2e_fail "xlogo stands at $left,$top of the chart, not over its middle"
    sleep 0.3
    e2e_end_process "$logo_pid"
    # The program handles the uncovering and the X server shows it.
    sleep 1
    window_picture "$win" "$after"
    [ "$(tick_stamp)" = "$stamp" ] || return 2
    local changed
    changed=$(differing_outside "$before" "$after" $((left - 12)) $((top - 40)) \
        $((right + 12)) $((bottom + 12)))
    ((changed == 0)) ||
        e2e_fail "$changed pixels outside the uncovered part changed (pictures in $e2e_dir/shots)"
    # The uncovered part itself is the window's to paint: it is erased.
    (($(coloured_in "$after" 150 110 $((left + 5)) $((top + 5))) == 0)) ||
        e2e_fail "the uncovered part was not erased"
}

case_uncovering_erases_only_the_uncovered_part() {
    command -v xlogo >/dev/null || { echo "SKIP: xlogo (x11-apps) is not installed"; exit 77; }
    # A tick every 5 s: the chart stays still between the two pictures.
    e2e_write_win_ini <<'EOF'
[PelmarGraph]
SampleRate=5000
HardDrives=1
EOF
    start_program
    restore_window
    xdotool windowsize --sync "$win" 400 300
    e2e_wait_until "$e2e_step_wait" window_size_is 400 300 || e2e_fail "the window was not sized"
    local try status
    for try in 1 2 3; do
        status=0
        uncover_once || status=$?
        ((status == 2)) || break
        e2e_note "a tick came between the pictures; again"
    done
    ((status == 0)) || e2e_fail "a tick came between the pictures at every try"
    process_running "$pid"
}

# How many segments of shared window pixels the program has mapped.
shared_segments() { grep -c 'pelmar-window' "/proc/$pid/maps" || true; }

# The restored chart shown with its pixels shared with the X server: two
# sets of them, no more, for as long as it runs at one size.
case_restored_chart_from_shared_pixels() {
    seed_fast_profile
    start_program
    restore_window
    xdotool windowsize --sync "$win" 400 300
    e2e_wait_until "$e2e_step_wait" window_shows_chart 400 300 ||
        e2e_fail "the restored window does not show the chart"
    sleep 1
    [ "$(shared_segments)" -eq 2 ] || e2e_fail "$(shared_segments) shared segments, not 2"
    # A new size: new sets in place of the old ones, and the chart over all of it.
    xdotool windowsize --sync "$win" 300 340
    e2e_wait_until "$e2e_step_wait" window_shows_chart 300 340 ||
        e2e_fail "the resized window does not show the chart"
    [ "$(shared_segments)" -eq 2 ] || e2e_fail "$(shared_segments) shared segments after the resize"
    process_running "$pid"
}

# Without MIT-SHM (as on a remote display) the window is shown through Qt
# as before: the chart, the uncovering, no shared segment.
session_restored_chart_without_shared_memory() {
    E2E_XVFB_OPTIONS="-extension MIT-SHM" e2e_start_session
}
case_restored_chart_without_shared_memory() {
    command -v xlogo >/dev/null || { echo "SKIP: xlogo (x11-apps) is not installed"; exit 77; }
    xdpyinfo -queryExtensions 2>/dev/null | grep -q MIT-SHM && e2e_fail "MIT-SHM is still there"
    case_uncovering_erases_only_the_uncovered_part
    [ "$(shared_segments)" -eq 0 ] || e2e_fail "$(shared_segments) shared segments without MIT-SHM"
}

# Over TCP, as a remote display is reached, the server cannot map our memory:
# the window is shown through Qt, with no shared segment.
session_restored_chart_over_tcp() {
    E2E_XVFB_OPTIONS="-listen tcp" e2e_start_session
    export DISPLAY="127.0.0.1$DISPLAY"
}
case_restored_chart_over_tcp() {
    xdpyinfo >/dev/null 2>&1 || { echo "SKIP: the X server takes no TCP connection here"; exit 77; }
    seed_fast_profile
    start_program
    restore_window
    xdotool windowsize --sync "$win" 400 300
    e2e_wait_until "$e2e_step_wait" window_shows_chart 400 300 ||
        e2e_fail "the restored window does not show the chart over TCP"
    [ "$(shared_segments)" -eq 0 ] || e2e_fail "$(shared_segments) shared segments over TCP"
    process_running "$pid"
}
