#!/usr/bin/env bash
# The whole test command. On this machine: the checks, the sanitizer build and every test
# (scripts/check.sh), a short fuzzing pass, a clang build (RelWithDebInfo, warnings as errors, as
# distributions build with other compilers and flags) whose package is tested, and the Windows
# build. Meanwhile, as root, the same checks and tests and the release package in a Debian 13
# root (scripts/debian13.sh), whose log goes to build/debian13.log. Arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/machine-lock.sh
stage_log=build/debian13.log
debian13=
if [[ $(id -u) -eq 0 ]]; then
    scripts/deps.sh --root
    scripts/debian13.sh "$@" >"$stage_log" 2>&1 &
    debian13=$!
    echo "Debian 13 stage started (log: $stage_log)"
else
    echo "Debian 13 stage skipped: it needs root to make and enter its root"
fi
finish_debian13() {
    [[ -n $debian13 ]] || return 0
    local status=0
    wait "$debian13" || status=$?
    debian13=
    if [[ $status -ne 0 ]]; then
        cat "$stage_log"
        echo "Debian 13 stage failed ($status)"
        return "$status"
    fi
    # The versions it ran on, each ctest run's summary and its time.
    grep -E -A8 '^Built and tested on' "$stage_log" || true
    grep -E 'tests passed|tests failed|^Ran [0-9]+ test|^OK|^Debian 13 stage took' "$stage_log" || true
    echo "Debian 13 stage passed"
}
# A failure here still waits for the stage and shows its outcome.
trap 'finish_debian13 || true' EXIT

scripts/deps.sh --test
scripts/versions.sh
scripts/check.sh "$@"
# Every outside input fuzzed from its seeds, the same way on every machine; fuzz/run alone
# fuzzes longer from random seeds to find new faults.
side_by_side fuzz/run --gate
scripts/test-package.sh clang
side_by_side scripts/windows.sh
trap - EXIT
finish_debian13
