#!/usr/bin/env bash
# Cross-builds Zumbeta for 64-bit Windows with mingw-w64 against the Qt for Windows kept beside
# the project (../shared/windows/), runs its tests under Wine on a private X server and makes the
# portable zip, build/windows/zumbeta-<version>-win64.zip. ZUMBETA_WINDOWS_QT names another copy
# of the Qt archive.
set -euo pipefail
cd "$(dirname "$0")/.."
qt_archive=$(realpath -m "${ZUMBETA_WINDOWS_QT:-../shared/windows/qt6.4.2-mingw-w64-x86_64.tar.xz}")
if [[ ! -f $qt_archive ]]; then
    echo "Windows build skipped: no Qt for Windows at $qt_archive."
    exit 0
fi
scripts/deps.sh --windows
# Every program of the build is a 64-bit one, run by Wine's 64-bit loader itself: Debian's `wine`
# wrapper prefers the 32-bit loader once wine32 is installed, and some kernels refuse 32-bit
# programs. Programs Wine starts in turn use the same loader.
export WINELOADER=/usr/lib/wine/wine64

build=$PWD/build/windows
qt=$build/qt6.4.2-mingw-w64-x86_64
mkdir -p "$build"
if [[ ! -f $qt/.unpacked || $qt_archive -nt $qt/.unpacked ]]; then
    rm -rf "$qt"
    tar -C "$build" -xJf "$qt_archive"
    touch "$qt/.unpacked"
fi

# Warnings are errors, as in the Linux presets; GCC 12's maybe-uninitialized misfires on
# std::optional<QString> once optimised.
cmake -S . -B "$build/zumbeta" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    -DCMAKE_CXX_FLAGS=-Wno-maybe-uninitialized \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$WINELOADER" >/dev/null
cmake --build "$build/zumbeta" -j"$(nproc)"

# Wine finds the Qt and compiler libraries through WINEPATH; its prefix lives in the build folder
# and is made once. Nothing of Wine reaches the host's buses or its menus.
runtime_dirs=()
for library in libstdc++-6.dll libwinpthread-1.dll; do
    runtime_dirs+=("Z:$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=$library)")")
done
export WINEPATH="Z:$qt/bin;${runtime_dirs[0]};${runtime_dirs[1]}"
export WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d"
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$build/no-system-bus
export DBUS_SESSION_BUS_ADDRESS=unix:path=$build/no-session-bus
if [[ ! -f $WINEPREFIX/system.reg ]]; then
    # Without the search path: with 32-bit Wine installed, wineboot's 32-bit side would load
    # 64-bit libraries from it and fail.
    env -u DISPLAY -u WINEPATH "$WINELOADER" wineboot --init
    wineserver --wait
fi

# The Windows services' own test makes real windows, and Wine needs an X server for those; the
# end-to-end cases start X servers of their own.
rm -f "$build/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$build/display" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
until [[ -s $build/display ]]; do sleep 0.1; done
export DISPLAY=":$(head -n1 "$build/display")"

# The dialogs' and the keyboard's tests are left out: each dialog case waits some seconds under
# Wine, and window and menu placement and accessible names differ on Wine's offscreen platform
# (its small screen moves a menu opened near its edge).
ctest --test-dir "$build/zumbeta" --output-on-failure -E '^test_(about|dialogs|keyboard)$'
kill "$xvfb" 2>/dev/null || true

(cd "$build/zumbeta" && cpack -G ZIP >/dev/null)
cp "$build/zumbeta/zumbeta-"*-win64.zip "$build/"
echo "Windows build: $(ls "$build"/zumbeta-*-win64.zip)"

# The installer, run as a Windows user runs it.
if ! command -v makensis >/dev/null; then
    echo "Windows installer skipped: no makensis (Debian's nsis)."
else
    (cd "$build/zumbeta" && cpack -G NSIS >/dev/null)
    cp "$build/zumbeta/zumbeta-"*-setup.exe "$build/"
    PYTHONPATH=$PWD/tests/e2e ZUMBETA_WINE=$WINELOADER /usr/bin/python3 -u tests/windows/test_installer.py \
        "$(ls "$build"/zumbeta-*-setup.exe)" "$build/wine-installer"
    echo "Windows installer: $(ls "$build"/zumbeta-*-setup.exe)"
fi
