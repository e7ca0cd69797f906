# Hostile neighbours of the task count: processes outside the program's pid
# namespace, which /proc's link count counts (it is the whole machine's) and
# the namespace's own /proc does not list. Sourced by hostile_neighbours.sh
# after the end-to-end harness and cases.

# The program and its probe worker, the only processes of a namespace of
# their own.
own_namespace_tasks=2

# Starts the program as a container would: pid 1 of a pid namespace of its
# own, with that namespace's /proc mounted. pid is unshare's, win the
# program's window (its _NET_WM_PID is the pid inside the namespace, so the
# window is found by its title).
start_program_in_own_pid_namespace() {
    if ! unshare --pid --fork --mount-proc true 2>/dev/null; then
        echo "SKIP: no pid namespace of its own can be made here (unshare needs root or user namespaces)"
        exit 77
    fi
    local wrapper="$e2e_dir/in-own-pid-namespace"
    printf '#!/bin/sh\nexec unshare --pid --fork --mount-proc --kill-child=SIGTERM "%s"\n' "$PELMAR" >"$wrapper"
    chmod +x "$wrapper"
    PELMAR=$wrapper e2e_start_pelmar
    pid=$e2e_last_pid
    # unshare waits for its child and ignores SIGTERM meanwhile: the program
    # itself is told to end, through its own handling of the signal.
    e2e_cleanup_commands+=("end_program_in_own_pid_namespace $pid")
    win=$(timeout "$e2e_step_wait" xdotool search --sync --all --name '^Pelmar Graph$' 2>/dev/null | head -n 1) || true
    [ -n "$win" ] || e2e_fail "no window \"Pelmar Graph\" of the program in its own pid namespace"
}

# Ends the program that unshare $1 started (SIGTERM, which it handles even
# as its namespace's pid 1; SIGKILL after three seconds), and waits for
# unshare, which ends with it.
end_program_in_own_pid_namespace() {
    local unshare=$1 program i
    program=$(cat /proc/"$unshare"/task/*/children 2>/dev/null | tr -d ' ')
    [ -n "$program" ] && e2e_end_process "$program"
    for ((i = 0; i < 30; i++)); do
        e2e_running "$unshare" || return 0
        sleep 0.1
    done
}

case_tasks_counted_in_own_pid_namespace() {
    # Full headroom for the namespace's own processes.
    e2e_write_win_ini <<EOF
[PelmarGraph]
SampleRate=100
HardDrives=1
MaxTasks=$((own_namespace_tasks + 100))
EOF
    start_program_in_own_pid_namespace
    e2e_wait_until "$e2e_step_wait" task_wedge_full ||
        e2e_fail "the task wedge is not full at the start ($(task_patch_coloured) coloured pixels)"
    # Eighty more processes on the machine, none of them in the namespace:
    # counted, they would leave a fifth of the headroom.
    local sleeper sleepers=() tick
    for _ in $(seq 80); do
        sleep 600 &
        sleepers+=($!)
        e2e_pids+=($!)
    done
    for tick in $(seq 30); do
        process_running "$pid"
        task_wedge_full ||
            e2e_fail "the task wedge shrank for processes outside the namespace ($(task_patch_coloured) coloured pixels, after $tick looks)"
        sleep 0.1
    done
    for sleeper in "${sleepers[@]}"; do
        e2e_end_process "$sleeper"
    done
    task_wedge_full || e2e_fail "the task wedge is not full at the end"
}
