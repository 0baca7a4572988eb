#!/usr/bin/env bash
# Checks the sources' format and lint, builds Zumbeta with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test, the end-to-end ones on their own headless X
# server, sound server and buses. Arguments go to ctest.
#
# scripts/test.sh runs this on the machine and in a Debian 13 root at once: the tests labelled
# `timing` (which measure time) never share the processors with the other side's work, nor, on a
# small machine, do the others (scripts/machine-lock.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/machine-lock.sh
scripts/lint.sh
side_by_side cmake --preset asan >/dev/null
side_by_side cmake --build --preset asan -j"$(nproc)"
# Five rounds of twenty copies started at once; the full trial takes twenty.
export ZUMBETA_RACE_ROUNDS="${ZUMBETA_RACE_ROUNDS:-5}"
# Each script waits on its own X server and buses far more than it computes: three at a time, two
# on a small machine.
status=0
desktop_tests ctest --preset asan -j"$(($(nproc) > 2 ? 3 : 2))" -LE timing "$@" || status=$?
alone ctest --preset asan -L timing "$@" || status=$?
exit "$status"
