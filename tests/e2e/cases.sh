# The end-to-end cases. Each runs in a session of its own (run.sh starts it):
# a virtual X server, openbox, a private WIN.INI and working folder, and the
# real program in $PELMAR.

# ---------------------------------------------------------------------------
# Shared steps

# A profile that makes the program tick every 100 ms with one drive axis, so
# the chart has its six axes and changes show quickly.
seed_fast_profile() {
    e2e_write_win_ini <<'EOF'
[PelmarGraph]
SampleRate=100
HardDrives=1
EOF
}

# Starts the program and puts its pid in pid and its main window in win.
start_program() {
    e2e_start_pelmar
    pid=$e2e_last_pid
    win=$(e2e_main_window "$pid")
}

has_wm_state() { [ -n "$(e2e_wm_state "$1")" ]; }
has_icon() { e2e_icon_ppm "$1" "$e2e_dir/shots/probe.ppm"; }
process_running() { e2e_running "$1" || e2e_fail "the program (pid $1) ended unexpectedly"; }

# Restores the minimized window through the window manager and waits until it
# is a normal window again.
restore_window() {
    e2e_activate "$win"
    e2e_wait_until "$e2e_step_wait" e2e_is_normal "$win" ||
        e2e_fail "window not restored: $(e2e_wm_state "$win") $(e2e_net_wm_state "$win")"
}

# The pointer away from every window, so no menu item is highlighted by it.
pointer_away() { xdotool mousemove 1020 760; }

one_popup_menu() { [ "$(e2e_popup_menus "$pid" | wc -l)" -eq 1 ]; }
no_popup_menu() { [ -z "$(e2e_popup_menus "$pid")" ]; }

wait_popup_menu() {
    e2e_wait_until "$e2e_step_wait" one_popup_menu || e2e_fail "the system menu did not open"
    menu=$(e2e_popup_menus "$pid")
}

wait_no_popup_menu() {
    e2e_wait_until "$e2e_step_wait" no_popup_menu || e2e_fail "the system menu did not close"
}

# Opens the system menu with Alt+Space in the focused main window.
open_menu_by_keyboard() {
    pointer_away
    e2e_activate "$win"
    e2e_keys alt+space
    wait_popup_menu
}

# Chooses a system-menu item by keys pressed in the open menu.
choose_in_menu() {
    open_menu_by_keyboard
    e2e_keys "$@"
    wait_no_popup_menu
}

# Walks the open menu with the Down key and checks that exactly $1 items can
# be chosen, each below the one before, and that one more Down wraps to the
# first. The highlighted item is found as the rows that differ from the
# menu's picture with nothing highlighted.
expect_choosable_items() {
    local expected=$1 base="$e2e_dir/shots/menu.png" shot rows first="" previous=-1 i
    e2e_screenshot "$menu" "$base" || e2e_fail "no picture of the menu"
    for ((i = 1; i <= expected + 1; i++)); do
        e2e_keys Down
        shot="$e2e_dir/shots/menu-$i.png"
        rows=""
        for _ in 1 2 3 4 5 6 7 8 9 10; do
            e2e_screenshot "$menu" "$shot" && rows=$(e2e_changed_rows "$base" "$shot")
            [ -n "$rows" ] && [ "${rows%% *}" != "$previous" ] && break
            sleep 0.1
        done
        [ -n "$rows" ] || e2e_fail "Down number $i highlighted nothing"
        if ((i == 1)); then
            first=${rows%% *}
        elif ((i <= expected)); then
            ((${rows%% *} > previous)) || e2e_fail "item $i (rows $rows) is not below item $((i - 1))"
        else
            [ "${rows%% *}" = "$first" ] ||
                e2e_fail "after $expected items Down went to rows $rows, not back to the first item"
        fi
        previous=${rows%% *}
    done
}

# A picture of the window; also fails when none can be taken.
window_picture() { e2e_screenshot "$1" "$2" || e2e_fail "no picture of window $1"; }

