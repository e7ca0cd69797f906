# Hostile neighbours on the session bus: a client that calls the program's
# tray item and menu with malformed arguments, sends menu clicks from a
# layout read before a modal dialog opened, or floods the item with calls;
# and StatusNotifierWatchers that have no host or answer with junk. Each
# case runs in a session bus of its own.

case_bus[malformed_calls_are_refused]=1
case_bus[stale_setup_clicks_open_one_dialog]=1
case_bus[stale_close_click_under_setup]=1
case_bus[property_flood_leaves_no_memory_behind]=1
case_bus[layout_flood_leaves_no_memory_behind]=1
case_bus[watcher_without_host_leaves_the_xembed_tray]=1
case_bus[junk_watcher_leaves_the_xembed_tray]=1

# ---------------------------------------------------------------------------
# Shared steps

# The program's unique name on the session bus: the connection of process $pid.
program_bus_name() {
    local name owner
    for name in $(dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.ListNames 2>/dev/null | awk -F'"' '/string ":/ {print $2}'); do
        owner=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
            org.freedesktop.DBus.GetConnectionUnixProcessID "string:$name" 2>/dev/null |
            awk '/uint32/ {print $2}')
        if [ "$owner" = "$pid" ]; then
            echo "$name"
            return 0
        fi
    done
    return 1
}
item_on_bus() { item=$(program_bus_name); }

# Starts the program and waits until its item is on the bus (its name in item).
start_program_on_bus() {
    start_program
    e2e_wait_until "$e2e_step_wait" item_on_bus || e2e_fail "the program's item is not on the bus"
}

# The item's title, asked with at most a second for the answer.
item_title() {
    timeout 1 gdbus call --session -d "$item" -o /StatusNotifierItem \
        -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Title 2>/dev/null
}
item_answers() { item_title | grep -q "'Pelmar Graph'"; }

# A call to the menu, its reply on standard output.
menu_call() {
    timeout 10 dbus-send --session --print-reply --dest="$item" /MenuBar \
        "com.canonical.dbusmenu.$1" "${@:2}"
}

