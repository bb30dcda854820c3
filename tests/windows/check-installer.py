#!/usr/bin/env python3
"""The Windows installer, checked as a person would use it, under Wine.

    check-installer.py INSTALLER EXPECTED_REPORT_HELPER

Installs INSTALLER silently, starts the installed program from its Start-menu
shortcut, enters a name, saves, and compares the report with the bytes that
EXPECTED_REPORT_HELPER (kvt_expected_report.exe, run on the installed Qt)
gives; then ends the program, uninstalls silently and checks that nothing of
the program is left but the user's report.

WINEPREFIX names a prefix made for this check alone, DISPLAY the X server its
windows appear in; xdotool types and presses keys there. An installer's exit
status says little (a 32-bit one does nothing under wine64 and still exits
0), so every step is judged by what it left behind.
"""

import os
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

TITLE = "The KVT Name Zurazazivar"
PROGRAM = "kvt-name-zurazazivar.exe"
NAME = "Marble"
SHORTCUT = TITLE + ".lnk"
WORKING_FOLDER = "%USERPROFILE%\\Documents"

# Generous for a busy two-core machine; every wait ends as soon as it can.
START_TIMEOUT = 90
STEP_TIMEOUT = 20
WINE_TIMEOUT = 180


class CheckFailed(Exception):
    pass


def run(args, timeout=WINE_TIMEOUT, env=None, capture=True):
    """Runs a command to its end. A command that leaves a program running must
    not capture: the program would hold the pipes open."""
    output = subprocess.PIPE if capture else subprocess.DEVNULL
    try:
        return subprocess.run(args, stdin=subprocess.DEVNULL, stdout=output, stderr=output, text=True,
                              timeout=timeout, env=env)
    except subprocess.TimeoutExpired:
        raise CheckFailed(f"{' '.join(map(str, args))} did not end within {timeout} s")


def wait_for_wine():
    """Until every program of the prefix has ended and its registry is saved."""
    run(["wineserver", "-w"])


def windows_path(path):
    return run(["winepath", "-w", str(path)]).stdout.strip()


def poll(what, condition, timeout=STEP_TIMEOUT):
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise CheckFailed(f"{what}: not within {timeout} s")
        time.sleep(0.25)


def shortcut_fields(path):
    """The target and working folder stored in a Windows shell link (.lnk)."""
    data = path.read_bytes()
    flags = struct.unpack_from("<I", data, 20)[0]
    pos = 76
    if flags & 0x1:  # an item id list, which this check does not read
        pos += 2 + struct.unpack_from("<H", data, pos)[0]
    target = None
    if flags & 0x2:  # link info: the target's local path, in the ANSI code page
        size, _, _, _, base_offset = struct.unpack_from("<5I", data, pos)
        end = data.index(b"\0", pos + base_offset)
        target = data[pos + base_offset:end].decode("latin-1")
        pos += size
    fields = {"target": target}
    for bit, name in ((0x4, "name"), (0x8, "relative path"), (0x10, "working folder"),
                      (0x20, "arguments"), (0x40, "icon")):
        if flags & bit:
            count = struct.unpack_from("<H", data, pos)[0]
            pos += 2
            size = count * 2 if flags & 0x80 else count
            raw = data[pos:pos + size]
            pos += size
            fields[name] = raw.decode("utf-16-le" if flags & 0x80 else "latin-1").rstrip("\0")
    return fields


def visible_windows():
    found = run(["xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$"], timeout=STEP_TIMEOUT)
    return {int(w) for w in found.stdout.split()}


def focus(window):
    run(["xdotool", "windowfocus", "--sync", str(window)], timeout=STEP_TIMEOUT)


def keys(*names):
    run(["xdotool", "key", "--delay", "50", *names], timeout=STEP_TIMEOUT)


def open_dialog(main, key):
    """Presses `key` in the main window and returns the dialog it opens."""
    focus(main)
    keys(key)
    dialog = poll(f"a dialog after {key}", lambda: visible_windows() - {main})
    if len(dialog) != 1:
        raise CheckFailed(f"{len(dialog)} dialogs opened after {key}")
    window = dialog.pop()
    focus(window)
    return window


def close_dialog(main, window, *names):
    keys(*names)
    poll("the dialog to close", lambda: visible_windows() == {main})