# Pixels of picture $1 that are not white within the W x H patch at X, Y.
coloured_in() {
    local file=$1 width=$2 height=$3 x=$4 y=$5
    echo $((width * height - $(e2e_colour_count "$file" '#FFFFFF' "${width}x${height}+${x}+${y}")))
}

# Whether picture $1 shows the chart drawn over the whole of a W x H client
# area: the picture has that size, holds nothing but the chart's colours, a
# fair share of it green, and the chart reaches every edge.
chart_fills() {
    local file=$1 width=$2 height=$3 white black green yellow red
    [ "$(e2e_image_size "$file")" = "$width $height" ] || return 1
    read -r white black green yellow red <<<"$(e2e_chart_colours "$file")"
    ((white + black + green + yellow + red == width * height)) || return 1
    ((black > 0 && green * 20 > width * height)) || return 1
    (($(coloured_in "$file" 2 "$height" 0 0) > 0)) || return 1
    (($(coloured_in "$file" 2 "$height" $((width - 2)) 0) > 0)) || return 1
    (($(coloured_in "$file" "$width" 2 0 0) > 0)) || return 1
    (($(coloured_in "$file" "$width" 2 0 $((height - 2))) > 0)) || return 1
}

window_shows_chart() {
    e2e_screenshot "$win" "$e2e_dir/shots/window.png" && chart_fills "$e2e_dir/shots/window.png" "$@"
}

window_size_is() { [ "$(e2e_window_size "$win")" = "$1 $2" ]; }
window_position() { xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}'; }
window_moved_from() { [ "$(window_position "$win")" != "$1" ]; }
window_smaller_than() {
    local w h
    read -r w h <<<"$(e2e_window_size "$win")"
    ((w < $1 && h < $2))
}
# Moves the pointer a little up and left (it rests in the screen's far corner,
# see pointer_away), then tells whether the condition holds.
nudge_until() {
    xdotool mousemove_relative --sync -- -4 -3
    "$@"
}
not_maximized() { ! e2e_net_wm_state "$win" | grep -q MAXIMIZED; }
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
dialog_gone() { [ -z "$(e2e_visible_windows "$pid" "$1")" ]; }

# ---------------------------------------------------------------------------
# Start-up and the live icon

case_starts_minimized() {
    seed_fast_profile
    start_program
    # The first state the window manager gives the window is the minimized one.
    e2e_wait_until "$e2e_step_wait" has_wm_state "$win" || e2e_fail "the window manager never managed the window"
    e2e_is_iconic "$win" || e2e_fail "window not minimized: $(e2e_wm_state "$win") $(e2e_net_wm_state "$win")"
    xwininfo -id "$win" | grep -q 'Map State: IsUnMapped' || e2e_fail "the minimized window is mapped"
    [ "$(xprop -id "$win" WM_NAME)" = 'WM_NAME(STRING) = "Pelmar Graph"' ] || e2e_fail "title: $(xprop -id "$win" WM_NAME)"
    # Still minimized once it has ticked and painted its icon.
    e2e_wait_until "$e2e_step_wait" has_icon "$win" || e2e_fail "no window icon"
    e2e_is_iconic "$win" || e2e_fail "the window left the minimized state by itself"
    process_running "$pid"
}

# The window's icon, once it was drawn: until the first tick the icon is the
# white of a freshly erased client area.
icon_drawn() {
    e2e_icon_ppm "$win" "$1" || return 1
    (($(e2e_colour_count "$1" '#000000') > 0))
}

