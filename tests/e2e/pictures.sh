#!/usr/bin/env bash
# Makes the README's pictures with the program itself, on a virtual X server
# with openbox:
#   tests/e2e/pictures.sh PROGRAM FOLDER
# writes FOLDER/icon.png (the window icon, four times its size),
# FOLDER/window.png (the restored window) and FOLDER/setup.png (the Setup
# dialog). The task reference is set 57 tasks above what runs, so the task
# wedge is yellow; everything else is this machine's readings.
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: $0 PROGRAM FOLDER" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
source "$here/cases.sh"
PELMAR=$(realpath "$1")
mkdir -p "$2"
out=$(realpath "$2")

e2e_start_session
tasks=$(running_tasks)
e2e_write_win_ini <<EOF
[PelmarGraph]
SampleRate=100
HardDrives=1
MaxTasks=$((tasks + 57))
EOF
start_program
e2e_wait_until "$e2e_step_wait" has_icon "$win" || e2e_fail "no window icon"
sleep 1 # a few ticks, so the icon shows settled readings
e2e_icon_ppm "$win" "$e2e_dir/icon.ppm"
convert "$e2e_dir/icon.ppm" -sample 400% "$out/icon.png"

restore_window
xdotool windowsize --sync "$win" 240 240
e2e_wait_until "$e2e_step_wait" window_shows_chart 240 240 || e2e_fail "the window shows no chart"
import -frame -window "$win" "$out/window.png"

open_setup
sleep 0.5 # the dialog painted
import -frame -window "$dialog" "$out/setup.png"
close_dialog_by "Pelmar Setup" Escape
echo "pictures in $out"
