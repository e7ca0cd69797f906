#!/usr/bin/env bash
# Sets up, builds and runs every test: the whole suite on a normal build, then
# again on a build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh test

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

bash scripts/build.sh build -DBUILD_TESTING=ON -DPELMAR_WERROR=ON
ctest --test-dir build --output-on-failure --parallel "$jobs"

bash scripts/build.sh build-sanitize -DBUILD_TESTING=ON -DPELMAR_WERROR=ON -DPELMAR_SANITIZE=ON -DPELMAR_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure --parallel "$jobs" --label-exclude e2e