case_icon_holds_chart() {
    seed_fast_profile
    start_program
    e2e_wait_until "$e2e_step_wait" has_icon "$win" || e2e_fail "no window icon"
    local icon="$e2e_dir/shots/icon.ppm" white black green yellow red
    e2e_wait_until "$e2e_step_wait" icon_drawn "$icon" || e2e_fail "the icon was never drawn"
    [ "$(e2e_image_size "$icon")" = "32 32" ] || e2e_fail "the icon is $(e2e_image_size "$icon"), not 32 x 32"
    read -r white black green yellow red <<<"$(e2e_chart_colours "$icon")"
    e2e_note "icon colours: white $white black $black green $green yellow $yellow red $red"
    ((white + black + green + yellow + red == 1024)) || e2e_fail "the icon holds colours other than the chart's"
    ((white > 0 && black > 0 && green > 0)) || e2e_fail "the icon lacks the white, black or green of the chart"
    # The outline ellipse spans the whole icon: it touches the top row and
    # the left column.
    (($(e2e_colour_count "$icon" '#000000' 32x1+0+0) > 0)) || e2e_fail "the outline does not reach the top row"
    (($(e2e_colour_count "$icon" '#000000' 1x32+0+0) > 0)) || e2e_fail "the outline does not reach the left column"
}

# Pixels of the task-headroom wedge, left of the centre: with six axes on a
# square the task axis fills the sector from about 10 o'clock to 8:35, so this
# patch is inside the wedge when the headroom is full and outside it when the
# headroom is a fifth of that.
task_patch_coloured() {
    local icon="$e2e_dir/shots/tasks.ppm" c n=0
    e2e_icon_ppm "$win" "$icon" || { echo 0; return; }
    for c in '#00FF00' '#FFFF00' '#FF0000'; do
        n=$((n + $(e2e_colour_count "$icon" "$c" 9x4+3+13)))
    done
    echo "$n"
}
task_wedge_full() { (($(task_patch_coloured) >= 24)); }
task_wedge_small() { (($(task_patch_coloured) <= 8)); }

running_tasks() {
    local entries=(/proc/[0-9]*)
    echo "${#entries[@]}"
}

case_icon_follows_readings() {
    # The reference is a hundred tasks above what runs now: full headroom,
    # a task wedge as long as the outline's radius.
    local tasks sleeper sleepers=()
    tasks=$(running_tasks)
    e2e_write_win_ini <<EOF
[PelmarGraph]
SampleRate=100
HardDrives=1
MaxTasks=$((tasks + 100))
EOF
    start_program
    e2e_wait_until "$e2e_step_wait" task_wedge_full ||
        e2e_fail "the task wedge is not full at the start ($(task_patch_coloured) coloured pixels)"
    e2e_note "task patch at the start: $(task_patch_coloured) of 36 pixels coloured"
    local before="$e2e_dir/shots/icon-before.ppm"
    e2e_icon_ppm "$win" "$before"
    # Eighty more tasks leave a fifth of the headroom.
    for _ in $(seq 80); do
        sleep 600 &
        sleepers+=($!)
        e2e_pids+=($!)
    done
    e2e_wait_until "$e2e_step_wait" task_wedge_small ||
        e2e_fail "the task wedge did not shrink ($(task_patch_coloured) coloured pixels)"
    e2e_note "task patch with 80 more tasks: $(task_patch_coloured) of 36 pixels coloured"
    e2e_icon_ppm "$win" "$e2e_dir/shots/icon-after.ppm"
    cmp -s "$before" "$e2e_dir/shots/icon-after.ppm" && e2e_fail "the icon did not change"
    for sleeper in "${sleepers[@]}"; do
        e2e_end_process "$sleeper"
    done
    e2e_wait_until "$e2e_step_wait" task_wedge_full ||
        e2e_fail "the task wedge did not grow back ($(task_patch_coloured) coloured pixels)"
    e2e_is_iconic "$win" || e2e_fail "the window left the minimized state"
}

