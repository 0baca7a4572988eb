#!/usr/bin/env bash
# Prints the versions of the system's parts that Zumbeta is built and tested with.
set -uo pipefail
package() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo "not installed"; }
echo "Built and tested on $(. /etc/os-release && echo "$PRETTY_NAME"):"
echo "  Qt $(package qt6-base-dev), GCC $(g++ -dumpfullversion), $(clang --version | head -1)"
echo "  CMake $(package cmake), libwayland $(package libwayland-client0)"
for program in sway weston xfwm4 xfce4-panel at-spi2-core pulseaudio; do
    echo "  $program $(package "$program")"
done
