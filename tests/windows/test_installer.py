"""The installer a Windows user runs, run as one under Wine: a silent install (/S), the program,
its Start-menu entry and its uninstaller where they belong, the program started from that entry,
a silent uninstall and nothing of it left behind.

Run by scripts/windows.sh with the installer's path, and with ZUMBETA_WINE naming the Wine loader
to run it with (the installer, like the program, is a 64-bit one). It uses a Wine prefix of its
own, so the program finds only the libraries the installer put beside it.
"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile

from harness.desktop import wait_for_x_server, wait_until, x_query, xvfb_command

WINE = os.environ.get("ZUMBETA_WINE", "wine")


def main(installer, prefix):
    env = {key: value for key, value in os.environ.items()
           if key not in ("WINEPATH", "DISPLAY", "LD_PRELOAD", "QT_QPA_PLATFORM")}
    env.update({"WINEPREFIX": prefix, "WINEDEBUG": "-all",
                "WINEDLLOVERRIDES": "winemenubuilder.exe=d"})
    scratch = tempfile.mkdtemp(prefix="zumbeta-installer-")
    env["DBUS_SYSTEM_BUS_ADDRESS"] = f"unix:path={scratch}/no-system-bus"
    env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={scratch}/no-session-bus"

    def wine(*arguments, timeout=180):
        return subprocess.run([WINE, *arguments], env=env, capture_output=True, text=True,
                              timeout=timeout)

    def wineserver(option):
        subprocess.run(["wineserver", option], env=env, timeout=180, check=False)

    if not os.path.isfile(os.path.join(prefix, "system.reg")):
        subprocess.run([WINE, "wineboot", "--init"], env=env, capture_output=True, timeout=300)
        wineserver("--wait")

    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(xvfb_command(write_end, "1024x768x24"), pass_fds=(write_end,),
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as display:
        env["DISPLAY"] = ":" + display.readline().strip()
    wait_for_x_server(env)
    try:
        drive = os.path.join(prefix, "drive_c")
        folder = os.path.join(drive, "Program Files", "Zumbeta")
        shutil.rmtree(folder, ignore_errors=True)

        # The silent install: no page, no question, the default folder and Start-menu folder.
        result = wine(installer, "/S")
        assert result.returncode == 0, f"the installer ended with {result.returncode}"
        wineserver("--wait")
        for part in ("zumbeta.exe", "Uninstall.exe", "Qt6Core.dll", "Qt6Widgets.dll",
                     os.path.join("platforms", "qwindows.dll")):
            assert os.path.isfile(os.path.join(folder, part)), f"{part} not installed in {folder}"

        def start_menu_entries():
            return glob.glob(os.path.join(drive, "ProgramData", "Microsoft", "Windows",
                                          "Start Menu", "Programs", "Zumbeta", "*.lnk")) + \
                glob.glob(os.path.join(drive, "users", "*", "AppData", "Roaming", "Microsoft",
                                       "Windows", "Start Menu", "Programs", "Zumbeta", "*.lnk"))
        entries = {os.path.basename(entry): entry for entry in start_menu_entries()}
        assert "Zumbeta.lnk" in entries, f"no Start-menu entry for the program: {sorted(entries)}"
        assert "Uninstall.lnk" in entries, f"no Start-menu entry to uninstall: {sorted(entries)}"

        # Started as the person starts it: from the Start-menu entry.
        program = subprocess.Popen([WINE, "start", "/unix", entries["Zumbeta.lnk"]], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        program.wait(timeout=60)

        def program_window():
            return x_query(env, "xdotool", "search", "--onlyvisible", "--name", "^Zumbeta$").split()
        wait_until(program_window, timeout=60, message="the installed program's window")
        running = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                    first = cmdline.read().split(b"\0")[0].decode(errors="replace")
            except OSError:
                continue
            if first.lower().endswith("zumbeta.exe"):
                running.append(first)
        assert any("Program Files" in path for path in running), \
            f"the program that runs is not the installed one: {running}"
        wineserver("--kill")

        # The silent uninstall; the uninstaller goes on from a copy of itself, so the session is
        # waited for.
        result = wine(os.path.join(folder, "Uninstall.exe"), "/S")
        assert result.returncode == 0, f"the uninstaller ended with {result.returncode}"
        wineserver("--wait")
        wait_until(lambda: not os.path.exists(folder), timeout=30,
                   message="the program's folder to go")
        assert not start_menu_entries(), f"Start-menu entries left: {start_menu_entries()}"
        for hive in ("system.reg", "user.reg"):
            with open(os.path.join(prefix, hive), encoding="utf-8", errors="replace") as registry:
                left = [line for line in registry
                        if line.startswith("[") and "\\\\Uninstall\\\\Zumbeta" in line]
            assert not left, f"uninstall entries left in {hive}: {left}"
        print("Windows installer: installed, started from the Start menu and uninstalled")
    finally:
        wineserver("--kill")
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    try:
        main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
    except AssertionError as error:
        print(f"Windows installer test failed: {error}", file=sys.stderr)
        sys.exit(1)
