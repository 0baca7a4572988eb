#!/usr/bin/env bash
# Builds an optimised preset (the first argument; the others go to its configuration) and tests
# the Debian package made from it: lintian, its files and dependencies, the program installed from
# it. The end-to-end package test checks the sanitizer build's package; this is the one people
# install.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=$1
source scripts/machine-lock.sh
side_by_side cmake --preset "$preset" "${@:2}" >/dev/null
side_by_side cmake --build --preset "$preset" -j"$(nproc)"
desktop_tests env ZUMBETA_BUILD_DIR="$PWD/build/$preset" ZUMBETA_SOURCE_DIR="$PWD" \
    PYTHONPATH="$PWD/tests/e2e" /usr/bin/python3 -u tests/e2e/test_package_e2e.py