def leftovers(prefix, keep):
    found = []
    for folder, dirs, files in os.walk(prefix / "drive_c"):
        for name in dirs + files:
            path = Path(folder) / name
            if "zurazazivar" in name.lower() and path != keep:
                found.append(str(path.relative_to(prefix)))
    for hive in ("system.reg", "user.reg"):
        text = (prefix / hive).read_text(encoding="utf-8", errors="replace").lower()
        if "zurazazivar" in text:
            found.append(f"{hive}: {text.count('zurazazivar')} mentions")
    return found


def check(installer, helper):
    prefix = Path(os.environ["WINEPREFIX"])
    drive_c = prefix / "drive_c"
    install_dir = drive_c / "Program Files" / TITLE
    start_menu = drive_c / "ProgramData/Microsoft/Windows/Start Menu/Programs" / TITLE / SHORTCUT
    desktop = drive_c / "users/Public/Desktop" / SHORTCUT
    users = [p for p in (drive_c / "users").iterdir() if p.name != "Public"]
    if len(users) != 1:
        raise CheckFailed(f"expected one user in the prefix, found {[p.name for p in users]}")
    documents = users[0] / "Documents"
    report = documents / f"{NAME}.txt"
    if leftovers(prefix, None):
        raise CheckFailed(f"the prefix is not fresh: {leftovers(prefix, None)}")
    report.unlink(missing_ok=True)

    print(f"installing {installer.name} silently")
    run(["wine", installer, "/S"])
    wait_for_wine()
    for part in (f"bin/{PROGRAM}", "bin/Qt6Core.dll", "bin/platforms/qwindows.dll",
                 "bin/styles/qwindowsvistastyle.dll", "bin/libstdc++-6.dll", "Uninstall.exe"):
        if not (install_dir / part).is_file():
            raise CheckFailed(f"not installed: {install_dir / part}")
    if "zurazazivar" not in (prefix / "system.reg").read_text(errors="replace").lower():
        raise CheckFailed("the installer wrote nothing to the registry")
    for link in (start_menu, desktop):
        if not link.is_file():
            raise CheckFailed(f"no shortcut {link.relative_to(prefix)}")
        fields = shortcut_fields(link)
        if fields["working folder"] != WORKING_FOLDER:
            raise CheckFailed(f"{link.name} starts in {fields['working folder']!r}, not {WORKING_FOLDER!r}")
        if fields["target"] != f"C:\\Program Files\\{TITLE}\\bin\\{PROGRAM}":
            raise CheckFailed(f"{link.name} points to {fields['target']!r}")

    with tempfile.TemporaryDirectory() as scratch:
        expected_file = Path(scratch) / "expected.txt"
        # On the installed Qt and runtime only, which must be enough for it.
        env = dict(os.environ, WINEPATH=windows_path(install_dir / "bin"))
        made = run(["wine", helper, NAME, windows_path(expected_file)], env=env)
        if made.returncode != 0 or not expected_file.is_file():
            raise CheckFailed(f"{helper.name} failed: {made.stderr.strip()}")
        expected = expected_file.read_bytes()

    print("starting the program from its Start-menu shortcut")
    run(["wine", "start", windows_path(start_menu)], capture=False)
    main = poll("the program's window", visible_windows, START_TIMEOUT)
    if len(main) != 1:
        raise CheckFailed(f"{len(main)} windows named {TITLE!r}")
    main = main.pop()

    print(f"entering {NAME!r} and saving")
    dialog = open_dialog(main, "space")
    run(["xdotool", "type", "--delay", "50", NAME], timeout=STEP_TIMEOUT)
    close_dialog(main, dialog, "Return")
    dialog = open_dialog(main, "ctrl+s")
    close_dialog(main, dialog, "Return")
    # The report replaces its file in one step, so once there it is whole.
    poll(f"{report.name} in Documents", report.is_file)
    saved = report.read_bytes()
    if saved != expected:
        raise CheckFailed(f"{report.name} holds {saved!r}, expected {expected!r}")

    focus(main)
    keys("ctrl+e")
    poll("the program to end", lambda: not visible_windows())
    wait_for_wine()

    print("uninstalling silently")
    run(["wine", install_dir / "Uninstall.exe", "/S"])
    # The uninstaller runs on from a copy of itself: wait for that too.
    wait_for_wine()
    left = leftovers(prefix, report)
    if left:
        raise CheckFailed("left after uninstalling: " + ", ".join(left))
    if not report.is_file():
        raise CheckFailed("uninstalling removed the user's report")
    report.unlink()


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    try:
        check(Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve())
    except (CheckFailed, OSError) as failure:
        print(f"installer check FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
    print("installer check passed: installed, started from the Start menu, saved the expected report, "
          "uninstalled without a trace")


if __name__ == "__main__":
    main()
