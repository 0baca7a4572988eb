"""A Wayland desktop for end-to-end tests: weston, nested in a private Xvfb through its X11 back
end, so that xdotool on that X server is the seat's mouse and keyboard and `import` takes
pictures of weston's output. Programs started on it see no X display at all: they are Wayland
clients (QT_QPA_PLATFORM=wayland), with the same buses and accessibility as on Desktop.

    with WaylandDesktop() as desktop:
        program = desktop.start_zumbeta()
        desktop.click(x, y)            # reaches the program through weston
        desktop.point_at(x, y)         # the pointer there, as weston sees it

weston's X11 back end follows the X pointer by its moves from one event to the next, and takes
its place as a whole only when the pointer enters its window; once out of step (it can be, from
the start), a press lands elsewhere than the X pointer is. So the X screen is a strip taller than
weston's output, and pointing first leaves weston's window through that strip and comes back in.
"""

import os
import re

from harness.desktop import Desktop, wait_until


def activation_request(token=None):
    """What WAYLAND_DEBUG shows of a request to activate a surface with this token, or with any
    when none is given. It names an object interface@id up to libwayland 1.22, interface#id since
    1.23."""
    quoted = '"[^"]*"' if token is None else '"' + re.escape(token) + '"'
    return re.compile(r"xdg_activation_v1[@#]\d+\.activate\(" + quoted + r", wl_surface[@#]\d+\)")


# A plain black background and no panel, so that what the program paints stands out.
_WESTON_INI = """[core]
idle-time=0
[shell]
background-color=0xff000000
panel-position=none
locking=false
"""


class WaylandDesktop(Desktop):
    SOCKET = "wayland-zumbeta"
    # The rows of the X screen below weston's output, outside its window.
    STRIP = 16

    def x_screen(self):
        width, height, *depth = self.screen.split("x")
        return "x".join([width, str(int(height) + self.STRIP), *depth])

    def _start_x(self):
        super()._start_x()
        config = os.path.join(self.scratch, "weston.ini")
        with open(config, "w", encoding="ascii") as file:
            file.write(_WESTON_INI)
        width, height = self.screen.split("x")[:2]
        log = open(os.path.join(self.scratch, "weston.log"), "w", encoding="utf-8")
        self._service(["weston", "--backend=x11-backend.so", "--use-pixman", f"--config={config}",
                       f"--socket={self.SOCKET}", f"--width={width}", f"--height={height}"],
                      stdout=log, stderr=log)
        log.close()
        socket = os.path.join(self.env["XDG_RUNTIME_DIR"], self.SOCKET)
        wait_until(lambda: os.path.exists(socket), timeout=20, message="weston's socket")
        wait_until(lambda: "Weston Compositor" in self.window_tree(), timeout=20,
                   message="weston's output window")
        self.env["WAYLAND_DISPLAY"] = self.SOCKET
        self.env["QT_QPA_PLATFORM"] = "wayland"

    def point_at(self, x, y):
        height = int(self.screen.split("x")[1])
        self.run(["xdotool", "mousemove", "--sync", "0", str(height + self.STRIP // 2)],
                 check=True)
        self.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True)

    def click(self, x, y, button=1, repeat=1):
        self.point_at(x, y)
        super().click(x, y, button, repeat)

    def program_environment(self):
        env = super().program_environment()
        del env["DISPLAY"]
        return env
