# The end-to-end harness, sourced by run.sh and by the cost script: a virtual
# X server with a window manager, the program started in a private
# configuration and working folder, and helpers to look at its windows.
#
# Everything started here is ended, and the temporary folder removed, when the
# shell exits (the EXIT trap), whether the test passed, failed or timed out.

set -euo pipefail

e2e_dir=""
e2e_xvfb_pid=""
e2e_openbox_pid=""
e2e_pids=()     # every program instance and helper process started
e2e_step_wait=${E2E_STEP_WAIT:-15} # seconds one expected change may take

e2e_fail() {
    echo "FAIL: $*" >&2
    e2e_dump_logs >&2
    exit 1
}

e2e_note() { echo "-- $*"; }

e2e_require_tools() {
    local tool missing=()
    for tool in Xvfb openbox xdotool xprop xwininfo import convert identify timeout awk; do
        command -v "$tool" >/dev/null || missing+=("$tool")
    done
    if ((${#missing[@]})); then
        echo "FAIL: the end-to-end tests need: ${missing[*]} (scripts/setup-debian.sh installs them)" >&2
        exit 1
    fi
}

e2e_dump_logs() {
    [ -n "$e2e_dir" ] && [ -d "$e2e_dir/logs" ] || return 0
    local log
    for log in "$e2e_dir"/logs/*; do
        [ -s "$log" ] || continue
        echo "---- ${log##*/}"
        tail -n 40 "$log"
    done
}

# Whether process $1 still runs: it exists and is not a zombie waiting to be
# reaped by this shell.
e2e_running() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [ "${stat%% *}" != Z ]
}

# Ends one process started here, and waits for it; a process that ignores
# SIGTERM for three seconds gets SIGKILL.
e2e_end_process() {
    local pid=$1 i
    if e2e_running "$pid"; then
        kill -TERM "$pid" 2>/dev/null || true
        for ((i = 0; i < 30; i++)); do
            e2e_running "$pid" || break
            sleep 0.1
        done
    fi
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# Commands a case adds to run first at the cleanup (an unmount, say).
e2e_cleanup_commands=()

# Ends the services the case's own bus started on demand (xfconfd for
# xfce4-panel): left running, they would end with the bus after the folders
# are gone, and xfconfd writes its settings back into them as it ends.
e2e_end_bus_services() {
    [ -n "${E2E_OWN_BUS:-}" ] || return 0
    local names activatable name pid
    names=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.ListNames 2>/dev/null | awk -F'"' '/string "/ { print $2 }') || return 0
    activatable=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.ListActivatableNames 2>/dev/null | awk -F'"' '/string "/ { print $2 }') || return 0
    for name in $names; do
        [ "$name" != org.freedesktop.DBus ] && grep -qxF "$name" <<<"$activatable" || continue
        pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
            org.freedesktop.DBus.GetConnectionUnixProcessID string:"$name" 2>/dev/null |
            awk '/uint32/ { print $2 }')
        [ -n "$pid" ] && e2e_end_process "$pid"
    done
}

e2e_cleanup() {
    local status=$? pid command
    trap - EXIT INT TERM
    for command in "${e2e_cleanup_commands[@]}"; do
        eval "$command" || true
    done
    for pid in "${e2e_pids[@]}"; do
        e2e_end_process "$pid"
    done
    [ -n "$e2e_openbox_pid" ] && e2e_end_process "$e2e_openbox_pid"
    [ -n "$e2e_xvfb_pid" ] && e2e_end_process "$e2e_xvfb_pid"
    e2e_end_bus_services
    if [ -n "${E2E_KEEP:-}" ] && [ -n "$e2e_dir" ]; then
        mkdir -p "$E2E_KEEP"
        cp -r "$e2e_dir"/shots "$e2e_dir"/logs "$E2E_KEEP"/ 2>/dev/null || true
    fi
    [ -n "$e2e_dir" ] && rm -rf "$e2e_dir"
    exit "$status"
}

