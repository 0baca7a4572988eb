"""A private desktop for end-to-end tests of the real programs.

    with Desktop(tray=False) as desktop:
        app = desktop.start_zumbeta(["15"], wall_clock="2026-12-15 10:50:00")
        window = desktop.wait_for_window("Zumbeta")
        desktop.find(window, name="Chequear para activar")

Desktop starts, in a scratch folder: an Xvfb server, a D-Bus session bus, the accessibility bus
(AT-SPI) and, when asked, a tray host (trayer). Programs started through it get that display and
those buses, a scratch HOME / XDG_CONFIG_HOME / XDG_RUNTIME_DIR, and accessibility switched on.
The test process itself joins the same buses so pyatspi reads the programs' trees.

The wall clock of the program under test is faked with libfaketime (only that program's, never
the harness's): `wall_clock` sets where it starts and `set_wall_clock()` moves it later.
"""

import glob
import os
import shutil
import subprocess
import sysconfig
import tempfile
import time

from harness.processes import stop
from harness.system_bus import Bus



def _faketime_library():
    """libfaketime's preload library, in the machine's multiarch folder or the plain one."""
    folders = [f"/usr/lib/{arch}/faketime" for arch in (sysconfig.get_config_var("MULTIARCH"),)
               if arch] + ["/usr/lib/faketime"]
    for folder in folders + sorted(glob.glob("/usr/lib/*/faketime")):
        library = os.path.join(folder, "libfaketime.so.1")
        if os.path.exists(library):
            return library
    raise RuntimeError("libfaketime is missing: install the faketime package")


FAKETIME_LIBRARY = _faketime_library()


def build_dir():
    return os.environ["ZUMBETA_BUILD_DIR"]


def zumbeta_binary():
    return os.path.join(build_dir(), "app", "zumbeta")


def xvfb_command(display_fd, screen):
    """Xvfb on a display of its own, whose number it writes to display_fd. Its keys do not
    repeat: on a loaded machine a key's release can reach the server after the repeat delay, and
    the repeated press then reaches whatever the first press opened or gave the focus to."""
    return ["Xvfb", "-displayfd", str(display_fd), "-screen", "0", screen, "-nolisten", "tcp",
            "-r"]


def wait_for_x_server(env):
    """Waits for the X server of env's display to answer a first client. Where other X servers
    start and stop around it, trayer as a fresh server's first client now and then cannot open
    the display; once a client has been answered, no program was refused."""
    wait_until(lambda: subprocess.run(["xwininfo", "-root"], env=env, capture_output=True)
               .returncode == 0, timeout=30, message="the X server to answer")


def x_query(env, *args):
    """What an X client that walks the window tree (xdotool search, xwininfo -tree) prints. A
    window destroyed during the walk ends it with an X error and a partial answer or none; the
    walk is then made again, until one goes through."""
    for _ in range(50):
        result = subprocess.run(args, env=env, capture_output=True, text=True)
        if "X Error" not in result.stderr:
            return result.stdout
    raise AssertionError(f"{args[0]} kept failing: {result.stderr.strip()}")


def wait_until(predicate, timeout=10.0, interval=0.1, message="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {message}")
        time.sleep(interval)