case_restored_window_shows_chart() {
    seed_fast_profile
    start_program
    restore_window
    local size
    read -r -a size <<<"$(e2e_window_size "$win")"
    e2e_wait_until "$e2e_step_wait" window_shows_chart "${size[0]}" "${size[1]}" ||
        e2e_fail "the restored ${size[0]} x ${size[1]} window does not show the chart"
    # A new, not square, size: the chart is drawn again over all of it.
    xdotool windowsize --sync "$win" 240 170
    e2e_wait_until "$e2e_step_wait" window_size_is 240 170 ||
        e2e_fail "the window was not resized: $(e2e_window_size "$win")"
    e2e_wait_until "$e2e_step_wait" window_shows_chart 240 170 ||
        e2e_fail "the resized window does not show the chart over its client area"
    process_running "$pid"
}

# Runs the program without a usable display, bounded in time: its standard
# error in $e2e_dir/stderr, its status in e2e_exit_status.
run_without_display() {
    e2e_exit_status=0
    timeout "$e2e_step_wait" "$@" "$PELMAR" >"$e2e_dir/stdout" 2>"$e2e_dir/stderr" ||
        e2e_exit_status=$?
}

expect_one_line_and_failure() {
    local what=$1
    ((e2e_exit_status != 0 && e2e_exit_status != 124)) ||
        e2e_fail "$what: exit status $e2e_exit_status, not a failure of its own"
    if [ "$(wc -l <"$e2e_dir/stderr")" -ne 1 ] || ! grep -q '^pelmar: ' "$e2e_dir/stderr"; then
        e2e_fail "$what: standard error is not one line of the program's: $(cat "$e2e_dir/stderr")"
    fi
    [ ! -s "$e2e_dir/stdout" ] || e2e_fail "$what: the program wrote to standard output"
    no_files_left
}

case_no_display() {
    seed_fast_profile
    run_without_display env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM
    expect_one_line_and_failure "no DISPLAY"
    # A display number no server answers on.
    local number=200
    while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do
        number=$((number + 1))
    done
    run_without_display env DISPLAY=":$number" QT_QPA_PLATFORM=xcb
    expect_one_line_and_failure "display :$number"
}

# ---------------------------------------------------------------------------
# The system menu

case_system_menu_by_alt_space() {
    seed_fast_profile
    start_program
    restore_window
    open_menu_by_keyboard
    # Restored: Restore is greyed; Move, Size, Minimize, Maximize, Close,
    # About Pelmar, Setup... and Alert When Red can be chosen.
    expect_choosable_items 8
    e2e_keys Escape
    wait_no_popup_menu
    e2e_is_normal "$win" || e2e_fail "Escape changed the window"
    process_running "$pid"
}

case_system_menu_by_right_click() {
    seed_fast_profile
    start_program
    restore_window
    local width height
    read -r width height <<<"$(e2e_window_size "$win")"
    e2e_wait_until "$e2e_step_wait" window_shows_chart "$width" "$height" ||
        e2e_fail "the restored window does not show the chart"
    xdotool mousemove --window "$win" 100 80 click 3
    wait_popup_menu
    # The menu opens where the click was.
    local wx wy mx my
    read -r wx wy <<<"$(window_position "$win")"
    read -r mx my <<<"$(window_position "$menu")"
    ((mx >= wx + 90 && mx <= wx + 110 && my >= wy + 70 && my <= wy + 90)) ||
        e2e_fail "the menu opened at $mx,$my, not at the click ($((wx + 100)),$((wy + 80)))"
    pointer_away
    expect_choosable_items 8
    # Above the last item, Alert When Red, is the program's own "Setup...".
    e2e_keys Up Up Return
    wait_no_popup_menu
    [ -n "$(e2e_window_of "$pid" "Pelmar Setup")" ] || e2e_fail "Setup... from the right-click menu opened no dialog"
    e2e_keys Escape
    e2e_wait_until "$e2e_step_wait" dialog_gone "Pelmar Setup" ||
        e2e_fail "the Setup dialog did not close on Escape"
}