# Makes the private folders: HOME, the XDG folders (the program's WIN.INI is
# in $XDG_CONFIG_HOME/pelmar), the working folder and one for logs.
e2e_make_folders() {
    e2e_dir=$(mktemp -d "${TMPDIR:-/tmp}/pelmar-e2e.XXXXXX")
    mkdir -p "$e2e_dir"/{home,config/pelmar,cache,data,work,logs,shots}
    mkdir -m 0700 "$e2e_dir/runtime"
    export HOME="$e2e_dir/home"
    export XDG_CONFIG_HOME="$e2e_dir/config"
    export XDG_CACHE_HOME="$e2e_dir/cache"
    export XDG_DATA_HOME="$e2e_dir/data"
    export XDG_RUNTIME_DIR="$e2e_dir/runtime"
    # Nothing of the desktop this runs from: no theme, and no session bus
    # but the case's own (run.sh starts one under dbus-run-session).
    [ -n "${E2E_OWN_BUS:-}" ] || unset DBUS_SESSION_BUS_ADDRESS
    unset XDG_CURRENT_DESKTOP XDG_SESSION_TYPE QT_QPA_PLATFORMTHEME \
        QT_STYLE_OVERRIDE WAYLAND_DISPLAY SESSION_MANAGER XAUTHORITY
    export QT_QPA_PLATFORM=xcb
    export LC_ALL=C.UTF-8
}

# Starts Xvfb on a display number it picks itself (-displayfd) and waits for
# it to say which. E2E_SCREEN (default 1024x768x24) is its screen;
# E2E_XVFB_OPTIONS (words) are further options of its own.
e2e_start_xvfb() {
    local fifo="$e2e_dir/displayfd" display="" options=()
    read -r -a options <<<"${E2E_XVFB_OPTIONS:-}"
    mkfifo "$fifo"
    Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "${E2E_SCREEN:-1024x768x24}" "${options[@]}" \
        3>"$fifo" >"$e2e_dir/logs/xvfb" 2>&1 &
    e2e_xvfb_pid=$!
    read -r -t 20 display <"$fifo" || true
    rm -f "$fifo"
    [ -n "$display" ] || e2e_fail "Xvfb did not start"
    export DISPLAY=":$display"
}

# Starts openbox with a configuration of our own: click to focus, and no key
# binding of its own but Alt+F4 (its default Alt+Space would take the
# program's system menu key); or with the configuration file $1. Openbox
# runs the --startup command once it manages the screen, which is the moment
# to go on.
e2e_start_openbox() {
    local here config
    here=$(dirname "${BASH_SOURCE[0]}")
    config=${1:-$here/openbox-rc.xml}
    local fifo="$e2e_dir/openbox-ready" ready=""
    mkfifo "$fifo"
    printf '#!/bin/sh\necho ready >"%s"\n' "$fifo" >"$e2e_dir/openbox-ready.sh"
    chmod +x "$e2e_dir/openbox-ready.sh"
    openbox --sm-disable --config-file "$config" \
        --startup "$e2e_dir/openbox-ready.sh" >"$e2e_dir/logs/openbox" 2>&1 &
    e2e_openbox_pid=$!
    read -r -t 20 ready <"$fifo" || true
    rm -f "$fifo" "$e2e_dir/openbox-ready.sh"
    [ "$ready" = ready ] || e2e_fail "openbox did not start"
}

# Starts the window manager the case asked for (e2e_window_manager): openbox
# with the tests' configuration (the default), openbox with its own default
# configuration ("openbox-default"), twm ("twm"), twm with its own default
# configuration ("twm-default"), or none at all ("none").
e2e_window_manager=openbox
e2e_start_window_manager() {
    case $e2e_window_manager in
    openbox) e2e_start_openbox ;;
    openbox-default) e2e_start_openbox /etc/xdg/openbox/rc.xml ;;
    twm) e2e_start_twm ;;
    twm-default) e2e_start_twm /etc/X11/twm/system.twmrc ;;
    none) ;;
    *) e2e_fail "no window manager $e2e_window_manager" ;;
    esac
}

# twm with the tests' configuration, or with the configuration file $1. It
# says nothing when it is ready; with the tests' configuration its icon
# manager window appearing is the sign that it manages the screen, with
# another one its redirecting the root's map requests is.
e2e_start_twm() {
    local here config
    here=$(dirname "${BASH_SOURCE[0]}")
    config=${1:-$here/twmrc}
    command -v twm >/dev/null || e2e_fail "twm is not installed (scripts/setup-debian.sh installs it)"
    [ -r "$config" ] || e2e_fail "no twm configuration $config"
    # Its fonts are the server's own; in the C locale it needs no font sets.
    LC_ALL=C twm -f "$config" >"$e2e_dir/logs/twm" 2>&1 &
    e2e_openbox_pid=$!
    if [ -z "${1:-}" ]; then
        e2e_wait_until 20 e2e_twm_ready || e2e_fail "twm did not start"
    else
        e2e_wait_until 20 e2e_root_redirected || e2e_fail "twm did not start"
    fi
}
e2e_twm_ready() { xwininfo -root -tree 2>/dev/null | grep -q 'Icon Manager'; }
# Some client takes the root window's map requests: a window manager runs.
e2e_root_redirected() { xwininfo -root -all 2>/dev/null | grep -qi 'SubstructureRedirect'; }

