"""Ending the processes a test started."""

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
