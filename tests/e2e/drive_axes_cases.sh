# Every drive HardDrives asks for is an axis: twenty-six drives, C: to Z: on
# tmpfs file systems of the program's own, and two past Z:, which read as
# failed drives.

# Starts the program in a mount namespace of its own in which each of the
# folders C to Z under $1 is a small tmpfs, and SYSTEM.INI maps each letter
# to its folder. Without root, a user namespace makes the mounts possible.
start_program_on_lettered_drives() {
    local root=$1 letter
    {
        echo '[drives]'
        for letter in {C..Z}; do
            mkdir -p "$root/$letter"
            echo "$letter=$root/$letter"
        done
    } >"$XDG_CONFIG_HOME/pelmar/SYSTEM.INI"
    local as_root=(--mount)
    [ "$(id -u)" -eq 0 ] || as_root=(--user --map-root-user --mount)
    e2e_instances=$((e2e_instances + 1))
    unshare "${as_root[@]}" --propagation private sh -c '
        for folder in "$1"/?; do mount -t tmpfs -o size=1m pelmar-e2e "$folder" || exit 1; done
        exec "$2"' sh "$root" "$PELMAR" >"$e2e_dir/logs/pelmar-$e2e_instances" 2>&1 &
    pid=$!
    e2e_pids+=("$pid")
    win=$(e2e_main_window "$pid")
}

# How many of 360 points on the ellipse 0.6 of the way from the centre of
# the W x H picture $1 to its outline are white: inside the outline, white
# is where no wedge reaches.
white_on_ring() {
    local file=$1 width=$2 height=$3
    convert "$file" -alpha off -depth 8 txt:- 2>/dev/null | awk -v w="$width" -v h="$height" '
        BEGIN {
            for (step = 0; step < 360; step++) {
                a = step * 3.14159265358979 / 180
                x = int(w / 2 + 0.6 * (w / 2) * cos(a) + 0.5)
                y = int(h / 2 - 0.6 * (h / 2) * sin(a) + 0.5)
                wanted[x "," y] = 1
            }
        }
        /^[0-9]/ { split($1, p, /[,:]/); if ((p[1] "," p[2]) in wanted && toupper($3) == "#FFFFFF") n++ }
        END { print n + 0 }'
}

case_twenty_six_drives_are_thirty_one_axes() {
    local tasks
    tasks=$(running_tasks)
    # Every fixed axis well above its reference, so that only a failed drive
    # leaves white inside the outline.
    e2e_write_win_ini <<EOF
[PelmarGraph]
SampleRate=100
HardDrives=26
MaxTasks=$((tasks + 250))
EOF
    start_program_on_lettered_drives "$e2e_dir/work/drives"
    restore_window
    e2e_wait_until "$e2e_step_wait" window_shows_chart 400 300 ||
        e2e_fail "the restored window does not show the chart"
    local shot="$e2e_dir/shots/window.png" white
    # C: to Z: are empty tmpfs drives, full green wedges; the two drives
    # past Z: are two empty sectors, white.
    white=$(white_on_ring "$shot" 400 300)
    e2e_note "white points on the ring: $white of 360"
    ((white >= 6)) || e2e_fail "no empty sectors of the drives past Z: ($white white points on the ring)"
    ((white <= 60)) || e2e_fail "more white than two of thirty-one sectors ($white white points on the ring)"
    local green
    green=$(e2e_colour_count "$shot" '#00FF00')
    ((green * 2 > 400 * 300 / 2)) || e2e_fail "C: to Z: are not full green wedges ($green green pixels)"
    process_running "$pid"
}
