#!/usr/bin/env bash
# Runs one end-to-end case against the real program:
#   run.sh CASE PROGRAM
# (E2E_MORE_CASES names further case files to source, colon-separated)
# in a session of its own: on a virtual X server (see harness.sh), or the one
# the case's session_CASE function makes (wayland.sh).
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: $0 CASE PROGRAM" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
source "$here/cases.sh"
source "$here/readout_cases.sh"
source "$here/wayland.sh"
source "$here/ending_cases.sh"
source "$here/desktops.sh"
source "$here/waiting_cases.sh"
source "$here/dialog_cases.sh"
source "$here/drive_axes_cases.sh"
source "$here/alert_cases.sh"
source "$here/uncover_cases.sh"
source "$here/a11y_cases.sh"
# Further case files, colon-separated (the fault scripts add theirs).
IFS=: read -r -a more_case_files <<<"${E2E_MORE_CASES:-}"
for case_file in "${more_case_files[@]}"; do
    [ -n "$case_file" ] && source "$case_file"
done
PELMAR=$(realpath "$2")
[ -x "$PELMAR" ] || e2e_fail "no program at $2"
declare -F "case_$1" >/dev/null || e2e_fail "no case $1"
# A case that asks for a session bus runs again inside a bus of its own,
# which dbus-run-session ends with the case.
if [ -n "${case_bus[$1]:-}" ] && [ -z "${E2E_OWN_BUS:-}" ]; then
    command -v dbus-run-session >/dev/null ||
        e2e_fail "dbus-run-session is not installed (scripts/setup-debian.sh installs it)"
    E2E_OWN_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
e2e_window_manager=${case_window_manager[$1]:-openbox}
if declare -F "session_$1" >/dev/null; then
    "session_$1"
else
    e2e_start_session
fi
"case_$1"
echo "PASS: $1"
