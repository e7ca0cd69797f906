# Hostile neighbours of the profile: files of the user's and of other users
# beside WIN.INI, a link another user planted in a configuration folder open
# to all, and a FIFO in the lock file's place. Each case stores a field with
# Setup's OK on the real program. Sourced by hostile_neighbours.sh.

# Cases that give files to another user (nobody) need root.
profile_needs_root() {
    if [ "$(id -u)" != 0 ]; then
        echo "SKIP: only root can make files of another user"
        exit 77
    fi
}

# Setup's OK with 2048 in its first field (Memory).
store_memory_by_setup() {
    restore_window
    open_setup
    e2e_type 2048
    close_dialog_by "Pelmar Setup" Return
}

# The lines the program said on standard error so far.
program_log() { cat "$e2e_dir/logs/pelmar-$e2e_instances"; }

# Files made beside WIN.INI an hour ago, each holding its own name.
make_old_files() {
    local dir=$1 name
    shift
    for name; do
        echo "kept: $name" >"$dir/$name"
        touch -d '1 hour ago' "$dir/$name"
    done
}

expect_files_kept() {
    local dir=$1 name
    shift
    for name; do
        [ "$(cat "$dir/$name" 2>/dev/null)" = "kept: $name" ] ||
            e2e_fail "$name beside WIN.INI was removed or changed by Setup's OK"
    done
}

case_user_files_beside_win_ini_survive_setup() {
    profile_needs_root
    seed_full_profile
    local dir="$XDG_CONFIG_HOME/pelmar"
    local names=(.WIN.INI.backup .WIN.INI.orig12 .WIN.INI.bak .WIN.INI.Ab12Cd .WIN.INI.Zz9Yy8)
    make_old_files "$dir" "${names[@]}"
    # Another user's file, of a name like the temporary files of old.
    chown 65534:65534 "$dir/.WIN.INI.Zz9Yy8"
    start_program
    store_memory_by_setup
    grep -q '^MaxMem=2048$' "$(e2e_win_ini)" || e2e_fail "Setup's OK stored nothing"
    expect_files_kept "$dir" "${names[@]}"
    process_running "$pid"
}

# WIN.INI links into a folder the program's lock does not cover: what lies
# there beside the linked file stays, even with a name like a temporary's.
case_linked_profile_leaves_the_shared_folder_alone() {
    seed_full_profile
    local shared="$e2e_dir/shared"
    local names=(.win.ini.Zz9Yy8 .win.ini.pelmar-write.Zz9Yy8)
    mkdir -p "$shared"
    mv "$(e2e_win_ini)" "$shared/win.ini"
    ln -s "$shared/win.ini" "$(e2e_win_ini)"
    make_old_files "$shared" "${names[@]}"
    start_program
    store_memory_by_setup
    [ -L "$(e2e_win_ini)" ] || e2e_fail "WIN.INI is no longer a link"
    grep -q '^MaxMem=2048$' "$shared/win.ini" || e2e_fail "Setup's OK stored nothing"
    expect_files_kept "$shared" "${names[@]}"
    process_running "$pid"
}

# XDG_CONFIG_HOME is a folder open to all (sticky, like /tmp); another user
# made pelmar/ there, with WIN.INI a link to a file of the user who runs the
# program. Setup's OK must not write through that link.
case_planted_link_in_open_config_home_not_followed() {
    profile_needs_root
    local open="$e2e_dir/open" victim="$e2e_dir/victim.conf"
    mkdir -m 1777 "$open"
    printf '# the victim'\''s own settings\nkey=value\n' >"$victim"
    cp "$victim" "$e2e_dir/victim.before"
    mkdir "$open/pelmar"
    ln -s "$victim" "$open/pelmar/WIN.INI"
    chown -h 65534:65534 "$open/pelmar" "$open/pelmar/WIN.INI"
    export XDG_CONFIG_HOME="$open"
    start_program
    store_memory_by_setup
    cmp -s "$e2e_dir/victim.before" "$victim" ||
        e2e_fail "written through another user's link: $(diff "$e2e_dir/victim.before" "$victim")"
    # One line for the five refused fields, naming the folder.
    [ "$(program_log)" = "pelmar: WIN.INI not written: $open/pelmar is owned by user 65534" ] ||
        e2e_fail "not the one line about the refused write on stderr: $(program_log)"
    process_running "$pid"
}

# A FIFO in the lock file's place, with a neighbour blocked in opening it for
# writing: the program must not open it (which lets the neighbour go on), and
# stores nothing without its lock.
case_fifo_at_lock_path_keeps_its_writer_blocked() {
    seed_full_profile
    local lock="$XDG_CONFIG_HOME/pelmar/.WIN.INI.lock" released="$e2e_dir/released"
    cp "$(e2e_win_ini)" "$e2e_dir/before.ini"
    mkfifo "$lock"
    # This process itself blocks in the open until a reader opens the FIFO.
    bash -c 'exec 3>"$1"; echo released >"$2"' fifo-writer "$lock" "$released" &
    local writer=$!
    e2e_pids+=("$writer")
    start_program
    store_memory_by_setup
    sleep 0.5
    [ ! -e "$released" ] || e2e_fail "the program opened the FIFO at the lock's place: its writer went on"
    [ -p "$lock" ] || e2e_fail "the FIFO at the lock's place was replaced"
    cmp -s "$e2e_dir/before.ini" "$(e2e_win_ini)" ||
        e2e_fail "WIN.INI changed without the lock: $(diff "$e2e_dir/before.ini" "$(e2e_win_ini)")"
    process_running "$pid"
    # The neighbour was waiting all along: a reader of ours lets it go on.
    e2e_running "$writer" || e2e_fail "the FIFO's writer ended before a reader came"
    exec 4<"$lock"
    e2e_wait_until "$e2e_step_wait" test -e "$released" || e2e_fail "the FIFO's writer was not waiting on it"
    exec 4<&-
    wait "$writer" 2>/dev/null || true
}
