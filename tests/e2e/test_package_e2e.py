"""The Debian package: built with cpack from the test build into a scratch folder, unpacked, its
files and metadata checked and validated, and its program started headless.

The test build is the sanitizer build, so the packaged program also depends on the sanitizer
runtime; for a smoke test of the package's shape that is fine, and it spares a second build.
"""

import glob
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

from harness.desktop import Desktop, wait_until

BUILD = os.environ["ZUMBETA_BUILD_DIR"]
SOURCE = os.environ["ZUMBETA_SOURCE_DIR"]


def run(*command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs)


def project():
    """The version and description, from their one source: the project() call."""
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as lists:
        found = re.search(r'project\(zumbeta VERSION (\S+) DESCRIPTION "([^"]+)"', lists.read())
    return found.group(1), found.group(2)


def png_size(path):
    with open(path, "rb") as picture:
        header = picture.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n", path
    return int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        binary = os.path.join(BUILD, "app", "zumbeta")
        if not os.access(binary, os.X_OK):
            raise AssertionError(f"the program is not built: {binary}")
        cls.scratch = tempfile.TemporaryDirectory(prefix="zumbeta-package-")
        cls.out = os.path.join(cls.scratch.name, "out")
        # cpack installs into its own folder under -B; the build folder only gets read.
        result = subprocess.run(
            ["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
             "-B", cls.out],
            capture_output=True, text=True, cwd=BUILD)
        if result.returncode != 0:
            raise AssertionError("cpack failed:\n" + result.stdout + result.stderr)
        cls.version, cls.summary = project()
        cls.arch = run("dpkg", "--print-architecture").stdout.strip()
        cls.deb = os.path.join(cls.out, f"zumbeta_{cls.version}_{cls.arch}.deb")
        cls.root = os.path.join(cls.scratch.name, "root")
        if os.path.exists(cls.deb):
            run("dpkg-deb", "-x", cls.deb, cls.root)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def path(self, relative):
        return os.path.join(self.root, relative)

    def test_file_name_follows_debian(self):
        self.assertTrue(os.path.isfile(self.deb), os.listdir(self.out))

    def test_control_fields(self):
        fields = {}
        description = []
        key = None
        for line in run("dpkg-deb", "--field", self.deb).stdout.splitlines():
            if line.startswith(" "):
                if key == "Description":
                    description.append(line)
            elif line:
                key, _, value = line.partition(":")
                fields[key] = value.strip()
        self.assertEqual(fields["Package"], "zumbeta")
        self.assertEqual(fields["Version"], self.version)
        self.assertEqual(fields["Architecture"], self.arch)
        self.assertEqual(fields["Section"], "utils")
        self.assertRegex(fields["Maintainer"], r"^[^<>]+ <[^<>@\s]+@[^<>@\s]+>$")
        # A synopsis, then the long text once, each line indented by one space.
        self.assertEqual(fields["Description"], self.summary)
        self.assertTrue(description)
        self.assertNotIn(fields["Description"], description[0])
        for line in description:
            self.assertRegex(line, r"^ (\.|\S.*)$")
        # Debian 13's libraries carry the t64 suffix of its 64-bit time_t transition.
        depends = [re.sub(r"t64$", "", d.strip().split(" ")[0])
                   for d in fields["Depends"].split(",")]
        # Found by dpkg-shlibdeps from the binary, not written by hand.
        for library in ("libqt6widgets6", "libqt6gui6", "libqt6core6", "libasound2",
                        "libsndfile1", "libc6"):
            self.assertIn(library, depends)
        # Loaded at run time: the X11 and Wayland platform plugins and the default event sound.
        for package in ("qt6-qpa-plugins", "qt6-wayland", "sound-theme-freedesktop"):
            self.assertIn(package, depends)
        # Built on Qt's private platform interface: exactly the Qt it was built with.
        self.assertRegex(fields["Depends"], r"qt6-base(-private)?-abi \(= [0-9.]+\)")

    def test_lintian_finds_no_error_or_warning(self):
        result = subprocess.run(["lintian", "--tag-display-limit", "0", self.deb],
                                capture_output=True, text=True)
        complaints = [line for line in result.stdout.splitlines()
                      if line.startswith(("E:", "W:"))]
        self.assertEqual([], complaints, result.stdout + result.stderr)

    def test_manual_page(self):
        page = self.path("usr/share/man/man1/zumbeta.1.gz")
        shown = run("man", "-l", page, env={**os.environ, "MANWIDTH": "80"}).stdout
        self.assertIn("zumbeta [MINUTOS]", shown)
        self.assertIn("1439", shown)
        self.assertIn("--version", shown)

    def test_installed_files(self):
        binary = self.path("usr/bin/zumbeta")
        self.assertTrue(os.access(binary, os.X_OK))
        # Nothing of the build folder is left in the program.
        dynamic = run("readelf", "-d", binary).stdout
        self.assertNotIn(BUILD, dynamic)
        self.assertNotIn("not found", run("ldd", binary).stdout)
        for size in (16, 32, 64):
            icon = self.path(f"usr/share/icons/hicolor/{size}x{size}/apps/zumbeta.png")
            self.assertEqual(png_size(icon), (size, size))
        svg = ElementTree.parse(self.path("usr/share/icons/hicolor/scalable/apps/zumbeta.svg"))
        self.assertTrue(svg.getroot().tag.endswith("svg"))

    def desktop_file(self):
        entries = glob.glob(self.path("usr/share/applications/*.desktop"))
        self.assertEqual(len(entries), 1, entries)
        return entries[0]

    def metainfo_file(self):
        files = glob.glob(self.path("usr/share/metainfo/*.metainfo.xml"))
        self.assertEqual(len(files), 1, files)
        return files[0]

    def test_desktop_entry(self):
        entry = self.desktop_file()
        result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(entry, encoding="utf-8") as text:
            keys = dict(line.split("=", 1) for line in text.read().splitlines() if "=" in line)
        self.assertEqual(keys["Name"], "Zumbeta")
        self.assertEqual(keys["Exec"], "zumbeta")
        self.assertEqual(keys["Icon"], "zumbeta")
        self.assertEqual(keys["Type"], "Application")
        self.assertEqual(keys["Terminal"], "false")
        self.assertEqual(keys["Categories"], "Utility;Clock;")

    def test_metainfo(self):
        metainfo = self.metainfo_file()
        result = subprocess.run(["appstreamcli", "validate", "--no-net", metainfo],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        component = ElementTree.parse(metainfo).getroot()
        releases = [r.get("version") for r in component.iter("release")]
        self.assertEqual(releases, [self.version])
        launchable = component.find("launchable").text
        self.assertEqual(launchable, os.path.basename(self.desktop_file()))
        self.assertEqual(os.path.basename(metainfo), component.find("id").text + ".metainfo.xml")
        self.assertIsNotNone(component.find("content_rating"))
        # The whole installed tree: metainfo, its desktop entry and icon agree.
        tree = subprocess.run(["appstreamcli", "validate-tree", "--no-net", self.root],
                              capture_output=True, text=True)
        self.assertEqual(tree.returncode, 0, tree.stdout + tree.stderr)

    def start_and_stop(self, command, name, path="/usr/bin:/bin"):
        """Runs the installed program headless for two seconds; returns its home folder."""
        home = os.path.join(self.scratch.name, name, "home")
        runtime = os.path.join(self.scratch.name, name, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        no_bus = "unix:path=" + os.path.join(self.scratch.name, "no-bus")
        env = {
            "PATH": path,
            "HOME": home,
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "QT_QPA_PLATFORM": "offscreen",
            # No bus is reachable, so no request can leave the program.
            "DBUS_SESSION_BUS_ADDRESS": no_bus,
            "DBUS_SYSTEM_BUS_ADDRESS": no_bus,
            "ASAN_OPTIONS": "detect_leaks=0",
        }
        log_path = os.path.join(self.scratch.name, name, "program.log")
        with open(log_path, "w") as log:
            program = subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT,
                                       cwd=home)
        try:
            time.sleep(2)
            still_running = program.poll() is None
        finally:
            if program.poll() is None:
                program.send_signal(signal.SIGTERM)
                try:
                    program.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    program.kill()
                    program.wait()
        with open(log_path, encoding="utf-8", errors="replace") as log:
            self.assertTrue(still_running, "the program ended early:\n" + log.read())
        return home

    def test_program_starts(self):
        self.start_and_stop([self.path("usr/bin/zumbeta")], "unpacked")

    def test_window_names_its_desktop_entry(self):
        # Docks and task managers on X11 match a running window to its launcher by its class
        # (the Wayland app id, the entry's own name, is checked under sway).
        entry = self.desktop_file()
        with open(entry, encoding="utf-8") as text:
            fields = dict(line.split("=", 1) for line in text.read().splitlines() if "=" in line)
        with Desktop() as desktop:
            program = desktop.start([self.path("usr/bin/zumbeta")],
                                    env={"ASAN_OPTIONS": "detect_leaks=0"})
            window = wait_until(
                lambda: desktop.search_windows("--onlyvisible", "--pid", str(program.pid)),
                timeout=40, message="the installed program's window")[0]
            wm_class = desktop.run(["xprop", "-id", window, "WM_CLASS"]).stdout
        # The class, the second of the pair, is what the entry's StartupWMClass names.
        self.assertEqual(f'WM_CLASS(STRING) = "zumbeta", "{fields["StartupWMClass"]}"',
                         wm_class.strip())

    def test_install_start_from_the_menu_and_purge(self):
        # A dpkg database of its own: the package is installed and purged there, never on the
        # machine; the libraries it needs are this machine's.
        root = os.path.join(self.scratch.name, "installed")
        database = os.path.join(root, "var", "lib", "dpkg")
        for folder in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(database, folder))
        for file in ("status", "available"):
            open(os.path.join(database, file), "w").close()
        dpkg = ["dpkg", f"--root={root}", "--log=/dev/null"]
        run(*dpkg, "--force-depends", "--install", self.deb)
        depends = run("dpkg-deb", "--field", self.deb, "Depends").stdout
        # A virtual package (Qt's ABI version) is there when an installed package provides it.
        provided = set()
        for line in run("dpkg-query", "-W", "-f=${Status}\t${Provides}\n").stdout.splitlines():
            status, _, provides = line.partition("\t")
            if status == "install ok installed":
                provided.update(re.findall(r"(?:^|, )([a-z0-9.+-]+)", provides))
        for package in re.findall(r"(?:^|, )([a-z0-9.+-]+)", depends):
            installed = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package],
                                       capture_output=True, text=True).stdout
            # With more than one architecture, a package has a status for each.
            self.assertTrue("install ok installed" in installed or package in provided, package)

        entry = glob.glob(os.path.join(root, "usr/share/applications/*.desktop"))[0]
        with open(entry, encoding="utf-8") as text:
            command = next(line.split("=", 1)[1] for line in text.read().splitlines()
                           if line.startswith("Exec="))
        home = self.start_and_stop(command.split(), "menu",
                                   path=os.path.join(root, "usr", "bin") + ":/usr/bin:/bin")
        self.assertEqual([], os.listdir(home), "nothing is saved between runs")

        run(*dpkg, "--purge", "zumbeta")
        left = [os.path.relpath(os.path.join(folder, name), root)
                for folder, folders, files in os.walk(root) if not folder.startswith(database)
                for name in folders + files]
        self.assertEqual(["var", "var/lib", "var/lib/dpkg"], sorted(left))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
