#!/usr/bin/env bash
# Builds Zumbeta with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test, the
# end-to-end ones on their own headless X server, sound server and buses.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --test
scripts/lint.sh
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$(nproc)"
ctest --preset asan "$@"
scripts/windows.sh