class Program:
    """A program started on the desktop."""

    def __init__(self, process, log_path):
        self.process = process
        self.log_path = log_path

    @property
    def pid(self):
        return self.process.pid

    def running(self):
        return self.process.poll() is None

    def wait(self, timeout=10.0):
        return self.process.wait(timeout=timeout)

    def output(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as log:
            return log.read()

    def stop(self):
        stop(self.process)


class Desktop:
    # Seconds the pointer rests where it moved before it clicks.
    POINTER_REST = 0

    def __init__(self, tray=False, extra_env=None, screen="1280x800x24", dpi=96):
        self.tray = tray
        self.extra_env = dict(extra_env or {})
        self.screen = screen
        self.dpi = dpi
        self.scratch = None
        self.env = None
        self._services = []
        self._tray_host = None
        self._programs = []
        self._clock_files = {}
        self._previous_environ = None

    # -- set-up -------------------------------------------------------------------------------

    def __enter__(self):
        self.scratch = tempfile.mkdtemp(prefix="zumbeta-e2e-")
        runtime = os.path.join(self.scratch, "runtime")
        os.mkdir(runtime, 0o700)
        for folder in ("home", "config", "data", "cache"):
            os.mkdir(os.path.join(self.scratch, folder))
        env = {
            key: value
            for key, value in os.environ.items()
            if not key.startswith(("DBUS_", "XDG_", "WAYLAND", "DISPLAY", "QT_", "PULSE"))
        }
        env.update(
            {
                "HOME": os.path.join(self.scratch, "home"),
                "XDG_RUNTIME_DIR": runtime,
                "XDG_CONFIG_HOME": os.path.join(self.scratch, "config"),
                "XDG_DATA_HOME": os.path.join(self.scratch, "data"),
                "XDG_CACHE_HOME": os.path.join(self.scratch, "cache"),
                "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                "QT_ACCESSIBILITY": "1",
                "QT_QPA_PLATFORM": "xcb",
                "NO_AT_BRIDGE": "0",
                "LANG": "C.UTF-8",
            }
        )
        env.update(self.extra_env)
        self.env = env
        try:
            self._start_x()
            self._start_session_bus()
            self._start_accessibility_bus()
            if self.tray:
                self.start_tray_host()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        # The test joins the same display and buses, for pyatspi.
        self._previous_environ = dict(os.environ)
        for key in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"):
            if key in self.env:
                os.environ[key] = self.env[key]
        return self

    def __exit__(self, *exc):
        for program in reversed(self._programs):
            program.stop()
        for process in reversed(self._services):
            stop(process)
        if self._previous_environ is not None:
            os.environ.clear()
            os.environ.update(self._previous_environ)
        if self.scratch:
            shutil.rmtree(self.scratch, ignore_errors=True)
        return False

    def _service(self, args, **kwargs):
        process = subprocess.Popen(
            args, env=self.env, stdin=subprocess.DEVNULL, start_new_session=True, **kwargs
        )
        self._services.append(process)
        return process

    def x_screen(self):
        """The X server's screen, WIDTHxHEIGHTxDEPTH."""
        return self.screen

    def _start_x(self):
        read_fd, write_fd = os.pipe()
        self._service(
            xvfb_command(write_fd, self.x_screen()) + ["-dpi", str(self.dpi)],
            pass_fds=(write_fd,),
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.env["DISPLAY"] = ":" + number
        wait_for_x_server(self.env)

    def _start_session_bus(self):
        process = self._service(
            ["dbus-daemon", "--session", "--nofork", "--print-address"],
            stdout=subprocess.PIPE,
            text=True,
        )
        self.env["DBUS_SESSION_BUS_ADDRESS"] = process.stdout.readline().strip()

    def _start_accessibility_bus(self):
        self._service(
            ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
        )
        # Programs and pyatspi find the bus through the session bus's org.a11y.Bus.
        def address():
            reply = self.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                              "/org/a11y/bus", "org.a11y.Bus.GetAddress"]).stdout
            return reply.split('"')[1] if "unix:" in reply else None

        bus = wait_until(address, timeout=30, message="the accessibility bus")
        # The registry starts when first asked; a program that comes up before it may wait long
        # for it or never be listed, so it is asked now, before any program starts.
        wait_until(lambda: self.run(["dbus-send", f"--bus={bus}", "--print-reply",
                                     "--dest=org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                     "org.freedesktop.DBus.Peer.Ping"]).returncode == 0,
                   timeout=30, message="the accessibility registry")

    def start_tray_host(self):
        self._tray_host = self._service(
            ["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
             "120", "--height", "32", "--SetDockType", "true", "--transparent", "false"],
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        # trayer names its first window before its panel exists and takes the tray's selection;
        # a program started earlier would find no notification area.
        wait_until(lambda: '("panel" "trayer")' in self.window_tree(), timeout=30,
                   message="the tray host's panel")

    def stop_tray_host(self):
        """Ends the tray host, as when a panel exits; start_tray_host() brings one back."""
        stop(self._tray_host)
        self._services.remove(self._tray_host)
        self._tray_host = None
        wait_until(lambda: '("panel" "trayer")' not in self.window_tree(),
                   message="the panel to go")

    def session_bus(self):
        """The desktop's session bus, for mock services the programs should find there."""
        return Bus("session", self.env["DBUS_SESSION_BUS_ADDRESS"])

    # -- programs -----------------------------------------------------------------------------

    def start(self, args, wall_clock=None, env=None, name="program"):
        """Starts a program on this desktop; `wall_clock` ("YYYY-MM-DD HH:MM:SS") fakes its
        wall clock from that moment on."""
        program_env = self.program_environment()
        program_env.update(env or {})
        if wall_clock is not None:
            clock_file = os.path.join(self.scratch, f"clock-{len(self._clock_files)}")
            with open(clock_file, "w", encoding="ascii") as handle:
                handle.write("@" + wall_clock + "\n")
            program_env.update(
                {
                    "LD_PRELOAD": FAKETIME_LIBRARY,
                    "FAKETIME_TIMESTAMP_FILE": clock_file,
                    "FAKETIME_CACHE_DURATION": "1",
                    "FAKETIME_DONT_FAKE_MONOTONIC": "1",
                    # The sanitizer runtime need not come first when faketime is preloaded.
                    "ASAN_OPTIONS": "verify_asan_link_order=0:"
                    + program_env.get("ASAN_OPTIONS", ""),
                }
            )
        log_path = os.path.join(self.scratch, f"{name}-{len(self._programs)}.log")
        with open(log_path, "w", encoding="utf-8") as log:
            process = subprocess.Popen(
                args, env=program_env, stdin=subprocess.DEVNULL, stdout=log,
                stderr=subprocess.STDOUT,
            )
        program = Program(process, log_path)
        if wall_clock is not None:
            self._clock_files[program.pid] = clock_file
        self._programs.append(program)
        return program

    def program_environment(self):
        """What a program started on this desktop finds in its environment."""
        return dict(self.env)

    def start_zumbeta(self, args=(), wall_clock=None, env=None):
        return self.start([zumbeta_binary(), *args], wall_clock=wall_clock, env=env, name="zumbeta")

    def set_wall_clock(self, program, wall_clock):
        """Moves a program's faked wall clock to about `wall_clock`."""
        with open(self._clock_files[program.pid], "w", encoding="ascii") as handle:
            handle.write("@" + wall_clock + "\n")

    # -- looking at the screen ----------------------------------------------------------------

    def run(self, args, **kwargs):
        return subprocess.run(args, env=self.env, capture_output=True, text=True, **kwargs)

    def window_tree(self):
        return x_query(self.env, "xwininfo", "-root", "-tree")

    def search_windows(self, *criteria):
        """The ids (decimal) of the windows `xdotool search` finds by those criteria."""
        return x_query(self.env, "xdotool", "search", *criteria).split()

    def screenshot(self, path, window="root"):
        self.run(["import", "-window", window, path], check=True)
        return path

    def screen_area(self, x, y, width, height):
        """The pixels of an area of the screen as X shows it now, as raw RGB bytes."""
        return subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}",
                               "-depth", "8", "rgb:-"], env=self.env, capture_output=True,
                              check=True).stdout

    def click(self, x, y, button=1, repeat=1):
        self.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True)
        time.sleep(self.POINTER_REST)
        args = ["xdotool", "click"]
        if repeat > 1:
            args += ["--repeat", str(repeat), "--delay", "80"]
        self.run(args + [str(button)], check=True)

    def key(self, *keys):
        self.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)

    def type_text(self, text):
        self.run(["xdotool", "type", "--delay", "40", text], check=True)
