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
# Every outside input fuzzed from its seeds, the same way on every machine; fuzz/run alone
# fuzzes longer from random seeds to find new faults.
fuzz/run --gate
cmake --preset clang >/dev/null
cmake --build --preset clang -j"$(nproc)"
scripts/windows.sh
