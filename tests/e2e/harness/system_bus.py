"""Private D-Bus buses with mock services, so no power request of a test ever reaches the machine.

    with MockLogind() as logind:
        subprocess.run([program], env={**os.environ, **logind.env})
        assert logind.calls() == [("PowerOff", [True])]

    with PrivateBus("session") as session, \\
            MockService(session, "org.gnome.SessionManager", "/org/gnome/SessionManager",
                        "org.gnome.SessionManager") as manager:
        manager.add_method("org.gnome.SessionManager", "Shutdown", "", "", "")
        ...
        manager.calls()  # [("Shutdown", [])]

Bus(kind, address) a bus already running, kind "system" or "session" (a Desktop's session bus).
    .address       its address.
    .env           {"DBUS_SYSTEM_BUS_ADDRESS": ...} or {"DBUS_SESSION_BUS_ADDRESS": ...}.
    .connection()  a python-dbus connection to it.

PrivateBus(kind)   (context manager) a Bus with a dbus-daemon of its own in a scratch folder. It
                   offers no service activation, so a name has an owner only while someone holds
                   it.

MockService(bus, name, path, interface, template=None, parameters=None)   (context manager)
                   python-dbusmock serving `name` on the bus (or, with `template`, the template's
                   objects); entered once the name has an owner.
    .calls(path=None)     -> [(method, args)] called on the main object (or on `path`), args as
                          plain Python values.
    .clear_calls(path=None)
    .add_method(interface, name, in_signature, out_signature, code, path=None)
                          python-dbusmock's Mock.AddMethod: `code` runs in the mock, `args`
                          holds the arguments and `ret` the answer.
    .mock(path=None)      the org.freedesktop.DBus.Mock interface of an object.

JoinedBus(kind, address)   (context manager) a bus that is already there (such as a Desktop's
                   session bus), with PrivateBus's .env and .connection(), for MockService.

MockLogind()       (context manager) a private system bus with python-dbusmock's logind
                   template on it (org.freedesktop.login1, /org/freedesktop/login1).
    .env, .address, .bus  the private system bus.
    .calls(), .clear_calls(), .add_method(...), .mock()  as MockService.
    .power_requests()  the calls but the sleep inhibitors, as [(method, [args])].
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import dbus

from harness.processes import stop

# The interpreter running the tests has the python3-dbusmock module they use.
PYTHON = sys.executable
LOGIND_NAME = "org.freedesktop.login1"
LOGIND_PATH = "/org/freedesktop/login1"
LOGIND_MANAGER = "org.freedesktop.login1.Manager"
MOCK_INTERFACE = "org.freedesktop.DBus.Mock"

_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
"""


def plain(value):
    """A D-Bus value as a plain Python value (dbus.Boolean -> bool, dbus.Array -> list, ...)."""
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath, dbus.Signature)):
        return str(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16,
                          dbus.UInt32, dbus.UInt64)):
        return int(value)
    if isinstance(value, dbus.Double):
        return float(value)
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(item) for item in value]
    if isinstance(value, dbus.Dictionary):
        return {plain(key): plain(item) for key, item in value.items()}
    return value


class Bus:
    def __init__(self, kind, address=None):
        if kind not in ("system", "session"):
            raise ValueError(f"unknown bus kind {kind!r}")
        self.kind = kind
        self.address = address
        self._connection = None

    @property
    def env(self):
        return {f"DBUS_{self.kind.upper()}_BUS_ADDRESS": self.address}

    def connection(self):
        if self._connection is None:
            self._connection = dbus.bus.BusConnection(self.address)
        return self._connection

    def has_owner(self, name):
        return bool(self.connection().name_has_owner(name))


