#!/usr/bin/env bash
# Configures and builds one build folder:
#   build.sh DIR [cmake configure options...] [-- cmake --build options...]
set -euo pipefail
dir=$1
shift
configure=()
while (($#)) && [ "$1" != -- ]; do
  configure+=("$1")
  shift
done
if (($#)); then shift; fi
cmake -S "$(dirname "$0")/.." -B "$dir" "${configure[@]}"
cmake --build "$dir" --parallel "$(nproc)" "$@"
