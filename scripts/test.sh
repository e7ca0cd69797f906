#!/usr/bin/env bash
# Sets up, builds and runs every test: the whole suite on a normal build, then
# again on a build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh test

# CTest on build folder $1 with options; when a test fails, the log ends
# with why each failed and the state of the machine.
run_ctest() {
  local dir=$1
  shift
  local log=$dir/ctest-output.log
  if ctest --test-dir "$dir" "$@" 2>&1 | tee "$log"; then
    return 0
  fi
  bash scripts/ctest_digest.sh "$log" || true
  return 1
}

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

bash scripts/build.sh build -DBUILD_TESTING=ON -DPELMAR_WERROR=ON
run_ctest build --output-on-failure --parallel "$jobs"

bash scripts/build.sh build-sanitize -DBUILD_TESTING=ON -DPELMAR_WERROR=ON -DPELMAR_SANITIZE=ON -DPELMAR_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_ctest build-sanitize --output-on-failure --parallel "$jobs" --label-exclude e2e