class PrivateBus(Bus):
    def __init__(self, kind="system"):
        super().__init__(kind)
        self.scratch = None
        self._daemon = None

    def __enter__(self):
        self.scratch = tempfile.mkdtemp(prefix=f"zumbeta-{self.kind}-bus-")
        try:
            config = os.path.join(self.scratch, "bus.conf")
            with open(config, "w", encoding="utf-8") as file:
                file.write(_BUS_CONFIG.format(socket=os.path.join(self.scratch, "bus")))
            # Its complaints (as root, about the file limit) go to a log read only on failure.
            log_path = os.path.join(self.scratch, "bus.log")
            with open(log_path, "w", encoding="utf-8") as log:
                self._daemon = subprocess.Popen(
                    ["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address"],
                    stdout=subprocess.PIPE, stderr=log, text=True)
            self.address = self._daemon.stdout.readline().strip()
            if not self.address:
                with open(log_path, encoding="utf-8") as log:
                    raise RuntimeError("dbus-daemon gave no address: " + log.read())
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        if self._connection is not None:
            self._connection.close()
            self._connection = None
        stop(self._daemon)
        if self._daemon is not None and self._daemon.stdout:
            self._daemon.stdout.close()
        self._daemon = None
        if self.scratch:
            shutil.rmtree(self.scratch, ignore_errors=True)
            self.scratch = None
        return False


class JoinedBus(PrivateBus):
    """A bus started by someone else (a Desktop's session bus), to serve mocks on it."""

    def __init__(self, kind, address):
        super().__init__(kind)
        self.address = address

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self._connection is not None:
            self._connection.close()
            self._connection = None
        return False


class MockService:
    def __init__(self, bus, name, path, interface=None, template=None, parameters=None):
        self.bus = bus
        self.name = name
        self.path = path
        self._command = [PYTHON, "-m", "dbusmock", f"--{bus.kind}"]
        if template:
            self._command += ["--template", template]
            if parameters:
                self._command += ["--parameters", json.dumps(parameters)]
        else:
            self._command += [name, path, interface]
        self._process = None

    def __enter__(self):
        env = {**os.environ, **self.bus.env}
        self._process = subprocess.Popen(self._command, env=env, stdout=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while not self.bus.has_owner(self.name):
            if self._process.poll() is not None:
                raise RuntimeError(f"the mock of {self.name} ended with {self._process.returncode}")
            if time.monotonic() > deadline:
                stop(self._process)
                raise RuntimeError(f"the mock of {self.name} did not appear on the bus")
            time.sleep(0.05)
        return self

    def __exit__(self, *exc):
        stop(self._process)
        self._process = None
        return False

    def mock(self, path=None):
        proxy = self.bus.connection().get_object(self.name, path or self.path)
        return dbus.Interface(proxy, MOCK_INTERFACE)

    def calls(self, path=None):
        return [(str(method), plain(args))
                for _stamp, method, args in self.mock(path).GetCalls()]

    def clear_calls(self, path=None):
        self.mock(path).ClearCalls()

    def add_method(self, interface, name, in_signature, out_signature, code, path=None):
        self.mock(path).AddMethod(interface, name, in_signature, out_signature, code)


class MockLogind:
    def __init__(self, parameters=None):
        self.bus = PrivateBus("system")
        self._service = MockService(self.bus, LOGIND_NAME, LOGIND_PATH, template="logind",
                                    parameters=parameters)

    @property
    def env(self):
        return self.bus.env

    @property
    def address(self):
        return self.bus.address

    def __enter__(self):
        self.bus.__enter__()
        try:
            self._service.__enter__()
        except BaseException:
            self.bus.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        self._service.__exit__(*exc)
        self.bus.__exit__(*exc)
        return False

    def mock(self, path=None):
        return self._service.mock(path)

    def calls(self, path=None):
        return self._service.calls(path)

    def power_requests(self):
        """The calls that shut down or log off, as (method, [arguments]): the sleep inhibitors
        an armed alarm holds are left out."""
        return [(method, list(args)) for method, args in self.calls()
                if method not in ("Inhibit", "ListInhibitors")]

    def clear_calls(self, path=None):
        self._service.clear_calls(path)

    def add_method(self, interface, name, in_signature, out_signature, code, path=None):
        self._service.add_method(interface, name, in_signature, out_signature, code, path)
