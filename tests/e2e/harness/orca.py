"""Orca, the screen reader, on a Desktop: what it says, read from its debug log.

    with ScreenReader(desktop) as orca:
        mark = orca.mark()
        desktop.key("Tab")
        orca.wait_to_say("[+] link.", "Menú.", since=mark)

Orca writes every utterance to its debug log as `SPEECH OUTPUT: '...'`, whether or not a
synthesizer answers, so no audio is needed. Its speech client starts a speech-dispatcher of its
own when none answers; the test's own one answers first, with a voice that plays nothing: Orca
waits for the speech server each time it interrupts itself, and a module playing sound (even into
a null sink) now and then kept it waiting there, and with it the keys it listens to. Orca is run
from its Python module rather than /usr/bin/orca: that script buffers its log and refuses to
start beside any other Orca of the same user, as there may be on a shared machine.
"""

import contextlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

from harness.desktop import wait_until
from harness.measured import require_measured
from harness.processes import stop

_SPEECHD_CONFIG = """LogLevel 3
AudioOutputMethod "pulse"
AddModule "silent" "sd_generic" "silent.conf"
DefaultModule silent
"""

# A voice that speaks nothing: each utterance is a program that ends at once, so there is never
# sound to cut off when Orca interrupts itself.
_SILENT_MODULE_CONFIG = """GenericExecuteSynth "true"
AddVoice "en" "MALE1" "en"
"""

# Orca's own start, with its log written line by line so the test reads it as it is spoken.
# Orca 48 names its calls in snake_case where Orca 43 used camelCase.
_LAUNCHER = """
import sys
from orca import debug
debug.debugLevel = debug.LEVEL_INFO
# Orca 43 also logs every event at that level unless told not to; Orca 48 has no such setting.
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(sys.argv[1], "w", buffering=1, encoding="utf-8")
from orca import orca, settings_manager

def call(owner, name, old_name, *args):
    return (getattr(owner, name, None) or getattr(owner, old_name))(*args)

manager = call(settings_manager, "get_manager", "getManager")
manager.activate(None, {})
sys.path.insert(0, call(manager, "get_prefs_dir", "getPrefsDir"))
sys.exit(orca.main())
"""

# Orca logs this as it starts listening to the desktop's events (43, then 48).
_LISTENING = re.compile(r"ORCA: Starting (?:registry|Atspi main event loop)")

# An utterance, then the voice it is spoken in: SPEECH OUTPUT: 'Screen reader on.'{...} (Orca 43
# writes no space before the voice, Orca 48 one).
_SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)' ?(?:\{.*\})?$")


def _in_any_version(utterance):
    """An utterance as both Orca 43 and 48 say it: 48 ends some without 43's full stop."""
    return utterance.removesuffix(".")


def missing():
    """What Orca needs that is not installed here, or None."""
    for program in ("orca", "speech-dispatcher"):
        if shutil.which(program) is None:
            return f"{program} is not installed"
    if not os.path.exists("/usr/lib/speech-dispatcher-modules/sd_generic"):
        return "speech-dispatcher's generic module is missing"
    return None


class ScreenReader:
    def __init__(self, desktop):
        self.desktop = desktop
        self.folder = None
        self.log_path = None
        self._stops = None

    def __enter__(self):
        require_measured(["orca", "--version"], (48, 1), "starting it and reading its speech log")
        # A folder of its own for each Orca started on the desktop.
        self.folder = tempfile.mkdtemp(prefix="orca-", dir=self.desktop.scratch)
        self.log_path = os.path.join(self.folder, "debug.out")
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
        for name, text in (("speechd.conf", _SPEECHD_CONFIG),
                           ("modules/silent.conf", _SILENT_MODULE_CONFIG)):
            with open(os.path.join(config, name), "w", encoding="ascii") as file:
                file.write(text)
        socket = os.path.join(self.folder, "speechd.sock")
        env = self.desktop.program_environment()
        # Speech Dispatcher 0.12 once ended on a loaded machine while it loaded its modules,
        # before it listened, with nothing in its log to say why: it gets a second start.
        for attempt in (1, 2):
            server = self._start(["speech-dispatcher", "--run-single", "--timeout", "0",
                                  "--communication-method", "unix_socket", "--socket-path",
                                  socket, "--config-dir", config, "--log-dir", self.folder,
                                  "--pid-file", os.path.join(self.folder, "speechd.pid")],
                                 env, "speech-dispatcher.log")
            try:
                self._wait_ready(server, lambda: os.path.exists(socket), "speech-dispatcher", 20)
                break
            except RuntimeError as error:
                if attempt == 2:
                    raise
                print(f"starting the speech server again: {error}", file=sys.stderr)
        env["SPEECHD_ADDRESS"] = f"unix_socket:{socket}"
        return env

    def _start_orca(self, env):
        self.process = self._start(["/usr/bin/python3", "-c", _LAUNCHER, self.log_path], env,
                                   "orca.log")
        # Orca greets, then starts listening to the desktop's events.
        self._wait_ready(self.process, lambda: _LISTENING.search(self._log(self.log_path)), "orca",
                         40)

    def _wait_ready(self, process, ready, name, timeout):
        """Waits until `ready()` or until `process` (whose output is in NAME.log) ends."""
        wait_until(lambda: ready() or process.poll() is not None, timeout=timeout,
                   message=f"{name} to start")
        if not ready():
            raise RuntimeError(f"{name} did not start (its exit status {process.poll()}): "
                               + self._log(f"{name}.log")[-2000:])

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
        `since`; returns what it said. An utterance that Orca versions word differently is a
        tuple of its forms, any of which will do."""

        def forms(utterance):
            return {_in_any_version(form)
                    for form in (utterance if isinstance(utterance, tuple) else (utterance,))}

        def said_in_order():
            said = self.said_since(since)
            heard = [_in_any_version(utterance) for utterance in said]
            position = 0
            for utterance in utterances:
                accepted = forms(utterance)
                position = next((index + 1 for index in range(position, len(heard))
                                 if heard[index] in accepted), None)
                if position is None:
                    return None
            return said

        try:
            return wait_until(said_in_order, timeout=timeout, message=f"Orca to say {utterances}")
        except AssertionError as error:
            raise AssertionError(f"{error}; it said {self.said_since(since)}") from None
