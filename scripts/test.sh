#!/usr/bin/env bash
# Checks the sources' format and lint, builds Zumbeta with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test, the end-to-end ones on their own headless X
# server, sound server and buses; then builds once more with clang (RelWithDebInfo, warnings as
# errors), as distributions build with other compilers and flags.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --test
scripts/lint.sh
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$(nproc)"
# Five rounds of twenty copies started at once; the full trial takes twenty.
# Three scripts at a time: each waits on its own X server and buses far more than it computes.
ZUMBETA_RACE_ROUNDS="${ZUMBETA_RACE_ROUNDS:-5}" ctest --preset asan -j3 "$@"
# A short fuzzing pass over every outside input; fuzz/run alone runs it longer.
fuzz/run 10
cmake --preset clang >/dev/null
cmake --build --preset clang -j"$(nproc)"
scripts/windows.sh
