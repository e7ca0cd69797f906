#!/usr/bin/env bash
# Sets up what the monitor needs, builds the program alone and starts it as
# the calling user. Run through sudo, it installs the packages as root, then
# builds and starts the monitor as the user who called sudo; run from a root
# login itself, it says that the monitor is better run as a user of its own
# and starts it all the same, since root is then the desktop's user.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh run

if [ "$(id -u)" -eq 0 ]; then
  if [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    echo "run.sh: building and starting the monitor as $SUDO_USER, not as root"
    # runuser keeps the environment sudo passed on (DISPLAY, XAUTHORITY);
    # the session's runtime folder, which sudo drops, is the user's own.
    runtime=/run/user/$(id -u "$SUDO_USER")
    if [ -z "${XDG_RUNTIME_DIR:-}" ] && [ -d "$runtime" ]; then
      export XDG_RUNTIME_DIR=$runtime
    fi
    exec runuser -u "$SUDO_USER" -- bash scripts/run.sh
  fi
  echo "run.sh: starting the monitor as root; it needs no privileges," \
    "so start it as your own user where you have one: build/pelmar" >&2
fi

bash scripts/build.sh build -DBUILD_TESTING=OFF -- --target pelmar
exec ./build/pelmar