# Ends this shell with SIGTERM, and so through the cleanup, once $1 seconds
# have passed: a run that hangs still leaves nothing behind, and it ends
# before CTest's own timeout would kill it without a cleanup.
e2e_start_watchdog() {
    local limit=$1 shell=$$
    (
        sleep "$limit" &
        sleeper=$!
        trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
        wait "$sleeper"
        echo "FAIL: no result after $limit s" >&2
        kill -TERM "$shell" 2>/dev/null
    ) &
    e2e_pids+=($!)
}

# The whole set-up: folders, X server, window manager, and the trap that ends
# them all. E2E_TIME_LIMIT (seconds, default 100) bounds the whole session.
e2e_start_session() {
    e2e_require_tools
    trap e2e_cleanup EXIT
    trap 'exit 143' INT TERM
    e2e_start_watchdog "${E2E_TIME_LIMIT:-100}"
    e2e_make_folders
    e2e_start_xvfb
    # What the case's bus starts (xfconfd for xfce4-panel) uses the case's
    # folders and display too.
    if [ -n "${E2E_OWN_BUS:-}" ]; then
        dbus-update-activation-environment HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME \
            XDG_RUNTIME_DIR DISPLAY LC_ALL >/dev/null 2>&1 || e2e_fail "the session bus took no environment"
    fi
    e2e_start_window_manager
    cd "$e2e_dir/work"
}

e2e_win_ini() { echo "$XDG_CONFIG_HOME/pelmar/WIN.INI"; }

# Writes WIN.INI from standard input.
e2e_write_win_ini() { cat >"$(e2e_win_ini)"; }

# Starts one instance of the program; its pid is in e2e_last_pid, its output
# in logs/pelmar-N.
e2e_last_pid=""
e2e_instances=0
e2e_start_pelmar() {
    e2e_instances=$((e2e_instances + 1))
    local log="$e2e_dir/logs/pelmar-$e2e_instances"
    "$PELMAR" >"$log" 2>&1 &
    e2e_last_pid=$!
    e2e_pids+=("$e2e_last_pid")
}

# Runs a command until it succeeds, for at most $1 seconds; the last try's
# status is the result. Each try is itself bounded.
e2e_wait_until() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    while true; do
        if "$@"; then return 0; fi
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# The top-level window of process $1 whose title is exactly $2, once it
# exists (up to the step wait): its X id in decimal, on standard output.
e2e_window_of() {
    local pid=$1 title=$2
    timeout "$e2e_step_wait" xdotool search --sync --all --pid "$pid" --name "^${title}\$" \
        2>/dev/null | head -n 1
}

# The program's main window ("Pelmar Graph").
e2e_main_window() {
    local id
    id=$(e2e_window_of "$1" "Pelmar Graph") || true
    [ -n "$id" ] || e2e_fail "no window \"Pelmar Graph\" of process $1"
    echo "$id"
}

# Windows of process $1 titled $2 that are mapped now (ids, one a line).
e2e_visible_windows() {
    xdotool search --all --onlyvisible --pid "$1" --name "^${2}\$" 2>/dev/null || true
}

e2e_wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/^[[:space:]]*window state: //p'; }
e2e_net_wm_state() { xprop -id "$1" _NET_WM_STATE 2>/dev/null; }

e2e_is_iconic() {
    [ "$(e2e_wm_state "$1")" = Iconic ] && e2e_net_wm_state "$1" | grep -q _NET_WM_STATE_HIDDEN
}
e2e_is_normal() {
    [ "$(e2e_wm_state "$1")" = Normal ] && ! e2e_net_wm_state "$1" | grep -q _NET_WM_STATE_HIDDEN
}
e2e_is_maximized() {
    e2e_net_wm_state "$1" | grep -q _NET_WM_STATE_MAXIMIZED_VERT &&
        e2e_net_wm_state "$1" | grep -q _NET_WM_STATE_MAXIMIZED_HORZ
}

