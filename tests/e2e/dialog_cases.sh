# Where the Setup dialog and the About box stand under a window manager: as
# the dialog manager places a dialog, its client area at the template's point
# from the owner's client area, the frame grown around it.

# The dialog base unit that gives a dialog $2 dialog units long a side of $1
# pixels ($3 is 4 for widths, 8 for heights); empty when none does.
base_unit_of() {
    local pixels=$1 units=$2 per=$3 unit
    for ((unit = 1; unit <= 100; unit++)); do
        if ((units * unit / per == pixels)); then
            echo "$unit"
            return
        fi
    done
}

# The top of the window manager's frame around window $1, from its
# _NET_FRAME_EXTENTS (left, right, top, bottom).
frame_top() {
    xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | awk -F'[=,]' '/=/ {gsub(/ /, ""); print $4}'
}

# Checks that the open dialog $dialog, of the template point ($1, $2) and
# size ($3 x $4) in dialog units, has its client area there from the main
# window's client area. The base units are those the dialog's own size shows.
dialog_stands_at() {
    local x=$1 y=$2 cx=$3 cy=$4 width height unit_x unit_y main_x main_y dialog_x dialog_y top
    read -r width height <<<"$(e2e_window_size "$dialog")"
    unit_x=$(base_unit_of "$width" "$cx" 4)
    unit_y=$(base_unit_of "$height" "$cy" 8)
    [ -n "$unit_x" ] && [ -n "$unit_y" ] ||
        e2e_fail "a dialog of $width x $height is not $cx x $cy dialog units"
    read -r main_x main_y <<<"$(window_position "$win")"
    read -r dialog_x dialog_y <<<"$(window_position "$dialog")"
    e2e_note "base units $unit_x x $unit_y; main client at $main_x,$main_y, dialog client at $dialog_x,$dialog_y"
    ((dialog_x - main_x == x * unit_x / 4 && dialog_y - main_y == y * unit_y / 8)) ||
        e2e_fail "the dialog's client area is $((dialog_x - main_x)),$((dialog_y - main_y)) from the main window's, not $((x * unit_x / 4)),$((y * unit_y / 8)) ($x, $y dialog units)"
    top=$(frame_top "$dialog")
    ((${top:-0} > 0)) || e2e_fail "the window manager drew no title bar above the dialog (frame extents: $top)"
}

case_dialogs_stand_at_their_template_points() {
    seed_fast_profile
    start_program
    restore_window
    open_setup
    dialog_stands_at 9 27 226 101
    close_dialog_by "Pelmar Setup" Escape
    open_about
    dialog_stands_at 20 15 148 79
    close_dialog_by "About Pelmar" Escape
    process_running "$pid"
}
