#!/usr/bin/env bash
# After a CTest run that failed: one line per failed test with the first line
# of its output that says why, then the machine's state, so that the end of a
# long log tells what went wrong.
#   ctest_digest.sh CTEST_OUTPUT_LOG
set -euo pipefail
log=$1
echo "==== why each test failed (first line of its output that says so)"
awk '
  function flush() { if (name != "") print name ": " (why != "" ? why : "(no reason printed)"); name = ""; why = "" }
  /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
    flush()
    if ($0 ~ /\*\*\*(Failed|Timeout|Exception)|Failed +[0-9.]+ sec|Not Run/) {
      name = $0; sub(/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /, "", name); sub(/ .*/, "", name)
      if ($0 ~ /Timeout/) why = "timed out"
    }
    next
  }
  /^ +Start +[0-9]+: / || /^[0-9]+% tests passed/ { flush(); next }
  name != "" && why == "" && /FAIL|Failure|[Ee]rror|[Ee]xpected|Which is|not found|Assertion|runtime error|Sanitizer/ {
    why = substr($0, 1, 300)
  }
  END { flush() }
' "$log"
echo "==== the machine: $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)," \
  "$(awk '/MemAvailable/ {printf "%d MB available", $2 / 1024}' /proc/meminfo)," \
  "$(df -h --output=avail "${TMPDIR:-/tmp}" | tail -n 1 | tr -d ' ') free in ${TMPDIR:-/tmp};" \
  "LANG=${LANG:-} LC_ALL=${LC_ALL:-} TMPDIR=${TMPDIR:-} user $(id -un)"
