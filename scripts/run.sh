#!/usr/bin/env bash
# Sets up, builds and starts the monitor.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
bash scripts/build.sh build
exec ./build/pelmar