case_system_menu_commands() {
    seed_fast_profile
    start_program
    restore_window
    # A greyed item's mnemonic does nothing.
    open_menu_by_keyboard
    e2e_keys r
    sleep 0.5
    one_popup_menu || e2e_fail "the greyed Restore closed the menu"
    e2e_keys Escape
    wait_no_popup_menu
    e2e_is_normal "$win" || e2e_fail "the greyed Restore changed the window"

    choose_in_menu n # Minimize
    e2e_wait_until "$e2e_step_wait" e2e_is_iconic "$win" || e2e_fail "Minimize did not minimize"
    restore_window

    choose_in_menu Down Down Down Down Return # Maximize, the fourth item that can be chosen
    e2e_wait_until "$e2e_step_wait" e2e_is_maximized "$win" || e2e_fail "Maximize did not maximize"
    # Maximized: Restore, Minimize, Close, About Pelmar, Setup... and Alert
    # When Red remain.
    open_menu_by_keyboard
    expect_choosable_items 6
    e2e_keys Escape
    wait_no_popup_menu
    choose_in_menu r Return # Restore: R is Alert When Red's too, so R goes to Restore first
    e2e_wait_until "$e2e_step_wait" not_maximized ||
        e2e_fail "Restore did not restore the maximized window"

    # Move and Size follow the pointer until the click. The window manager
    # takes the pointer a moment after the choice, so the pointer is nudged
    # until the window follows.
    local before width height
    before=$(window_position "$win")
    choose_in_menu m
    e2e_wait_until "$e2e_step_wait" nudge_until window_moved_from "$before" ||
        e2e_fail "Move did not move the window (still at $before)"
    xdotool click 1
    read -r width height <<<"$(e2e_window_size "$win")"
    choose_in_menu s
    e2e_wait_until "$e2e_step_wait" nudge_until window_smaller_than "$width" "$height" ||
        e2e_fail "Size did not size the window ($(e2e_window_size "$win"))"
    xdotool click 1
    read -r width height <<<"$(e2e_window_size "$win")"
    e2e_wait_until "$e2e_step_wait" window_shows_chart "$width" "$height" ||
        e2e_fail "the sized window ($width x $height) does not show the chart"
    process_running "$pid"
}

# ---------------------------------------------------------------------------
# Closing, and two instances

no_files_left() {
    local left
    left=$(ls -A "$e2e_dir/work")
    [ -z "$left" ] || e2e_fail "the program left files in its working folder: $left"
}

case_close_by_menu() {
    seed_fast_profile
    start_program
    e2e_wait_until "$e2e_step_wait" has_icon "$win" || e2e_fail "no window icon"
    restore_window
    choose_in_menu Up Up Up Up Return # Close, above the three items of the program
    e2e_wait_exit "$pid"
    [ "$e2e_exit_status" = 0 ] || e2e_fail "the program exited with status $e2e_exit_status"
    no_files_left
}

case_close_by_window_manager() {
    seed_fast_profile
    start_program
    e2e_wait_until "$e2e_step_wait" has_icon "$win" || e2e_fail "no window icon"
    restore_window
    e2e_keys alt+F4 # openbox closes the window: WM_DELETE_WINDOW
    e2e_wait_exit "$pid"
    [ "$e2e_exit_status" = 0 ] || e2e_fail "the program exited with status $e2e_exit_status"
    no_files_left
}

case_two_instances() {
    seed_fast_profile
    start_program
    local first_pid=$pid first_win=$win
    start_program
    local second_pid=$pid second_win=$win
    [ "$first_win" != "$second_win" ] || e2e_fail "both instances report the same window"
    local w
    for w in "$first_win" "$second_win"; do
        e2e_wait_until "$e2e_step_wait" has_icon "$w" || e2e_fail "window $w has no icon"
        e2e_is_iconic "$w" || e2e_fail "window $w is not minimized"
    done
    # Each keeps its own window: closing the first leaves the second running.
    win=$first_win
    restore_window
    e2e_keys alt+F4
    e2e_wait_exit "$first_pid"
    [ "$e2e_exit_status" = 0 ] || e2e_fail "the first instance exited with status $e2e_exit_status"
    process_running "$second_pid"
    e2e_is_iconic "$second_win" || e2e_fail "the second window changed when the first closed"
    # The second still ticks: restored and sized anew, it draws the chart
    # at the new size.
    win=$second_win
    pid=$second_pid
    restore_window
    xdotool windowsize --sync "$win" 210 190
    e2e_wait_until "$e2e_step_wait" window_shows_chart 210 190 ||
        e2e_fail "the second instance does not draw its chart after the first closed"
    e2e_keys alt+F4
    e2e_wait_exit "$second_pid"
    [ "$e2e_exit_status" = 0 ] || e2e_fail "the second instance exited with status $e2e_exit_status"
}

