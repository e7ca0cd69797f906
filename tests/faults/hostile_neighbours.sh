#!/usr/bin/env bash
# The program among hostile neighbours: another client on the session bus or
# the X server, files and links beside WIN.INI, slow and hung file systems.
#   hostile_neighbours.sh CASE PROGRAM
# Each case is a function case_CASE in one of the hostile_*.sh files here,
# run like an end-to-end case, in a session, bus and folders of its own.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
case_files=("$here"/hostile_*_cases.sh)
E2E_MORE_CASES=$(IFS=:; echo "${case_files[*]}")
export E2E_MORE_CASES
exec bash "$here/../e2e/run.sh" "$@"
