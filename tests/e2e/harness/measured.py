"""The real programs these tests were measured against. A newer version than the one a harness
reads (window lists, speech logs, panel requests) skips its test with one line saying so, until
the harness is measured there too; the same or an older version runs it."""

import re
import subprocess
import unittest


def _version(command):
    try:
        output = subprocess.run(command, capture_output=True, text=True, timeout=30).stdout
    except (OSError, subprocess.TimeoutExpired):
        return None
    found = re.search(r"(\d+)\.(\d+)", output)
    return ((int(found.group(1)), int(found.group(2))), output.strip().splitlines()[0]) \
        if found else None


def require_measured(command, measured, what):
    """Skips the test when `command` (which prints a version) reports one above `measured`
    (major, minor); `what` says what has not been measured there yet."""
    version = _version(command)
    if version and version[0] > measured:
        raise unittest.SkipTest(f"{version[1]}: {what} not yet measured with it "
                                f"(measured with {measured[0]}.{measured[1]})")