# ---------------------------------------------------------------------------
# The Setup dialog and the About box

# Opens "Setup..." (above the last item of the system menu, Alert When Red)
# by keyboard and waits for the dialog to have the focus.
open_setup() {
    choose_in_menu Up Up Return
    dialog=$(e2e_window_of "$pid" "Pelmar Setup")
    [ -n "$dialog" ] || e2e_fail "no \"Pelmar Setup\" dialog"
    e2e_wait_until "$e2e_step_wait" has_focus "$dialog" ||
        e2e_fail "the Setup dialog does not have the focus"
}

close_dialog_by() {
    local title=$1
    shift
    e2e_keys "$@"
    e2e_wait_until "$e2e_step_wait" dialog_gone "$title" || e2e_fail "\"$title\" did not close on $*"
}

# A WIN.INI of several sections, with comments and spacing of its own, that
# the program must keep as it is.
seed_full_profile() {
    e2e_write_win_ini <<'EOF'
; WIN.INI of the end-to-end tests
[windows]
load=
run=
Beep=yes

[Desktop]
; the wallpaper stays
Wallpaper=(None)
TileWallpaper = 0

[PelmarGraph]
; reference levels of the monitor
MaxMem=1024
LargestBlock=1024
SampleRate=100
HardDrives=1
MaxTasks=50

[fonts]
Courier 10,12,15 (8514/a res)=COURE.FON
EOF
}

case_setup_stores_values() {
    seed_full_profile
    local expected="$e2e_dir/expected.ini"
    sed -e 's/^MaxMem=.*/MaxMem=2048/' -e 's/^LargestBlock=.*/LargestBlock=512/' \
        -e 's/^SampleRate=.*/SampleRate=250/' -e 's/^HardDrives=.*/HardDrives=2/' \
        -e 's/^MaxTasks=.*/MaxTasks=60/' "$(e2e_win_ini)" >"$expected"
    start_program
    restore_window
    open_setup
    # The fields in tab order; each field's text is selected as the focus
    # arrives, so typing replaces it.
    e2e_type 2048
    e2e_keys Tab
    e2e_type 512
    e2e_keys Tab
    e2e_type 250
    e2e_keys Tab
    e2e_type 2
    e2e_keys Tab
    e2e_type 60
    window_picture "$dialog" "$e2e_dir/shots/setup.png"
    close_dialog_by "Pelmar Setup" Return
    cmp "$expected" "$(e2e_win_ini)" >&2 ||
        e2e_fail "WIN.INI after OK: $(diff "$expected" "$(e2e_win_ini)")"
    process_running "$pid"
}

# Prints file $1 without the body of its [PelmarGraph] section's key lines:
# every other line stays, in order.
without_pelmar_keys() {
    awk '/^\[/ { inside = (tolower($0) == "[pelmargraph]") }
         !(inside && /^[A-Za-z]+=/) { print }' "$1"
}

# The key lines of the [PelmarGraph] section, sorted.
pelmar_keys() {
    awk '/^\[/ { inside = (tolower($0) == "[pelmargraph]") }
         inside && /^[A-Za-z]+=/ { print }' "$1" | sort
}