# Width and height of a window, "W H".
e2e_window_size() {
    xwininfo -id "$1" | awk '/^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print w, h}'
}

# Writes the window's _NET_WM_ICON (the first image in it) as a PPM file;
# fails when the window has no icon.
e2e_icon_ppm() {
    local window=$1 out=$2
    xprop -id "$window" -notype -f _NET_WM_ICON 32c '=$0+\n' _NET_WM_ICON 2>/dev/null |
        awk -v out="$out" '
            BEGIN { RS = "[=,\n]"; n = 0 }
            /^ *[0-9]+ *$/ { v[n++] = $1 + 0 }
            END {
                if (n < 3) exit 1
                w = v[0]; h = v[1]
                if (w <= 0 || h <= 0 || n < 2 + w * h) exit 1
                printf "P3\n%d %d\n255\n", w, h > out
                for (i = 0; i < w * h; i++) {
                    p = v[2 + i]
                    printf "%d %d %d\n", int(p / 65536) % 256, int(p / 256) % 256, p % 256 > out
                }
            }'
}

# Takes a picture of a window as the screen shows it.
e2e_screenshot() { import -window "$1" "$2" 2>/dev/null; }

# How many pixels of the picture $1 have the colour $2 (hex, "#00FF00"),
# optionally within the crop geometry $3 ("WxH+X+Y").
e2e_colour_count() {
    local file=$1 colour=$2 crop=${3:-}
    local args=("$file" -alpha off)
    [ -n "$crop" ] && args+=(-crop "$crop" +repage)
    convert "${args[@]}" -depth 8 -format %c histogram:info:- 2>/dev/null |
        awk -v c="$colour" 'toupper($0) ~ toupper(c) { sub(":", "", $1); n += $1 } END { print n + 0 }'
}

# Width and height of a picture, "W H".
e2e_image_size() { identify -format '%w %h' "$1"; }

# Pixels of the chart's colours in a picture: "white black green yellow red".
e2e_chart_colours() {
    local c out=()
    for c in '#FFFFFF' '#000000' '#00FF00' '#FFFF00' '#FF0000'; do
        out+=("$(e2e_colour_count "$1" "$c" "${2:-}")")
    done
    echo "${out[*]}"
}

# Types keys into whatever has the focus, with a short delay between keys so
# the program reads every one.
e2e_keys() { xdotool key --delay 60 "$@"; }
e2e_type() { xdotool type --delay 60 "$1"; }

# Brings a window to the front with the keyboard focus (restores it if it is
# minimized).
e2e_activate() {
    timeout "$e2e_step_wait" xdotool windowactivate --sync "$1" >/dev/null 2>&1 ||
        e2e_fail "window $1 could not be activated"
}

e2e_ended() { ! e2e_running "$1"; }

# Waits for process $1 to end (up to $2 seconds) and puts its exit status in
# e2e_exit_status.
e2e_exit_status=""
e2e_wait_exit() {
    local pid=$1 seconds=${2:-$e2e_step_wait}
    e2e_wait_until "$seconds" e2e_ended "$pid" ||
        e2e_fail "process $pid still runs after $seconds s"
    e2e_exit_status=0
    wait "$pid" || e2e_exit_status=$?
}

# Popup menus of process $1 on the screen now: mapped override-redirect
# top-level windows of the process (ids, one a line).
e2e_popup_menus() {
    local pid=$1 w info
    for w in $(xwininfo -root -children | awk '$1 ~ /^0x/ {print $1}'); do
        xprop -id "$w" _NET_WM_PID 2>/dev/null | grep -q "= $pid\$" || continue
        info=$(xwininfo -id "$w" 2>/dev/null) || continue
        grep -q 'Map State: IsViewable' <<<"$info" || continue
        grep -q 'Override Redirect State: yes' <<<"$info" || continue
        echo "$w"
    done
}

# The rows in which two pictures of the same size differ: "FIRST LAST", or
# nothing when they are the same.
e2e_changed_rows() {
    local height
    height=$(identify -format '%h' "$1")
    convert "$1" "$2" -alpha off -compose difference -composite -threshold 0 \
        -scale "1x${height}!" -depth 8 txt:- |
        awk -F'[,:]' 'NR > 1 && $0 !~ /#000000/ {
                          y = $2 + 0
                          if (first == "" || y < first) first = y
                          if (y > last) last = y
                      }
                      END { if (first != "") print first, last }'
}
