"""Ending the processes a test started."""

import os
import signal
import subprocess


def stop(process, timeout=5):
    """Ends a process politely, then for sure; a stopped one (SIGSTOP) is woken to hear it. A
    process that leads its own group (a service started in a session of its own) ends with what
    it started there: a bus's activated services (the accessibility registry) leave the bus's
    tree, and one still running with the test's output open keeps ctest waiting for it."""
    if process is None or process.poll() is not None:
        return
    leads_group = os.getpgid(process.pid) == process.pid

    def send(signal_number):
        try:
            if leads_group:
                os.killpg(process.pid, signal_number)
            else:
                process.send_signal(signal_number)
        except ProcessLookupError:
            pass

    send(signal.SIGCONT)
    send(signal.SIGTERM)
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        send(signal.SIGKILL)
        process.wait()
    if leads_group:
        send(signal.SIGKILL)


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
