"""The common ground of the end-to-end test classes that drive the real zumbeta.

    class AlarmTest(ZumbetaTestCase):
        def test_something(self):
            program, app, window = self.start(["15"], wall_clock="2026-12-15 10:50:00")

Each class gets one Desktop (pyatspi stays bound to the first accessibility bus it sees in a
process), one sound server (`sound_server`: harness.audio's SoundServer, PulseAudio, unless the
class names another, e.g. PipeWireServer) and one MockLogind: every zumbeta it starts plays into
the server's sink and can reach only the mock with a power request. Each started program is
stopped at the end of its test, and its output must then hold no sanitizer report.
"""

import os
import re
import unittest

from harness.audio import SoundServer
from harness.desktop import Desktop, wait_until
from harness.system_bus import MockLogind


def sanitizer_reports(program):
    return re.findall(r"runtime error:.*|ERROR: AddressSanitizer.*", program.output())


def open_action_dialog(desktop, a11y, app, window):
    """Opens the action dialog by a click on its link."""
    desktop.click(*a11y.center(a11y.find(window, name="Configurar acción")))
    return a11y.window(app, "Configuración de la acción")


def set_alarm_time(desktop, a11y, app, window, hour, minute, action_toggles=(), arm=False):
    """Sets the alarm time through its dialog, opened by a click on the alarm time; then toggles
    the named boxes of the action dialog, if any are given, and ticks "Chequear para activar"
    when asked to arm. Returns that box."""
    desktop.click(*a11y.center(a11y.find(window, role="link", name="???")))
    dialog = a11y.window(app, "Configuración de la alarma")
    for field, value in (("Hora (entre 0 y 23)", hour), ("Minutos (entre 0 y 59)", minute)):
        a11y.find(dialog, name=field).queryEditableText().setTextContents(str(value))
    a11y.do_action(a11y.find(dialog, name="OK", role="push button"), "Press")
    a11y.find(window, name=f"{hour}:{minute}", role="link")
    if action_toggles:
        action = open_action_dialog(desktop, a11y, app, window)
        for box in action_toggles:
            a11y.do_action(a11y.find(action, name=box), "Toggle")
        a11y.do_action(a11y.find(action, name="OK", role="push button"), "Press")
        wait_until(lambda: not a11y.is_showing(action), message="the action dialog to close")
    armed = a11y.find(window, name="Chequear para activar")
    if arm:
        a11y.do_action(armed, "Toggle")
    return armed


class ZumbetaTestCase(unittest.TestCase):
    # Whether the desktop has a notification area (trayer).
    tray = False
    # The kind of desktop: X11 (Desktop) or Wayland (harness.wayland.WaylandDesktop).
    desktop_class = Desktop
    # What makes the class's sound server: harness.audio's SoundServer or PipeWireServer, or a
    # callable that returns one.
    sound_server = SoundServer

    @classmethod
    def setUpClass(cls):
        cls.sound = cls.enterClassContext(cls.sound_server())
        cls.logind = cls.enterClassContext(MockLogind())
        env = dict(cls.sound.env)
        env.pop("XDG_RUNTIME_DIR", None)
        env.update(cls.logind.env)
        cls.desktop = cls.enterClassContext(cls.desktop_class(tray=cls.tray, extra_env=env))
        from harness import accessibility

        cls.a11y = accessibility

    def setUp(self):
        self.logind.clear_calls()

    def start_program(self, args=(), wall_clock=None, env=None):
        """Starts zumbeta; it is stopped, and its output checked, when the test ends."""
        program = self.desktop.start_zumbeta(args, wall_clock=wall_clock, env=env)
        # Cleanups run last-in first: the output is read once the program has ended.
        self.addCleanup(lambda: self.assertEqual([], sanitizer_reports(program)))
        self.addCleanup(program.stop)
        return program

    def start(self, args=(), wall_clock=None, timeout=40, env=None):
        """Starts zumbeta and waits for its main window on the accessibility bus."""
        program = self.start_program(args, wall_clock, env)
        app = self.a11y.application(program.pid, timeout=timeout)
        window = self.a11y.window(app, "Zumbeta", timeout=timeout)
        return program, app, window

    def start_copy_of_another_session(self):
        """A Zumbeta with a runtime folder of its own, as in another session: no copy of this
        session's, so it runs beside it with a window of its own."""
        runtime = os.path.join(self.desktop.scratch, "other-runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        return self.start_program(env={"XDG_RUNTIME_DIR": runtime})

    def second_start(self, env=None):
        """Starts zumbeta again, as a person would while it runs; the later copy must end at
        once, having alerted the running one."""
        later = self.desktop.start_zumbeta(env=env)
        self.assertEqual(0, later.wait(timeout=30), later.output()[-3000:])

    def open_action_dialog(self, app, window):
        return open_action_dialog(self.desktop, self.a11y, app, window)

    def set_alarm_time(self, app, window, hour, minute, action_toggles=(), arm=False):
        """See the module's set_alarm_time."""
        return set_alarm_time(self.desktop, self.a11y, app, window, hour, minute,
                              action_toggles, arm)