# The id of the menu item labelled $1, from the layout as the tray reads it.
menu_id_of() {
    local label=${1//./\\.}
    timeout 10 gdbus call --session -d "$item" -o /MenuBar -m com.canonical.dbusmenu.GetLayout \
        -- 0 -1 '[]' | grep -oE "\(([0-9]+), \{[^}]*'label': <'$label'>" | grep -oE '^\([0-9]+' |
        tr -d '('
}

click_menu_item() {
    menu_call Event "int32:$1" string:clicked variant:int32:0 uint32:0 >/dev/null ||
        e2e_fail "the click on menu item $1 was refused"
}

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$pid/status"; }

# ---------------------------------------------------------------------------
# Malformed calls: each is refused with the error named, and the program
# goes on answering.

# "ERROR PATH METHOD ARGUMENTS..." for dbus-send.
malformed_calls=(
    "InvalidArgs /MenuBar com.canonical.dbusmenu.EventGroup array:int32:1"
    "InvalidArgs /MenuBar com.canonical.dbusmenu.EventGroup int32:1"
    "InvalidArgs /MenuBar com.canonical.dbusmenu.Event int32:1"
    "InvalidArgs /MenuBar com.canonical.dbusmenu.Event string:clicked int32:1 variant:int32:0 uint32:0"
    "InvalidArgs /MenuBar com.canonical.dbusmenu.Event int32:99 string:clicked variant:int32:0 uint32:0"
    "InvalidArgs /MenuBar com.canonical.dbusmenu.GetLayout string:0"
    "InvalidArgs /MenuBar com.canonical.dbusmenu.GetLayout int32:0 int32:-1"
    "InvalidArgs /MenuBar com.canonical.dbusmenu.GetGroupProperties array:int32:1"
    "InvalidArgs /MenuBar com.canonical.dbusmenu.GetProperty string:label int32:1"
    "InvalidArgs /MenuBar com.canonical.dbusmenu.GetProperty int32:99 string:label"
    "InvalidArgs /MenuBar com.canonical.dbusmenu.GetProperty int32:1 string:secret"
    "InvalidArgs /MenuBar com.canonical.dbusmenu.AboutToShow string:1"
    "InvalidArgs /MenuBar com.canonical.dbusmenu.AboutToShow int32:99"
    "InvalidArgs /MenuBar com.canonical.dbusmenu.AboutToShowGroup int32:1"
    "UnknownMethod /MenuBar com.canonical.dbusmenu.Explode"
    "UnknownObject /MenuBar/1 com.canonical.dbusmenu.Event int32:1 string:clicked variant:int32:0 uint32:0"
    "InvalidArgs /StatusNotifierItem org.kde.StatusNotifierItem.Activate string:here"
    "InvalidArgs /StatusNotifierItem org.kde.StatusNotifierItem.ContextMenu int32:1"
    "InvalidArgs /StatusNotifierItem org.kde.StatusNotifierItem.Scroll int32:1 int32:2"
    "InvalidArgs /StatusNotifierItem org.freedesktop.DBus.Properties.Get string:Title"
    "InvalidArgs /StatusNotifierItem org.freedesktop.DBus.Properties.GetAll int32:1"
    "UnknownProperty /StatusNotifierItem org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierItem string:Secret"
    "PropertyReadOnly /StatusNotifierItem org.freedesktop.DBus.Properties.Set string:org.kde.StatusNotifierItem string:Title variant:string:x"
)

case_malformed_calls_are_refused() {
    seed_fast_profile
    start_program_on_bus
    local call error path method rest answer arguments
    for call in "${malformed_calls[@]}"; do
        read -r error path method rest <<<"$call"
        read -r -a arguments <<<"$rest"
        answer=$(timeout 10 dbus-send --session --print-reply --dest="$item" "$path" "$method" \
            "${arguments[@]}" 2>&1) && e2e_fail "$method ${arguments[*]} was answered: $answer"
        grep -q "org.freedesktop.DBus.Error.$error" <<<"$answer" ||
            e2e_fail "$method ${arguments[*]} got \"$answer\", not $error"
        e2e_running "$pid" || e2e_fail "the program ended on $method ${arguments[*]}"
    done
    # Struct arguments with ids the menu does not have.
    answer=$(timeout 10 gdbus call --session -d "$item" -o /MenuBar \
        -m com.canonical.dbusmenu.EventGroup "[(98, 'clicked', <0>, 0), (99, 'clicked', <0>, 0)]" 2>&1) &&
        e2e_fail "an EventGroup of unknown ids was answered: $answer"
    item_answers || e2e_fail "the item no longer answers"
    process_running "$pid"
}

# ---------------------------------------------------------------------------
# A tray that read the layout before the Setup dialog opened: its clicks run
# nothing while the dialog holds the window.

visible_setup_dialogs() { e2e_visible_windows "$pid" "Pelmar Setup" | wc -l; }
setup_dialog_shown() { (($(visible_setup_dialogs) >= 1)); }

# Clicks Setup... in the menu as the tray read it at the start and waits for
# the dialog; the ids of Setup... and Close are in setup and close.
open_setup_from_the_tray() {
    setup=$(menu_id_of "Setup...")
    close=$(menu_id_of "_Close")
    [ -n "$setup" ] && [ -n "$close" ] || e2e_fail "the layout has no Setup... or Close"
    click_menu_item "$setup"
    e2e_wait_until "$e2e_step_wait" setup_dialog_shown || e2e_fail "Setup... opened no dialog"
}

# Escape closes the dialog; then Close from the menu ends the program, as
# the menu works again.
close_setup_then_the_program() {
    e2e_activate "$(e2e_visible_windows "$pid" "Pelmar Setup")"
    e2e_keys Escape
    e2e_wait_until "$e2e_step_wait" dialog_gone "Pelmar Setup" || e2e_fail "the Setup dialog did not close"
    click_menu_item "$(menu_id_of "_Close")"
    e2e_wait_exit "$pid"
    [ "$e2e_exit_status" = 0 ] || e2e_fail "Close ended the program with status $e2e_exit_status"
}

case_stale_setup_clicks_open_one_dialog() {
    seed_fast_profile
    start_program_on_bus
    local setup close
    open_setup_from_the_tray
    click_menu_item "$setup"
    sleep 1
    (($(visible_setup_dialogs) == 1)) || e2e_fail "$(visible_setup_dialogs) Setup dialogs are open"
    close_setup_then_the_program
}

case_stale_close_click_under_setup() {
    seed_fast_profile
    start_program_on_bus
    local setup close
    open_setup_from_the_tray
    click_menu_item "$close"
    sleep 1
    e2e_running "$pid" || e2e_fail "Close from the earlier layout ended the program under Setup"
    (($(visible_setup_dialogs) == 1)) || e2e_fail "the Setup dialog did not stay"
    close_setup_then_the_program
}

# ---------------------------------------------------------------------------
# Floods: two clients send 10,000 calls each at once, without waiting for a
# reply. The program answers them all; once they are answered an ordinary
# call is answered within a second, and the memory the flood took is given
# back.

bus_flood_tool() {
    local tool=${PELMAR_BUS_FLOOD:-$(dirname "$PELMAR")/tests/faults/bus_flood}
    [ -x "$tool" ] || e2e_fail "no bus_flood at $tool"
    echo "$tool"
}

# Floods with calls of kind $1 and checks the program afterwards.
flood_and_recover() {
    local kind=$1 tool before after i floods=()
    tool=$(bus_flood_tool)
    seed_fast_profile
    start_program_on_bus
    # The memory of a program that has settled after its first samples.
    sleep 3
    before=$(rss_kb)
    for i in 1 2; do
        "$tool" "$item" "$kind" 10000 >"$e2e_dir/logs/flood-$i" 2>&1 &
        floods+=($!)
        e2e_pids+=($!)
    done
    for i in "${floods[@]}"; do
        wait "$i" || e2e_fail "a flood's calls were not all answered: $(cat "$e2e_dir"/logs/flood-*)"
    done
    e2e_note "$(cat "$e2e_dir"/logs/flood-*)"
    process_running "$pid"
    item_answers || e2e_fail "an ordinary call after the flood got no answer within a second"
    e2e_wait_until 10 rss_back_near "$before" ||
        e2e_fail "the program holds $(rss_kb) kB after the flood, $before kB before it"
    e2e_note "memory: $before kB before the flood, $(rss_kb) kB after"
}
rss_back_near() { (($(rss_kb) <= $1 + 8192)); }

case_property_flood_leaves_no_memory_behind() { flood_and_recover properties; }
case_layout_flood_leaves_no_memory_behind() { flood_and_recover layout; }

# ---------------------------------------------------------------------------
# Watchers that have no host, or answer with junk: the XEmbed tray keeps the
# icon. The tests' own watcher (tests/e2e/sni_watcher) reads "host" and
# "no host" from the fifo opened on descriptor watcher_input.

watcher_input=""
start_test_watcher() {
    local watcher=${E2E_SNI_WATCHER:-$(dirname "$PELMAR")/tests/e2e/sni_watcher}
    [ -x "$watcher" ] || e2e_fail "no StatusNotifierWatcher at $watcher"
    local fifo="$e2e_dir/watcher-input"
    mkfifo "$fifo"
    exec {watcher_input}<>"$fifo"
    "$watcher" "$@" <"$fifo" >"$e2e_dir/logs/watcher" 2>&1 &
    e2e_pids+=($!)
    e2e_wait_until "$e2e_step_wait" watcher_running || e2e_fail "the test watcher is not on the bus"
}
item_registered_with_watcher() { [ -s "$e2e_dir/logs/watcher" ]; }

# The program registered with the watcher and its icon stays docked.
registered_and_docked() {
    wait_docked "$1"
    e2e_wait_until "$e2e_step_wait" item_registered_with_watcher ||
        e2e_fail "the item did not register with the watcher"
    sleep 1
    docked || e2e_fail "the icon left the XEmbed tray: $1"
}

case_watcher_without_host_leaves_the_xembed_tray() {
    start_test_watcher --no-host
    seed_fast_profile
    start_tint2
    start_program
    registered_and_docked "with a watcher that has no host"
    echo host >&"$watcher_input"
    e2e_wait_until "$e2e_step_wait" not_docked ||
        e2e_fail "the icon stayed in the XEmbed tray after a host registered"
    echo "no host" >&"$watcher_input"
    wait_docked "after the host went away"
    process_running "$pid"
}

case_junk_watcher_leaves_the_xembed_tray() {
    start_test_watcher --junk
    seed_fast_profile
    start_tint2
    start_program
    registered_and_docked "with a watcher whose answers are junk"
    process_running "$pid"
}
