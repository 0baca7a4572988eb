# Sourced by the test scripts. scripts/test.sh runs them on the machine and in a Debian 13 root at
# once; both sides share one lock file, build/machine.lock. Work that may share the processors
# with the other side's holds it shared; what must have them to itself holds it alone: the tests
# that measure time and, on a machine of two processors, every run of end-to-end tests (there four
# sanitizer-built programs with their desktops, compositors and screen reader miss their waits).
machine_lock=build/machine.lock
mkdir -p build
side_by_side() { flock -s "$machine_lock" "$@"; }
alone() { flock -x "$machine_lock" "$@"; }
desktop_tests() {
    if (($(nproc) > 2)); then side_by_side "$@"; else alone "$@"; fi
}
