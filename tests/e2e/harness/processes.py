"""Ending the processes a test started."""

import os
import signal
import subprocess


def stop(process, timeout=5):
    """Ends a process politely, then for sure; a stopped one (SIGSTOP) is woken to hear it."""
    if process is None or process.poll() is not None:
        return
    process.send_signal(signal.SIGCONT)
    process.terminate()
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def alive(pid):
    """Whether the process runs: neither gone nor ended and waiting for its parent (a zombie)."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def stop_pid(pid):
    """Ends a process the test did not start itself (a launcher's child), if it still runs."""
    if alive(pid):
        os.kill(pid, signal.SIGKILL)
