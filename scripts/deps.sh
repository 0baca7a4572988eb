#!/usr/bin/env bash
# Installs the Debian packages Zumbeta needs to build (and, with --test, to run its tests),
# only when some are missing.
set -euo pipefail

build_packages=(
    cmake g++ clang make pkg-config clang-format
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-wayland libgl-dev
    libasound2-dev libasound2-plugins libsndfile1-dev libxcb1-dev
    sound-theme-freedesktop fonts-dejavu-core fonts-liberation2
)
test_packages=(
    xvfb xauth x11-utils xdotool imagemagick trayer python3-xlib
    dbus dbus-x11 at-spi2-core python3 python3-pyatspi python3-dbusmock python3-dbus python3-numpy
    pulseaudio pulseaudio-utils alsa-utils faketime
    desktop-file-utils appstream dpkg-dev file python3-pyflakes lintian
    weston python3-xlib libclang-rt-14-dev
)

packages=("${build_packages[@]}")
if [[ "${1:-}" == "--test" ]]; then
    packages+=("${test_packages[@]}")
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
