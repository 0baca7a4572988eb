#!/usr/bin/env bash
# Checks the sources' format and lint, builds Zumbeta with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test, the end-to-end ones on their own headless X
# server, sound server and buses. Arguments go to ctest.
#
# scripts/test.sh runs this on the machine and in a Debian 13 root at once. Both hold
# build/timing.lock (one file for both) shared while they build and test, and alone while the
# tests labelled `timing` (which measure time) run, so those never share the processors with the
# other side's heavy work.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/lint.sh
mkdir -p build
lock=build/timing.lock
flock -s "$lock" cmake --preset asan >/dev/null
flock -s "$lock" cmake --build --preset asan -j"$(nproc)"
# Five rounds of twenty copies started at once; the full trial takes twenty.
export ZUMBETA_RACE_ROUNDS="${ZUMBETA_RACE_ROUNDS:-5}"
# Each script waits on its own X server and buses far more than it computes: three at a time, two
# on a small machine, where the other side's tests run too.
status=0
flock -s "$lock" ctest --preset asan -j"$(($(nproc) > 2 ? 3 : 2))" -LE timing "$@" || status=$?
flock -x "$lock" ctest --preset asan -L timing "$@" || status=$?
exit "$status"