case_setup_mnemonic_adds_keys() {
    e2e_write_win_ini <<'EOF'
; only the sample interval is set
[windows]
load=

[PelmarGraph]
; tuned by hand
SampleRate=100

[Desktop]
Wallpaper=(None)
EOF
    local seed="$e2e_dir/seed.ini"
    cp "$(e2e_win_ini)" "$seed"
    start_program
    restore_window
    open_setup
    # Alt+T, the mnemonic of "Sample &Time:", reaches the interval's field.
    e2e_keys alt+t
    e2e_type 300
    close_dialog_by "Pelmar Setup" Return
    # Every field held a number, so all five keys are written; the rest of
    # the file is as it was.
    diff <(without_pelmar_keys "$seed") <(without_pelmar_keys "$(e2e_win_ini)") >&2 ||
        e2e_fail "WIN.INI changed outside the monitor's keys"
    diff <(printf '%s\n' HardDrives=1 LargestBlock=1024 MaxMem=1024 MaxTasks=50 SampleRate=300) \
        <(pelmar_keys "$(e2e_win_ini)") >&2 || e2e_fail "the monitor's keys are not as set"
    process_running "$pid"
}

# Edits the Setup dialog, then leaves it without OK by the given keys:
# WIN.INI stays byte for byte and the program goes on.
#   setup_left_without_ok WHAT KEY...
setup_left_without_ok() {
    local what=$1
    shift
    seed_full_profile
    local seed="$e2e_dir/seed.ini"
    cp "$(e2e_win_ini)" "$seed"
    start_program
    restore_window
    open_setup
    e2e_type 4096
    close_dialog_by "Pelmar Setup" "$@"
    cmp "$seed" "$(e2e_win_ini)" >&2 || e2e_fail "$what changed WIN.INI: $(diff "$seed" "$(e2e_win_ini)")"
    process_running "$pid"
}

# A second field edited too, then Escape.
case_setup_cancel_by_escape() { setup_left_without_ok Escape Tab 7 Escape; }

# Five fields, OK, then Cancel: Enter on the focused Cancel button.
case_setup_cancel_button() { setup_left_without_ok Cancel Tab Tab Tab Tab Tab Tab Return; }

# The window manager's close on the dialog (openbox gives it a close button)
# is a Cancel: nothing stored, the program goes on, and the dialog opens
# again afterwards.
case_setup_closed_by_window_manager() {
    setup_left_without_ok "closing the dialog" alt+F4
    open_setup
    close_dialog_by "Pelmar Setup" Escape
}

open_about() {
    choose_in_menu Up Up Up Return # "About Pelmar", above "Setup..." and Alert When Red
    dialog=$(e2e_window_of "$pid" "About Pelmar")
    [ -n "$dialog" ] || e2e_fail "no \"About Pelmar\" box"
    e2e_wait_until "$e2e_step_wait" has_focus "$dialog" ||
        e2e_fail "the About box does not have the focus"
}

case_about_box() {
    seed_fast_profile
    start_program
    restore_window
    open_about
    # The box shows the program's icon: the chart's green and yellow.
    local shot="$e2e_dir/shots/about.png" white black green yellow red
    window_picture "$dialog" "$shot"
    read -r white black green yellow red <<<"$(e2e_chart_colours "$shot")"
    ((green > 0 && yellow > 0)) || e2e_fail "the About box shows no icon (green $green, yellow $yellow)"
    close_dialog_by "About Pelmar" Return
    open_about
    close_dialog_by "About Pelmar" Escape
    # A click on OK, at the button's place in the template: x 56-88, y 59-73
    # of a 148 x 79 box, in dialog units.
    open_about
    local width height
    read -r width height <<<"$(e2e_window_size "$dialog")"
    xdotool mousemove --window "$dialog" $((width * 72 / 148)) $((height * 66 / 79)) click 1
    e2e_wait_until "$e2e_step_wait" dialog_gone "About Pelmar" || e2e_fail "a click on OK did not close the About box"
    e2e_is_normal "$win" || e2e_fail "the main window changed"
    process_running "$pid"
}
