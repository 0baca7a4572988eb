"""Shutdown and log-off requests of the real power service, seen at mocks on private buses.

The power_request tool makes one ExitWindowsEx call with the given flags and keeps its event loop
running for a second. Every run gets a private system bus (a mock logind, or nothing) and a
private session bus (with or without a mock session manager): nothing reaches the machine.
"""

import os
import re
import subprocess
import unittest

from harness.system_bus import LOGIND_PATH, MockLogind, MockService, PrivateBus

TOOL = os.path.join(os.environ["ZUMBETA_BUILD_DIR"], "tests", "e2e", "tools", "power_request")

NORMAL = 9   # EWX_SHUTDOWN | EWX_POWEROFF
FORCED = 13  # EWX_SHUTDOWN | EWX_POWEROFF | EWX_FORCE
OLDER = 1    # EWX_SHUTDOWN
LOGOFF = 0   # EWX_LOGOFF

# name, path, interface, method, arguments the request carries
SESSION_MANAGERS = [
    ("org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager",
     "Shutdown", "", []),
    ("org.kde.Shutdown", "/Shutdown", "org.kde.Shutdown", "logoutAndShutdown", "", []),
    ("org.xfce.SessionManager", "/org/xfce/SessionManager", "org.xfce.Session.Manager",
     "Shutdown", "b", [True]),
]
# Code for a mock method that never answers in time.
HANG = "import time; time.sleep(4)"
# Code for a mock method that refuses.
REFUSE = ("raise dbus.exceptions.DBusException('not now', "
          "name='org.gnome.SessionManager.NotInRunning')")


class PowerRequestTest(unittest.TestCase):
    def setUp(self):
        self.logind = self.enter(MockLogind())
        self.session = self.enter(PrivateBus("session"))
        self.private_system_buses = {self.logind.address}

    def enter(self, context):
        value = context.__enter__()
        self.addCleanup(context.__exit__, None, None, None)
        return value

    def session_manager(self, name, path, interface, method, signature, code=""):
        manager = self.enter(MockService(self.session, name, path, interface))
        manager.add_method(interface, method, signature, "", code)
        return manager

    def start_tool(self, flags, system_address=None, extra_env=None):
        env = {key: value for key, value in os.environ.items()
               if not key.startswith("DBUS_") and key != "XDG_SESSION_ID"}
        env["DBUS_SYSTEM_BUS_ADDRESS"] = system_address or self.logind.address
        env.update(self.session.env)
        env.update(extra_env or {})
        # Never let a request near the machine's own system bus.
        self.assertIn(env.get("DBUS_SYSTEM_BUS_ADDRESS"), self.private_system_buses)
        return subprocess.Popen([TOOL, str(flags)], env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)

    def finish(self, process):
        """Waits for the tool; returns whether it handed the request on."""
        try:
            out, err = process.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            self.fail("the tool hung")
        self.assertEqual(0, process.returncode, err)
        process.stderr_text = err
        match = re.search(r"handed_on=(\d) heartbeats=(\d+)", out)
        self.assertIsNotNone(match, out)
        # About ten heartbeats in a free second; a call that blocked the loop leaves one or two.
        self.assertGreaterEqual(int(match.group(2)), 5, "the event loop was blocked")
        return match.group(1) == "1"

    def run_tool(self, flags, **kwargs):
        return self.finish(self.start_tool(flags, **kwargs))

    def test_shutdown_without_a_session_manager_asks_logind(self):
        for flags in (NORMAL, OLDER):
            with self.subTest(flags=flags):
                self.logind.clear_calls()
                self.assertTrue(self.run_tool(flags))
                self.assertEqual([("PowerOff", [True])], self.logind.calls())

    def test_forced_shutdown_goes_to_logind_past_the_session_manager(self):
        name, path, interface, method, signature, _ = SESSION_MANAGERS[0]
        manager = self.session_manager(name, path, interface, method, signature)
        self.assertTrue(self.run_tool(FORCED))
        self.assertEqual([("PowerOff", [True])], self.logind.calls())
        self.assertEqual([], [call for call in manager.calls() if call[0] == method])

    def test_shutdown_asks_the_session_manager(self):
        for name, path, interface, method, signature, arguments in SESSION_MANAGERS:
            for flags in (NORMAL, OLDER):
                with self.subTest(manager=name, flags=flags):
                    self.logind.clear_calls()
                    with MockService(self.session, name, path, interface) as manager:
                        manager.add_method(interface, method, signature, "", "")
                        self.assertTrue(self.run_tool(flags))
                        self.assertEqual([(method, arguments)],
                                         [call for call in manager.calls()
                                          if call[0] == method])
                    self.assertEqual([], self.logind.calls())

    def test_a_refusing_session_manager_leaves_the_shutdown_to_logind(self):
        name, path, interface, method, signature, _ = SESSION_MANAGERS[0]
        manager = self.session_manager(name, path, interface, method, signature, REFUSE)
        process = self.start_tool(NORMAL)
        self.assertTrue(self.finish(process))
        self.assertEqual([(method, [])], [call for call in manager.calls() if call[0] == method])
        self.assertEqual([("PowerOff", [True])], self.logind.calls())
        self.assertIn("zumbeta.power", process.stderr_text)

    def test_log_off_ends_the_session_named_by_the_environment(self):
        self.assertTrue(self.run_tool(LOGOFF, extra_env={"XDG_SESSION_ID": "c7"}))
        self.assertEqual([("TerminateSession", ["c7"])], self.logind.calls())

    def test_log_off_finds_the_own_session_by_process(self):
        session = LOGIND_PATH + "/session/c9"
        self.logind.mock().AddSession("c9", "seat0", os.getuid(), "usuario", True)
        self.logind.add_method("org.freedesktop.login1.Manager", "GetSessionByPID", "u", "o",
                               f'ret = "{session}"')
        self.logind.clear_calls()
        process = self.start_tool(LOGOFF)
        self.assertTrue(self.finish(process))
        self.assertEqual([("GetSessionByPID", [process.pid])], self.logind.calls())
        self.assertEqual([("Terminate", [])],
                         [call for call in self.logind.calls(session) if call[0] == "Terminate"])

    def test_unanswered_requests_never_block(self):
        name, path, interface, method, signature, _ = SESSION_MANAGERS[0]
        self.session_manager(name, path, interface, method, signature, HANG)
        self.assertTrue(self.run_tool(NORMAL))

        self.logind.add_method("org.freedesktop.login1.Manager", "PowerOff", "b", "", HANG)
        self.assertTrue(self.run_tool(FORCED))

    def test_no_logind_on_the_bus(self):
        empty = self.enter(PrivateBus("system"))
        self.private_system_buses.add(empty.address)
        for flags in (NORMAL, FORCED, LOGOFF):
            with self.subTest(flags=flags):
                self.assertTrue(self.run_tool(flags, system_address=empty.address))

    def test_no_system_bus_at_all(self):
        bus = self.enter(PrivateBus("system"))
        missing = "unix:path=" + os.path.join(bus.scratch, "absent")
        self.private_system_buses.add(missing)
        for flags in (FORCED, LOGOFF):
            with self.subTest(flags=flags):
                self.assertFalse(self.run_tool(flags, system_address=missing))


if __name__ == "__main__":
    unittest.main(verbosity=2)
