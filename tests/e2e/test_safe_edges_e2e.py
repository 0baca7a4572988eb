"""The real program started from a folder anyone could have filled (a shared or unpacked folder,
/tmp): a web link of the menu reaches the desktop's web handler and runs nothing planted under
the address's name."""

import os
import re
import stat
import tempfile
import unittest

from harness.desktop import build_dir, wait_until
from harness.windows import open_menu, wait_for_menu_to_close
from harness.zumbeta import ZumbetaTestCase, sanitizer_reports


def build_setting(name):
    """A setting of the build under test, as CMake cached it."""
    with open(os.path.join(build_dir(), "CMakeCache.txt"), encoding="utf-8") as cache:
        match = re.search(rf"^{name}:STRING=(.*)$", cache.read(), re.MULTILINE)
    return match.group(1)


def write_script(path, body):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as script:
        script.write("#!/bin/sh\n" + body)
    os.chmod(path, stat.S_IRWXU)


def lines(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as recorded:
        return recorded.read().splitlines()


class SafeEdgesTest(ZumbetaTestCase):
    def setUp(self):
        super().setUp()
        scratch = tempfile.TemporaryDirectory(prefix="zumbeta-planted-")
        self.addCleanup(scratch.cleanup)
        self.scratch = scratch.name

    def test_menu_links_open_the_web_handler_and_run_nothing_planted(self):
        planted = os.path.join(self.scratch, "planted")
        ran = os.path.join(self.scratch, "ran")
        links = [(3, build_setting("ZUMBETA_DONATIONS_URL")),  # "Me gusta este programa! ..."
                 (4, build_setting("ZUMBETA_PROGRAMS_URL"))]  # "Más programas..."
        for _, address in links:
            # "https://example.org/x" read as a path is the file "https:/example.org/x".
            write_script(os.path.join(planted, address.replace("//", "/")),
                         f"echo \"$0\" >> '{ran}'\n")
        # The desktop's web handler, as Qt finds it on a desktop of no known kind.
        handler_bin = os.path.join(self.scratch, "bin")
        opened = os.path.join(self.scratch, "opened")
        write_script(os.path.join(handler_bin, "xdg-open"), f"echo \"$1\" >> '{opened}'\n")

        previous = os.getcwd()
        os.chdir(planted)
        try:
            program = self.desktop.start_zumbeta(
                env={"PATH": handler_bin + os.pathsep + self.desktop.env["PATH"]})
        finally:
            os.chdir(previous)
        self.addCleanup(lambda: self.assertEqual([], sanitizer_reports(program)))
        self.addCleanup(program.stop)
        app = self.a11y.application(program.pid, timeout=40)
        window = self.a11y.window(app, "Zumbeta", timeout=40)
        menu_point = self.a11y.center(self.a11y.find(window, name="Son las:", role="label"))

        for downs, address in links:
            with self.subTest(address=address):
                menu = open_menu(self.desktop, program.pid, *menu_point)
                # Nothing is highlighted when the menu opens; separators are skipped.
                self.desktop.key(*["Down"] * downs)
                self.desktop.key("Return")
                wait_for_menu_to_close(self.desktop, program.pid, menu)
                wait_until(lambda: address in lines(opened), timeout=15,
                           message=f"{address} to reach the web handler")
        self.assertEqual([], lines(ran), "a planted file ran")
        self.assertEqual([address for _, address in links], lines(opened))


if __name__ == "__main__":
    unittest.main()
