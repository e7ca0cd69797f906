#!/usr/bin/env bash
# Makes the README's pictures with the program itself, on a virtual X server
# with openbox:
#   tests/e2e/pictures.sh PROGRAM FOLDER
# writes FOLDER/icon.png (the window icon, four times its size),
# FOLDER/window.png (the restored window), FOLDER/reading.png (the restored
# window's chart with each wedge labelled beside it) and FOLDER/setup.png
# (the Setup dialog). The task reference is set 57 tasks above what runs, so the task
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

# The chart of a 300 x 300 client area on a wider canvas, each wedge named
# beside the middle of its sector. A sector's boundaries leave the centre
# towards (2W sin t, 2H cos t), t = i * 6.28318530718 / n.
xdotool windowsize --sync "$win" 300 300
e2e_wait_until "$e2e_step_wait" window_shows_chart 300 300 || e2e_fail "the window shows no chart"
import -window "$win" "$e2e_dir/chart.png"
labels=("Free memory" "Largest block" "Timer" "Disk probe" "Tasks" "C:")
draw=$(awk -v n=${#labels[@]} -v size=300 -v cx=300 -v cy=200 'BEGIN {
    for (i = 0; i <= n; i++) {
        t = i * 6.28318530718 / n
        a[i] = atan2(-(2 * size * cos(t) - size / 2), 2 * size * sin(t) - size / 2)
    }
    for (i = 0; i < n; i++) {
        sweep = a[i + 1] - a[i]
        if (sweep <= 0) sweep += 2 * 3.14159265358979
        m = a[i] + sweep / 2
        x1 = cx + 110 * cos(m); y1 = cy - 110 * sin(m)
        x2 = cx + 175 * cos(m); y2 = cy - 175 * sin(m)
        printf "%d %d %d %d %s\n", x1, y1, x2, y2, (cos(m) < 0 ? "East" : "West")
    }
}')
args=()
i=0
while read -r x1 y1 x2 y2 side; do
    if [ "$side" = West ]; then tx=$((x2 + 6)); gravity=West; else tx=$((600 - x2 + 6)); gravity=East; fi
    args+=(-stroke black -draw "line $x1,$y1 $x2,$y2" -stroke none
        -gravity "$gravity" -annotate "+${tx}+$((y2 - 200))" "${labels[$i]}" -gravity NorthWest)
    i=$((i + 1))
done <<<"$draw"
convert -size 600x400 xc:white "$e2e_dir/chart.png" -geometry +150+50 -composite \
    -font DejaVu-Sans -pointsize 15 -fill black "${args[@]}" "$out/reading.png"

open_setup
sleep 0.5 # the dialog painted
import -frame -window "$dialog" "$out/setup.png"
close_dialog_by "Pelmar Setup" Escape
echo "pictures in $out"
