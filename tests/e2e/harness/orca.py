"""Orca, the screen reader, on a Desktop: what it says, read from its debug log.

    with ScreenReader(desktop) as orca:
        mark = orca.mark()
        desktop.key("Tab")
        orca.wait_to_say("[+] link.", "Menú.", since=mark)

Orca writes every utterance to its debug log as `SPEECH OUTPUT: '...'`, whether or not a
synthesizer answers, so no audio is needed. Its speech client starts a speech-dispatcher of its
own when none answers; the test's own one answers first: its dummy module plays into the
desktop's sound server (the test's SoundServer, a null sink), which stops at once when Orca
interrupts it (into ALSA's "null" device Orca now and then hung on an interruption). Orca is
run from its Python module rather than /usr/bin/orca: that script buffers its log and refuses to
start beside any other Orca of the same user, as there may be on a shared machine.
"""

import contextlib
import os
import re
import shutil
import subprocess

from harness.desktop import wait_until
from harness.measured import require_measured
from harness.processes import stop

_SPEECHD_CONFIG = """LogLevel 3
AudioOutputMethod "pulse"
AddModule "dummy" "sd_dummy" ""
DefaultModule dummy
"""

# Orca's own start, with its log written line by line so the test reads it as it is spoken.
_LAUNCHER = """
import sys
from orca import debug
debug.debugLevel = debug.LEVEL_INFO
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(sys.argv[1], "w", buffering=1, encoding="utf-8")
from orca import orca
manager = orca.getSettingsManager()
manager.activate(None, {})
sys.path.insert(0, manager.getPrefsDir())
sys.exit(orca.main())
"""

# An utterance, then the voice it is spoken in: SPEECH OUTPUT: 'Screen reader on.'{...}
_SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'(?:\{.*\})?$")


def missing():
    """What Orca needs that is not installed here, or None."""
    for program in ("orca", "speech-dispatcher"):
        if shutil.which(program) is None:
            return f"{program} is not installed"
    if not os.path.exists("/usr/lib/speech-dispatcher-modules/sd_dummy"):
        return "speech-dispatcher's dummy module is missing"
    return None


class ScreenReader:
    def __init__(self, desktop):
        self.desktop = desktop
        self.folder = os.path.join(desktop.scratch, "orca")
        self.log_path = os.path.join(self.folder, "debug.out")
        self._stops = None

    def __enter__(self):
        require_measured(["orca", "--version"], (43, 1), "starting it and reading its speech log")
        os.makedirs(self.folder)
        # Whatever started is stopped, last first, when the rest fails to start or at the end.
        with contextlib.ExitStack() as stops:
            self._stops = stops
            self._start_orca(self._start_speech_server())
            self._stops = stops.pop_all()
        return self

    def __exit__(self, *exc):
        return self._stops.__exit__(*exc)

    def _start(self, args, env, log_name):
        with open(os.path.join(self.folder, log_name), "w", encoding="utf-8") as log:
            process = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                       stderr=subprocess.STDOUT, start_new_session=True)
        self._stops.callback(stop, process)
        return process

    def _log(self, name):
        try:
            with open(os.path.join(self.folder, name), encoding="utf-8", errors="replace") as log:
                return log.read()
        except FileNotFoundError:
            return ""

    def _start_speech_server(self):
        config = os.path.join(self.folder, "speechd")
        os.makedirs(os.path.join(config, "modules"))
        os.makedirs(os.path.join(config, "clients"))
        with open(os.path.join(config, "speechd.conf"), "w", encoding="ascii") as file:
            file.write(_SPEECHD_CONFIG)
        socket = os.path.join(self.folder, "speechd.sock")
        env = self.desktop.program_environment()
        server = self._start(["speech-dispatcher", "--run-single", "--timeout", "0",
                     "--communication-method", "unix_socket", "--socket-path", socket,
                     "--config-dir", config, "--log-dir", self.folder,
                     "--pid-file", os.path.join(self.folder, "speechd.pid")],
                    env, "speech-dispatcher.log")
        wait_until(lambda: os.path.exists(socket) or server.poll() is not None, timeout=20,
                   message="speech-dispatcher")
        if not os.path.exists(socket):
            raise RuntimeError("speech-dispatcher did not start: "
                               + self._log("speech-dispatcher.log")[-2000:])
        env["SPEECHD_ADDRESS"] = f"unix_socket:{socket}"
        return env

    def _start_orca(self, env):
        self.process = self._start(["/usr/bin/python3", "-c", _LAUNCHER, self.log_path], env,
                                   "orca.log")
        # Orca greets, then starts listening to the desktop's events.
        wait_until(lambda: "ORCA: Starting registry" in self._log(self.log_path), timeout=40,
                   message="Orca to start")

    def spoken(self):
        """Everything Orca has said so far, one utterance a line."""
        lines = self._log(self.log_path).splitlines()
        return [match.group(1) for match in map(_SPOKEN.search, lines) if match]

    def mark(self):
        """A point in what Orca has said, to look only at what it says afterwards."""
        return len(self.spoken())

    def said_since(self, mark):
        return self.spoken()[mark:]

    def wait_to_say(self, *utterances, since=0, timeout=15):
        """Waits until Orca has said each of `utterances` (in that order, others between) after
        `since`; returns what it said."""

        def said_in_order():
            said = self.said_since(since)
            position = 0
            for utterance in utterances:
                try:
                    position = said.index(utterance, position) + 1
                except ValueError:
                    return None
            return said

        try:
            return wait_until(said_in_order, timeout=timeout, message=f"Orca to say {utterances}")
        except AssertionError as error:
            raise AssertionError(f"{error}; it said {self.said_since(since)}") from None
