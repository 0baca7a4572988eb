#!/usr/bin/env bash
# Installs the Debian packages Zumbeta needs to build (and, with --test, to run its tests; with
# --windows, to cross-build for Windows and test that build under Wine; with --root, only what
# makes the Debian 13 root the tests also run in), only when some are missing.
set -euo pipefail

build_packages=(
    cmake g++ clang make pkg-config clang-format
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-wayland libgl-dev
    libasound2-dev libasound2-plugins libsndfile1-dev libpulse-dev libxcb1-dev
    libwayland-dev libwayland-bin wayland-protocols qt6-base-private-dev
    sound-theme-freedesktop fonts-dejavu-core fonts-liberation2
)
test_packages=(
    xvfb xauth x11-utils xdotool imagemagick trayer python3-xlib
    dbus dbus-x11 at-spi2-core python3 python3-pyatspi python3-dbusmock python3-dbus python3-numpy
    pulseaudio pulseaudio-utils alsa-utils faketime
    # PipeWire's own server and its PulseAudio server, which the sound tests start by hand. Not
    # pipewire-alsa: it makes ALSA's default PipeWire's for every program (and Debian 13's
    # conflicts with pulseaudio).
    pipewire-bin wireplumber
    desktop-file-utils appstream dpkg-dev file python3-pyflakes lintian
    weston python3-xlib libclang-rt-dev
    sway grim xfwm4 xfce4-panel xfconf
    gnome-shell gnome-shell-extension-appindicator kwin-wayland gir1.2-gtk-3.0
    orca speech-dispatcher
    strace
)
root_packages=(mmdebstrap)
windows_packages=(
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 ninja-build wine wine64 imagemagick
    xvfb xauth x11-utils xdotool trayer faketime python3 nsis
)

packages=("${build_packages[@]}")
case "${1:-}" in
--test) packages+=("${test_packages[@]}") ;;
--windows) packages+=("${windows_packages[@]}") ;;
--root) packages=("${root_packages[@]}") ;;
esac

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=()
for package in "${packages[@]}"; do
    installed "$package" || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends \
    "${missing[@]}"
