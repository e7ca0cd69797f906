#!/usr/bin/env bash
# Installs from Debian's packages what this machine lacks of one set:
#   setup-debian.sh run      what building and running the monitor needs
#   setup-debian.sh package  that, and what making the Debian package needs
#   setup-debian.sh test     all of that, and whatever the tests need
# --list prints the set's packages, one a line, and installs nothing.
# Needs root for apt-get: as another user it runs that step alone with sudo.
set -euo pipefail

# Building and running the program: the compiler, CMake, Qt 6 with its xcb
# (in libqt6gui6, pulled in by qt6-base-dev) and Wayland platform plugins,
# xcb and Xlib for the icon window, the XEmbed tray and the X server's
# going away, and a font for the dialogs.
run_packages=(
  g++ make cmake pkg-config
  qt6-base-dev libgl-dev qt6-wayland libxcb1-dev libxcb-shm0-dev libx11-dev
  fonts-dejavu-core
)

# Making the Debian package: dpkg-shlibdeps works out its dependencies, and
# CPack finds the executables to give it with file.
package_packages=(
  dpkg-dev file
)

# The tests only. Test tools go here, never above; x11-apps gives the soak
# run its yardstick (xload).
test_packages=(
  clang-format clang-tidy
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool openbox x11-utils imagemagick
  sway waybar grim wtype jq dbus-daemon libglib2.0-bin
  tint2 twm xfce4-panel dbus-bin x11-apps
  desktop-file-utils appstream man-db librsvg2-bin
  fuse3 libfuse3-dev inotify-tools
  dunst
  at-spi2-core gir1.2-atspi-2.0 python3-gi
)

usage() {
  echo "usage: setup-debian.sh run|package|test [--list]" >&2
  exit 2
}

(($# >= 1 && $# <= 2)) || usage
case $1 in
  run) packages=("${run_packages[@]}") ;;
  package) packages=("${run_packages[@]}" "${package_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${package_packages[@]}" "${test_packages[@]}") ;;
  *) usage ;;
esac
if (($# == 2)); then
  [ "$2" = --list ] || usage
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
((${#missing[@]})) || exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "setup-debian.sh: installing ${missing[*]} needs root, and sudo is not installed" >&2
    exit 1
  fi
  as_root=(sudo)
fi
apt=(apt-get -o DPkg::Lock::Timeout=600)
echo "Installing from Debian's packages: ${missing[*]}"
"${as_root[@]}" "${apt[@]}" update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
