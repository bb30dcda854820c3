#!/usr/bin/env python3
"""The Windows installer, checked as a person would use it, under Wine.

    check-installer.py INSTALLER EXPECTED_REPORT_HELPER WINDOW_TOOL CPACK_CONFIG

Moves the user's Documents folder elsewhere (as cloud storage does), installs
INSTALLER silently, with a desktop shortcut asked for, and checks its files,
shortcuts, registry entries, the installer's version resource, the program's
manifest, Qt's licence and notice, and that the ZIP beside it holds the same
files;
starts the installed program from its Start-menu shortcut, enters a name,
saves, and compares the report, found in the moved Documents folder, with the
bytes that EXPECTED_REPORT_HELPER (kvt_expected_report.exe, run on the
installed Qt) gives; then ends the program and runs it from a console and
from the desktop with command-line options. Last it uninstalls silently and
checks that nothing of the program is left but the user's report. Then it
installs once more through the installer's pages, which must read right,
offer the default folder, make no desktop shortcut unless ticked and end with
a ticked box that runs the program, and uninstalls again.

Then the upgrades: CPACK_CONFIG (the build's CPackConfig.cmake) packs an
older version from the same installer script, with one file more that the
newer version no longer has. Each row installs it, in the default folder or
in one of spaces and non-ASCII letters, and installs INSTALLER over it,
silently or through the pages; then the program must be where it was, with
one uninstall entry and one App Paths key, no file of the older version left
(its uninstaller included), the user's report as it was, and uninstalling
must leave nothing of either.

WINEPREFIX names a prefix made for this check alone, DISPLAY the X server its
windows appear in; xdotool types and presses keys there. WINDOW_TOOL
(kvt_window_tool.exe) makes a window active before each key, as a window
manager would, and starts the program the ways a user does. An installer's
exit status says little (a 32-bit one does nothing under wine64 and still
exits 0), so every step is judged by what it left behind. On a failure the
program's own output, Wine's last lines and the windows open are printed.
"""

import contextlib
import os
import re
import select
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree
import zipfile
from pathlib import Path

TITLE = "The KVT Name Zurazazivar"
PROGRAM_NAME = "kvt-name-zurazazivar"
PROGRAM = PROGRAM_NAME + ".exe"
CLI_PROGRAM = "kvt-names.exe"
NAME = "Marble"
SHORTCUT = TITLE + ".lnk"
SHORTCUT_ARGUMENTS = "--documents"
WORKING_FOLDER = "%USERPROFILE%"
# Where the Documents folder is moved to, below the user's profile.
MOVED_DOCUMENTS = ("OneDrive", "Documents")
UNINSTALL_PARENT = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
APP_PATHS_PARENT = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths"
UNINSTALL_KEY = UNINSTALL_PARENT + "\\" + TITLE
APP_PATH_KEY = APP_PATHS_PARENT + "\\" + PROGRAM
DEFAULT_FOLDER = f"C:\\Program Files\\{TITLE}"
# A folder a user chose, as the folder names of the world are: spaces,
# brackets, a dash and letters of three scripts.
CUSTOM_PARENT = "C:\\Programme (x86 Test)"
CUSTOM_FOLDER = CUSTOM_PARENT + "\\Zürich Ñandú 名前 — Spiele"
# The file of the older version that the newer one no longer has.
RETIRED_FILE = "bin/retired-in-this-version.txt"
# The upgrade table: the folder the older version is installed in, how the
# newer one is installed over it, and whether the older had a desktop
# shortcut (which the upgrade keeps).
UPGRADES = (
    ("default folder, silent", DEFAULT_FOLDER, "silent", False),
    ("default folder, through the pages", DEFAULT_FOLDER, "pages", True),
    ("custom folder, silent", CUSTOM_FOLDER, "silent", True),
    ("custom folder, through the pages", CUSTOM_FOLDER, "pages", False),
)
SHELL_FOLDERS = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
# The true-colour sizes of the program's icon.
ICON_SIZES = (16, 24, 32, 48, 256)
# What every program's manifest declares: the Windows versions it knows
# (7, 8, 8.1, 10 and 11), and the rest.
SUPPORTED_OS = {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}
MANIFEST_NS = {"asm1": "urn:schemas-microsoft-com:asm.v1", "asm3": "urn:schemas-microsoft-com:asm.v3",
               "compat": "urn:schemas-microsoft-com:compatibility.v1",
               "settings2016": "http://schemas.microsoft.com/SMI/2016/WindowsSettings"}
# Third-party notices, in the installed folder and the ZIP.
NOTICES = "THIRD-PARTY-NOTICES.txt"
QT_LICENCES = {"licenses/LGPL-3.0-only.txt": "GNU LESSER GENERAL PUBLIC LICENSE",
               "licenses/GPL-3.0-only.txt": "GNU GENERAL PUBLIC LICENSE"}
# Letters outside every ANSI code page, and a few inside some.
WIDE_WORD = "Größe名前"
# The installer's words.
START_MENU_SUBTITLE = f"Choose a Start Menu folder for the shortcuts of {TITLE}."
RUN_BOX = f"&Run {TITLE}"
BRANDING = TITLE + " {}"

# Generous for a busy two-core machine; every wait ends as soon as it can.
START_TIMEOUT = 90
STEP_TIMEOUT = 20
WINE_TIMEOUT = 180
# Lines of each log shown when the check fails.
LOG_TAIL = 40


class CheckFailed(Exception):
    pass


class Check:
    def __init__(self, installer, helper, tool, cpack_config):
        self.installer = installer
        self.helper = helper
        self.tool = tool
        self.cpack_config = cpack_config
        # What a fresh install leaves in its folder, the measure of every
        # later install.
        self.installed_files = None
        self.prefix = Path(os.environ["WINEPREFIX"])
        # Beside the prefix, kept after the check for a closer look.
        self.program_log = self.prefix.parent / (self.prefix.name + ".program.log")
        self.wine_log = self.prefix.parent / (self.prefix.name + ".wine.log")
        for log in (self.program_log, self.wine_log):
            log.write_text("")
        self.last_entry, self.repeats = None, 0
        match = re.search(r"-(\d+\.\d+\.\d+)-win64\.exe$", installer.name)
        if not match:
            raise CheckFailed(f"no version in the installer's name {installer.name}")
        self.version = match.group(1)

    # --- running things -----------------------------------------------------

    def run(self, args, timeout=WINE_TIMEOUT, env=None):
        """Runs a command to its end and returns it; what it wrote goes to
        Wine's log too."""
        try:
            done = subprocess.run([str(a) for a in args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True, encoding="utf-8", errors="replace",
                                  timeout=timeout, env=env)
        except subprocess.TimeoutExpired as expired:
            self.log_command(args, expired.stdout, expired.stderr, "timed out")
            raise CheckFailed(f"{' '.join(map(str, args))} did not end within {timeout} s")
        self.log_command(args, done.stdout, done.stderr, f"exit {done.returncode}")
        return done

    def log_command(self, args, out, err, ending):
        def text(stream):
            return stream.decode(errors="replace") if isinstance(stream, bytes) else (stream or "")
        entry = f"$ {' '.join(map(str, args))}\n{text(out)}{text(err)}[{ending}]\n"
        # A wait asks the same again and again: said once, then counted.
        if entry == self.last_entry:
            self.repeats += 1
            return
        with self.wine_log.open("a") as log:
            if self.repeats:
                log.write(f"[the same {self.repeats} more times]\n")
            log.write(entry)
        self.last_entry, self.repeats = entry, 0

    def start_program(self, link):
        """Starts what a shortcut points to, as Explorer does, and returns at
        once. The program's output, and Wine's errors and debug output from
        it, go to the program's log (a file: a pipe would be held open)."""
        env = dict(os.environ, WINEDEBUG="-all,err+all,warn+debugstr")
        with self.program_log.open("a") as log:
            subprocess.run(["wine", "start", self.windows_path(link)], stdin=subprocess.DEVNULL, stdout=log,
                           stderr=subprocess.STDOUT, env=env, timeout=WINE_TIMEOUT)

    @contextlib.contextmanager
    def desktop(self):
        """Wine's desktop, made before the first window and held, with the
        server, until the block ends: a program that opens a window while
        the desktop is still starting on a busy machine is refused it. Wine
        is left to end on its own afterwards."""
        with self.wine_log.open("a") as log:
            holder = subprocess.Popen(["wine", str(self.tool), "hold"], stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=log, text=True, errors="replace")
        try:
            ready, _, _ = select.select([holder.stdout], [], [], START_TIMEOUT)
            said = holder.stdout.readline().strip() if ready else ""
            if said != "ready":
                raise CheckFailed(f"Wine's desktop did not come up: {said or 'nothing said'}")
            yield
        finally:
            holder.stdin.close()
            try:
                holder.wait(timeout=STEP_TIMEOUT)
            except subprocess.TimeoutExpired:
                holder.kill()
                holder.wait()
        self.wait_for_wine()

    def wait_for_wine(self):
        """Until every program of the prefix has ended and its registry is saved."""
        self.run(["wineserver", "-w"])

    def windows_path(self, path):
        return self.run(["winepath", "-w", path]).stdout.strip()

    def unix_path(self, folder):
        """The prefix's file of a folder on C:, named as Windows names it."""
        drive, _, rest = folder.partition(":\\")
        if drive.upper() != "C":
            raise CheckFailed(f"{folder} is not on C:")
        return self.prefix.joinpath("drive_c", *rest.split("\\"))

    def execute(self, program, arguments):
        """Runs `program` with `arguments` as its command line's rest, exactly
        (an installer's /D= takes its folder unquoted), to its end."""
        done = self.run(["wine", self.tool, "exec", WINE_TIMEOUT, self.windows_path(program), arguments],
                        timeout=WINE_TIMEOUT + 30)
        if done.returncode != 0 or not done.stdout.startswith("exit: "):
            raise CheckFailed(f"{program.name} {arguments} could not be run:\n{done.stdout.rstrip()}")
        return int(done.stdout.split()[1])

    def poll(self, what, condition, timeout=STEP_TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            result = condition()
            if result:
                return result
            if time.monotonic() > deadline:
                raise CheckFailed(f"{what}: not within {timeout} s")
            time.sleep(0.25)

    # --- windows and keys -----------------------------------------------------

    def windows_named(self, pattern):
        found = self.run(["xdotool", "search", "--onlyvisible", "--name", pattern], timeout=STEP_TIMEOUT)
        return {int(w) for w in found.stdout.split()}

    def visible_windows(self):
        return self.windows_named(f"^{TITLE}$")

    def activate(self, window):
        """Gives `window` the X keyboard focus, so the keys reach Wine, and
        makes it Wine's active window, so Wine hands them to it; without a
        window manager neither happens by itself."""
        self.run(["xdotool", "windowfocus", "--sync", window], timeout=STEP_TIMEOUT)
        made = self.run(["wine", self.tool, "activate", hex(window)], timeout=STEP_TIMEOUT + 10)
        if made.returncode != 0:
            raise CheckFailed(f"window {window:#x} could not be made active:\n{made.stdout.rstrip()}")

    def press(self, window, *keys):
        for key in keys:
            self.activate(window)
            self.run(["xdotool", "key", key], timeout=STEP_TIMEOUT)

    def type_text(self, window, text):
        for character in text:
            self.activate(window)
            self.run(["xdotool", "type", character], timeout=STEP_TIMEOUT)

    def open_dialog(self, main, key):
        """Presses `key` in the main window and returns the dialog it opens."""
        self.press(main, key)
        dialog = self.poll(f"a dialog after {key}", lambda: self.visible_windows() - {main})
        if len(dialog) != 1:
            raise CheckFailed(f"{len(dialog)} dialogs opened after {key}")
        return dialog.pop()

    def close_dialog(self, main, dialog, key):
        self.press(dialog, key)
        self.poll(f"the dialog to close after {key}", lambda: self.visible_windows() == {main})

    # --- the registry ---------------------------------------------------------

    def registry_key(self, hive, key):
        """The values of `key` in the prefix's `hive` file (system.reg for
        HKEY_LOCAL_MACHINE, user.reg for HKEY_CURRENT_USER) as name ->
        (type, value), or None when there is no such key. Read after Wine has
        saved the registry."""
        header = "[" + key.replace("\\", "\\\\").lower() + "]"
        lines = (self.prefix / hive).read_text(encoding="utf-8", errors="replace").splitlines()
        start = next((i for i, line in enumerate(lines) if line.lower().startswith(header)), None)
        if start is None:
            return None
        values = {}
        for line in lines[start + 1:]:
            if not line or line.startswith("["):
                break
            match = re.match(r'^(@|"(?:[^"\\]|\\.)*")=(.*)$', line)
            if not match:
                continue
            name = "" if match.group(1) == "@" else unescape(match.group(1)[1:-1])
            raw = match.group(2)
            if raw.startswith('"'):
                values[name] = ("REG_SZ", unescape(raw[1:-1]))
            elif raw.startswith("str(2):"):
                values[name] = ("REG_EXPAND_SZ", unescape(raw[8:-1]))
            elif raw.startswith("dword:"):
                values[name] = ("REG_DWORD", int(raw[6:], 16))
            else:
                values[name] = ("other", raw)
        return values

    def registry_subkeys(self, hive, parent):
        """The names of the keys right below `parent` in the prefix's `hive`."""
        header = "[" + parent.replace("\\", "\\\\").lower() + "\\\\"
        names = []
        for line in (self.prefix / hive).read_text(encoding="utf-8", errors="replace").splitlines():
            if line.lower().startswith(header):
                name = unescape(line[len(header):line.index("]")])
                if "\\" not in name:
                    names.append(name)
        return names

    # --- on failure -----------------------------------------------------------

    def report_failure(self):
        """What a failure needs to name its cause; never fails itself."""
        def tail(path):
            try:
                lines = path.read_text(errors="replace").splitlines()
            except OSError as error:
                return [f"({error})"]
            return lines[-LOG_TAIL:] or ["(empty)"]
        sections = []
        try:
            listed = subprocess.run(["wine", str(self.tool), "list"], stdin=subprocess.DEVNULL,
                                    capture_output=True, text=True, errors="replace", timeout=60)
            sections.append(("the windows now", listed.stdout.splitlines()))
        except (OSError, subprocess.SubprocessError) as error:
            sections.append(("the windows now", [f"(not listed: {error})"]))
        sections.append((f"the program's own output and Wine's lines for it ({self.program_log})",
                         tail(self.program_log)))
        if self.repeats:
            with self.wine_log.open("a") as log:
                log.write(f"[the same {self.repeats} more times]\n")
        sections.append((f"Wine's last lines ({self.wine_log})", tail(self.wine_log)))
        for heading, lines in sections:
            print(f"--- {heading}", file=sys.stderr)
            for line in lines:
                print(f"    {line}", file=sys.stderr)

    # --- the check --------------------------------------------------------------

    def leftovers(self, keep):
        found = []
        for folder, dirs, files in os.walk(self.prefix / "drive_c"):
            for name in dirs + files:
                path = Path(folder) / name
                if "zurazazivar" in name.lower() and path != keep:
                    found.append(str(path.relative_to(self.prefix)))
        for hive in ("system.reg", "user.reg"):
            text = (self.prefix / hive).read_text(encoding="utf-8", errors="replace").lower()
            if "zurazazivar" in text:
                found.append(f"{hive}: {text.count('zurazazivar')} mentions")
        return found

    def move_documents(self, profile):
        """Moves the user's Documents folder below the profile, as cloud
        storage does: the shell folder in the registry names the new place,
        and the old one is gone."""
        moved = profile.joinpath(*MOVED_DOCUMENTS)
        moved.mkdir(parents=True)
        (profile / "Documents").rmdir()
        relative = "\\".join(MOVED_DOCUMENTS)
        for key, kind, value in (("User Shell Folders", "REG_EXPAND_SZ", f"%USERPROFILE%\\{relative}"),
                                 ("Shell Folders", "REG_SZ", self.windows_path(moved))):
            done = self.run(["wine", "reg", "add", SHELL_FOLDERS + key, "/v", "Personal", "/t", kind, "/d", value,
                             "/f"])
            if done.returncode != 0:
                raise CheckFailed(f"the Documents folder could not be moved: {done.stderr.strip()}")
        return moved

    def installed_file_list(self, install_dir):
        return sorted(str(p.relative_to(install_dir)) for p in install_dir.rglob("*") if p.is_file())

    def check_install(self, folder, desktop_link):
        """The program installed in `folder` (as Windows names it) with its
        shortcuts, one with a desktop shortcut if `desktop_link`, and its
        registry entries; every later install holds the files of the first."""
        install_dir = self.unix_path(folder)
        program = f"{folder}\\bin\\{PROGRAM}"
        for part in (f"bin/{PROGRAM}", f"bin/{CLI_PROGRAM}", "bin/Qt6Core.dll", "bin/platforms/qwindows.dll",
                     "bin/styles/qwindowsvistastyle.dll", "bin/libstdc++-6.dll", "Uninstall.exe", NOTICES,
                     *QT_LICENCES):
            if not (install_dir / part).is_file():
                raise CheckFailed(f"not installed: {install_dir / part}")
        files = self.installed_file_list(install_dir)
        if self.installed_files is None:
            self.installed_files = files
        elif files != self.installed_files:
            raise CheckFailed(f"{folder} holds {sorted(set(files) - set(self.installed_files))} more and lacks "
                              f"{sorted(set(self.installed_files) - set(files))} of a fresh install's files")

        # The program alone in its Start-menu folder: uninstalling is for
        # Windows' settings. The desktop shortcut only when asked for.
        start_menu = self.start_menu_folder()
        found = sorted(p.name for p in start_menu.iterdir()) if start_menu.is_dir() else []
        if found != [SHORTCUT]:
            raise CheckFailed(f"the Start-menu folder holds {found}, not just {SHORTCUT}")
        desktop = self.desktop_link()
        if desktop.exists() != desktop_link:
            raise CheckFailed(f"a desktop shortcut {'was expected' if desktop_link else 'was made unasked'}")
        for link in (start_menu / SHORTCUT, desktop) if desktop_link else (start_menu / SHORTCUT,):
            fields = shortcut_fields(link)
            # A shortcut's target path is stored in the ANSI code page only,
            # and read back byte for byte.
            expected = {"target": program.encode("cp1252", errors="replace").decode("latin-1"),
                        "working folder": WORKING_FOLDER, "arguments": SHORTCUT_ARGUMENTS}
            for field, value in expected.items():
                if fields.get(field) != value:
                    raise CheckFailed(f"{link.name}: {field} is {fields.get(field)!r}, not {value!r}")

        # Explorer's large views and the desktop take the largest image that
        # fits; a small one scaled up looks blocky.
        images = icon_images(install_dir / "bin" / PROGRAM)
        missing = [size for size in ICON_SIZES if (size, 32) not in images]
        if missing:
            raise CheckFailed(f"{PROGRAM}'s icon has no true-colour image of {missing} pixels: it holds {images}")

        # The entry of "Add or remove programs" and the program's App Paths
        # entry, by which Win+R and the shell start it by its file name: one
        # of each, whatever was installed before.
        entries = [name for name in self.registry_subkeys("system.reg", UNINSTALL_PARENT)
                   if (self.registry_key("system.reg", f"{UNINSTALL_PARENT}\\{name}") or {}).get("DisplayName",
                                                                                          (None, ""))[1] == TITLE]
        if entries != [TITLE]:
            raise CheckFailed(f"uninstall entries named {TITLE!r}: {entries}, expected one, {TITLE!r}")
        entry = self.registry_key("system.reg", UNINSTALL_KEY)
        for name, expected in (("DisplayName", ("REG_SZ", TITLE)), ("DisplayVersion", ("REG_SZ", self.version)),
                               ("InstallLocation", ("REG_SZ", folder)),
                               ("UninstallString", ("REG_SZ", f'"{folder}\\Uninstall.exe"')),
                               ("DisplayIcon", ("REG_SZ", program)),
                               ("NoModify", ("REG_DWORD", 1)), ("NoRepair", ("REG_DWORD", 1))):
            if entry.get(name) != expected:
                raise CheckFailed(f"HKLM\\{UNINSTALL_KEY}: {name} is {entry.get(name)}, not {expected}")
        size_kib = sum(p.stat().st_size for p in install_dir.rglob("*") if p.is_file()) // 1024
        kind, estimated = entry.get("EstimatedSize", (None, None))
        if kind != "REG_DWORD" or abs(estimated - size_kib) > max(64, size_kib // 50):
            raise CheckFailed(f"HKLM\\{UNINSTALL_KEY}: EstimatedSize is {entry.get('EstimatedSize')}, "
                              f"the installed files take {size_kib} KiB")
        app_paths = [name for name in self.registry_subkeys("system.reg", APP_PATHS_PARENT)
                     if PROGRAM_NAME in name.lower()]
        app_path = self.registry_key("system.reg", APP_PATH_KEY)
        if app_paths != [PROGRAM] or app_path.get("") != ("REG_SZ", program):
            raise CheckFailed(f"App Paths keys {app_paths}, {PROGRAM}'s default value {app_path}: expected one, "
                              f"naming {program}")

    def start_menu_folder(self):
        return self.prefix / "drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs" / TITLE

    def desktop_link(self):
        return self.prefix / "drive_c/users/Public/Desktop" / SHORTCUT

    def check_files_of_their_own(self, install_dir):
        """What makes the installer and the programs Windows programs of
        their own: the installer's version resource, each program's manifest,
        read from the installed files, Qt's licence and its notice; and the
        ZIP beside the installer holds what the installer installs."""
        print("reading the installer's version resource, the programs' manifests and the notices")
        strings, fixed = version_resource(self.installer)
        for key, value in (("ProductName", TITLE), ("ProductVersion", self.version)):
            if strings.get(key) != value:
                raise CheckFailed(f"the installer's version resource: {key} is {strings.get(key)!r}, not {value!r}")
        if fixed != f"{self.version}.0":
            raise CheckFailed(f"the installer's version resource: its file version is {fixed}")

        programs = sorted((install_dir / "bin").glob("*.exe"))
        if not programs:
            raise CheckFailed("no program in bin")
        for program in programs:
            check_manifest(program)

        # The notice names the Qt that is there.
        _, qt_version = version_resource(install_dir / "bin" / "Qt6Core.dll")
        qt_version = qt_version.rsplit(".", 1)[0] if qt_version else None
        notice = (install_dir / NOTICES).read_text(encoding="utf-8", errors="replace")
        if not qt_version or f"Qt {qt_version}" not in notice or "source" not in notice:
            raise CheckFailed(f"{NOTICES} does not name Qt {qt_version} and its source:\n{notice}")
        for name, heading in QT_LICENCES.items():
            if heading not in (install_dir / name).read_text(encoding="utf-8", errors="replace"):
                raise CheckFailed(f"{name} is not Qt's licence text: no {heading!r}")

        archive = self.installer.with_suffix(".zip")
        with zipfile.ZipFile(archive) as opened:
            names = [name for name in opened.namelist() if not name.endswith("/")]
        top = archive.stem + "/"
        packed = sorted(name[len(top):] for name in names if name.startswith(top))
        expected = [name for name in self.installed_files if name != "Uninstall.exe"]
        if len(packed) != len(names) or packed != expected:
            raise CheckFailed(f"{archive.name} holds {sorted(set(packed) - set(expected))} more and lacks "
                              f"{sorted(set(expected) - set(packed))} of the installed files")

    def check_save(self, start_menu, expected, report):
        print("starting the program from its Start-menu shortcut")
        self.start_program(start_menu)
        main = self.poll("the program's window", self.visible_windows, START_TIMEOUT)
        if len(main) != 1:
            raise CheckFailed(f"{len(main)} windows named {TITLE!r}")
        main = main.pop()

        print(f"entering {NAME!r} and saving")
        dialog = self.open_dialog(main, "space")
        self.type_text(dialog, NAME)
        self.close_dialog(main, dialog, "Return")
        dialog = self.open_dialog(main, "ctrl+s")
        self.close_dialog(main, dialog, "Return")
        # The report replaces its file in one step, so once there it is whole.
        self.poll(f"{report.name} in {report.parent}", report.is_file)
        saved = report.read_bytes()
        if saved != expected:
            raise CheckFailed(f"{report.name} holds {saved!r}, expected {expected!r}")

        self.press(main, "ctrl+e")
        self.poll("the program to end", lambda: not self.visible_windows())

    def check_command_line(self, program):
        """The installed program's command line, started as a user starts it:
        with its output redirected, from a console, and from the desktop (no
        console at all), where a box must show what it has to say with no line
        wrapped, the help's table of options whole at 96 and at 192 dpi."""
        print("running the program with command-line options")
        version = f"{PROGRAM_NAME} {self.version}"
        mistake = f"{PROGRAM_NAME}: unexpected argument 'Marble.txt'"
        redirected = self.run(["wine", program, "--version"])
        if redirected.returncode != 0 or redirected.stdout.strip() != version:
            raise CheckFailed(f"--version with its output redirected: status {redirected.returncode}, "
                              f"printed {redirected.stdout!r}, expected {version!r}")
        # The console program beside it runs from the installed folder alone,
        # and shows in a console what it writes to a file.
        cli = program.with_name(CLI_PROGRAM)
        names = self.run(["wine", cli, "Über"])
        if names.returncode != 0 or "ü" not in names.stdout or names.stdout.count("\n") != 1:
            raise CheckFailed(f"the installed {CLI_PROGRAM} Über: status {names.returncode}, printed {names.stdout!r}")
        seen = self.run(["wine", self.tool, "run", "console", START_TIMEOUT, self.windows_path(cli), "Über"],
                        timeout=START_TIMEOUT + 30)
        if f"console: {names.stdout.strip()}" not in seen.stdout.splitlines() or "exit: 0" not in seen.stdout:
            raise CheckFailed(f"{CLI_PROGRAM} Über in a console: expected {names.stdout.strip()!r}, "
                              f"saw:\n{seen.stdout.rstrip()}")
        for where, arguments, status, shown in (
                ("console", ["--version"], 0, version),
                ("console", ["--bogus"], 2, f"{PROGRAM_NAME}: Unknown option 'bogus'."),
                # Every letter as typed, from the wide command line.
                ("console", [f"--{WIDE_WORD}"], 2, f"{PROGRAM_NAME}: Unknown option '{WIDE_WORD}'."),
                ("detached", ["--version"], 0, version),
                ("detached", ["--help"], 0, f"Usage: {PROGRAM_NAME} [options]"),
                ("detached", ["/?"], 0, f"Usage: {PROGRAM_NAME} [options]"),
                ("detached", ["Marble.txt"], 2, mistake),
                ("detached", [f"{WIDE_WORD}.txt"], 2, f"{PROGRAM_NAME}: unexpected argument '{WIDE_WORD}.txt'"),
                ("detached at 192 dpi", ["--help"], 0, f"Usage: {PROGRAM_NAME} [options]")):
            dpi = 192 if where.endswith("192 dpi") else 96
            where = where.split()[0]
            if dpi != 96:
                self.set_dpi(dpi)
            try:
                seen = self.run(["wine", self.tool, "run", where, START_TIMEOUT, self.windows_path(program),
                                 *arguments], timeout=START_TIMEOUT + 30)
            finally:
                if dpi != 96:
                    self.set_dpi(None)
            lines = seen.stdout.splitlines()
            got = {kind: [line[len(kind) + 2:] for line in lines if line.startswith(kind + ": ")]
                   for kind in ("window", "text", "layout", "console", "exit")}
            if where == "detached" and (not got["layout"] or
                                        any(not layout.startswith(f"fits at {dpi} dpi") for layout in got["layout"])):
                raise CheckFailed(f"{' '.join(arguments)} started from the desktop at {dpi} dpi: the box wraps or "
                                  f"cuts its text:\n{seen.stdout.rstrip()}")
            # From a console the text is in the console and no window opens;
            # from the desktop it is in a box captioned with the title.
            texts = got["console"] if where == "console" else got["text"]
            windows_expected = [] if where == "console" else [TITLE]
            if (seen.returncode != 0 or got["exit"] != [str(status)] or got["window"] != windows_expected
                    or not any(shown in text for text in texts)):
                raise CheckFailed(f"{' '.join(arguments)} started from the {where}: expected {shown!r} "
                                  f"{'in the console' if where == 'console' else 'in a box'} and status {status}, "
                                  f"saw:\n{seen.stdout.rstrip()}")

    def set_dpi(self, dpi):
        """The scale programs started from now on see: `dpi` dots per inch,
        or the default (96) for None."""
        key = "HKCU\\Control Panel\\Desktop"
        if dpi:
            done = self.run(["wine", "reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", dpi, "/f"])
        else:
            done = self.run(["wine", "reg", "delete", key, "/v", "LogPixels", "/f"])
        if done.returncode != 0:
            raise CheckFailed(f"LogPixels could not be set to {dpi}: {done.stderr.strip()}")

    def controls(self, window):
        """The visible controls of a window: (class, checked, text) each."""
        listed = self.run(["wine", self.tool, "controls", hex(window)], timeout=STEP_TIMEOUT + 10)
        if listed.returncode != 0:
            raise CheckFailed(f"the controls of window {window:#x} could not be read:\n{listed.stdout.rstrip()}")
        found = []
        for line in listed.stdout.splitlines():
            if line.startswith("control: "):
                kind, _, rest = line[len("control: "):].partition(" ")
                checked = rest.startswith("checked ")
                found.append((kind, checked, rest[len("checked "):] if checked else rest))
        return found

    def check_interactive_install(self, folder):
        """Installs through the installer's pages as a person does, pressing
        Return on each; checks that every page names the program and its
        version, that the folder page offers `folder`, that there is a
        components page, the Start-menu page's words and that the finish page
        offers to run the program, ticked, which then starts it."""
        print(f"installing {self.installer.name} through its pages")
        with self.wine_log.open("a") as log:
            installer = subprocess.Popen(["wine", str(self.installer)], stdin=subprocess.DEVNULL, stdout=log,
                                         stderr=subprocess.STDOUT)
        try:
            setup = self.poll("the installer's window", lambda: self.windows_named(f"^{TITLE} Setup"),
                              START_TIMEOUT)
            if len(setup) != 1:
                raise CheckFailed(f"{len(setup)} installer windows")
            setup = setup.pop()
            def settled_page(unlike):
                # The same texts twice over, each read once the installer
                # waits for input: a page half made is never judged.
                first = [text for _, _, text in self.controls(setup)]
                return first if first != unlike and first == [text for _, _, text in self.controls(setup)] else None
            seen = []
            page = self.poll("the installer's first page", lambda: settled_page(None))
            while not any(text.startswith("Completing ") for text in page):
                if len(seen) > 10:
                    raise CheckFailed(f"the installer shows page after page: {seen}")
                seen.append(page)
                # The welcome and finish pages cover the line that names the
                # maker of the installer; every other page shows it.
                branding = BRANDING.format(self.version)
                framed = not any(text.startswith("Welcome to ") for text in page)
                if ((framed and branding not in (text.strip() for text in page))
                        or any("Nullsoft" in text for text in page)):
                    raise CheckFailed(f"a page does not name {branding!r}: {page}")
                if "Choose Start Menu Folder" in page and START_MENU_SUBTITLE not in page:
                    raise CheckFailed(f"the Start-menu page does not read {START_MENU_SUBTITLE!r}: {page}")
                if "Choose Install Location" in page:
                    # A remembered folder is shown with a backslash at its end.
                    offered = [text.rstrip("\\") for kind, _, text in self.controls(setup) if kind == "Edit"]
                    if offered != [folder]:
                        raise CheckFailed(f"the folder page offers {offered}, not {folder!r}")
                # The installing page moves on by itself: a key pressed there
                # would land on the next page.
                if "Installing" not in page:
                    self.press(setup, "Return")
                page = self.poll("the installer's next page", lambda: settled_page(page), WINE_TIMEOUT)
            for title in ("Choose Install Location", "Choose Components", "Choose Start Menu Folder"):
                if not any(title in p for p in seen):
                    raise CheckFailed(f"the installer showed no page {title!r}: {seen}")
            run_box = [(kind, checked) for kind, checked, text in self.controls(setup) if text == RUN_BOX]
            if run_box != [("Button", True)]:
                raise CheckFailed(f"the finish page has no ticked box {RUN_BOX!r}: {self.controls(setup)}")
            self.press(setup, "Return")
            installer.wait(timeout=STEP_TIMEOUT)
        finally:
            if installer.poll() is None:
                installer.kill()
        main = self.poll("the program's window, started by the finish page", self.visible_windows, START_TIMEOUT)
        if len(main) != 1:
            raise CheckFailed(f"{len(main)} windows named {TITLE!r}")
        self.press(main.pop(), "ctrl+e")
        self.poll("the program to end", lambda: not self.visible_windows())

    def uninstall(self, install_dir, report):
        print("uninstalling silently")
        saved = report.read_bytes()
        self.run(["wine", install_dir / "Uninstall.exe", "/S"])
        # The uninstaller runs on from a copy of itself: wait for that too.
        self.wait_for_wine()
        for key in (UNINSTALL_KEY, APP_PATH_KEY):
            if self.registry_key("system.reg", key) is not None:
                raise CheckFailed(f"uninstalling left HKLM\\{key}")
        left = self.leftovers(report)
        if install_dir.exists():
            left.append(str(install_dir.relative_to(self.prefix)))
        if left:
            raise CheckFailed("left after uninstalling: " + ", ".join(left))
        if not report.is_file() or report.read_bytes() != saved:
            raise CheckFailed("uninstalling removed or changed the user's report")

    def check_start_by_name(self):
        """Starts the program by its file name alone, as Win+R does: the shell
        finds it through its App Paths entry. Started so, it has no console,
        and shows its version in a box."""
        print(f"starting {PROGRAM} --version by its name")
        with self.wine_log.open("a") as log:
            subprocess.run(["wine", "start", PROGRAM, "--version"], stdin=subprocess.DEVNULL, stdout=log,
                           stderr=subprocess.STDOUT, timeout=WINE_TIMEOUT)
        box = self.poll(f"a box from {PROGRAM} --version started by its name", self.visible_windows, START_TIMEOUT)
        if len(box) != 1:
            raise CheckFailed(f"{len(box)} windows named {TITLE!r}")
        box = box.pop()
        version = f"{PROGRAM_NAME} {self.version}"
        texts = [text for _, _, text in self.controls(box)]
        if not any(version in text for text in texts):
            raise CheckFailed(f"the box of {PROGRAM} --version reads {texts}, not {version!r}")
        self.press(box, "Return")
        self.poll("the box to close", lambda: not self.visible_windows())

    def make_older_installer(self, scratch):
        """An installer of an older version, packed by the same CPack script
        from the same build, with one file more that the newer version no
        longer ships."""
        older = older_version(self.version)
        print(f"packing version {older} to upgrade from")
        extra = scratch / "retired"
        (extra / RETIRED_FILE).parent.mkdir(parents=True)
        (extra / RETIRED_FILE).write_text(f"shipped by version {older} alone\n")
        name = f"{PROGRAM_NAME}-{older}-win64"
        packed = self.run(["cpack", "--config", self.cpack_config, "-G", "NSIS", "-B", scratch / "older",
                           "-D", f"CPACK_PACKAGE_VERSION={older}", "-D", f"CPACK_PACKAGE_FILE_NAME={name}",
                           "-D", f"CPACK_INSTALLED_DIRECTORIES={extra};."], timeout=1200)
        installer = scratch / "older" / f"{name}.exe"
        if packed.returncode != 0 or not installer.is_file():
            raise CheckFailed(f"cpack made no {installer.name}:\n{packed.stdout[-2000:]}{packed.stderr[-2000:]}")
        return older, installer

    def check_upgrade(self, row, folder, how, desktop_link, older, older_installer, report):
        print(f"upgrading from {older}: {row}")
        install_dir = self.unix_path(folder)
        arguments = "/S" + (" /DESKTOP" if desktop_link else "") + ("" if folder == DEFAULT_FOLDER else f" /D={folder}")
        self.execute(older_installer, arguments)
        self.wait_for_wine()
        entry = self.registry_key("system.reg", UNINSTALL_KEY) or {}
        if (entry.get("DisplayVersion") != ("REG_SZ", older) or entry.get("InstallLocation") != ("REG_SZ", folder)
                or not (install_dir / RETIRED_FILE).is_file()):
            raise CheckFailed(f"{older_installer.name} {arguments} did not install version {older} in {folder}: "
                              f"its entry is {entry}")
        saved = report.read_bytes()

        if how == "silent":
            status = self.execute(self.installer, "/S")
            self.wait_for_wine()
            if status != 0:
                raise CheckFailed(f"the silent upgrade ended with status {status}")
            if self.visible_windows():
                raise CheckFailed("the silent upgrade started the program")
        else:
            with self.desktop():
                self.check_interactive_install(folder)
        # The same files as a fresh install, so none of the older version's
        # but the ones this version has too; the uninstaller is this
        # version's (it carries the installer's version resource).
        self.check_install(folder, desktop_link)
        strings, _ = version_resource(install_dir / "Uninstall.exe")
        if strings.get("ProductVersion") != self.version:
            raise CheckFailed(f"{folder}\\Uninstall.exe is version {strings.get('ProductVersion')}'s")
        if folder != DEFAULT_FOLDER and self.unix_path(DEFAULT_FOLDER).exists():
            raise CheckFailed(f"the upgrade of {folder} installed into {DEFAULT_FOLDER} too")
        if report.read_bytes() != saved:
            raise CheckFailed("the upgrade changed the user's report")
        self.uninstall(install_dir, report)

    def check(self):
        prefix = self.prefix
        drive_c = prefix / "drive_c"
        install_dir = self.unix_path(DEFAULT_FOLDER)
        start_menu = self.start_menu_folder() / SHORTCUT
        users = [p for p in (drive_c / "users").iterdir() if p.name != "Public"]
        if len(users) != 1:
            raise CheckFailed(f"expected one user in the prefix, found {[p.name for p in users]}")
        profile = users[0]
        if self.leftovers(None):
            raise CheckFailed(f"the prefix is not fresh: {self.leftovers(None)}")
        documents = self.move_documents(profile)
        report = documents / f"{NAME}.txt"

        print(f"installing {self.installer.name} silently, with a desktop shortcut")
        self.run(["wine", self.installer, "/S", "/DESKTOP"])
        self.wait_for_wine()
        # A silent install never starts the program.
        if self.visible_windows():
            raise CheckFailed("the silent install started the program")
        self.check_install(DEFAULT_FOLDER, desktop_link=True)
        self.check_files_of_their_own(install_dir)

        with tempfile.TemporaryDirectory() as scratch:
            expected_file = Path(scratch) / "expected.txt"
            # On the installed Qt and runtime only, which must be enough for it.
            env = dict(os.environ, WINEPATH=self.windows_path(install_dir / "bin"))
            made = self.run(["wine", self.helper, NAME, self.windows_path(expected_file)], env=env)
            if made.returncode != 0 or not expected_file.is_file():
                raise CheckFailed(f"{self.helper.name} failed: {made.stderr.strip()}")
            expected = expected_file.read_bytes()

        with self.desktop():
            self.check_save(start_menu, expected, report)
            if (profile / "Documents" / report.name).exists():
                raise CheckFailed("a report was saved in the old Documents folder too")
            self.check_command_line(install_dir / "bin" / PROGRAM)
            self.check_start_by_name()
        self.uninstall(install_dir, report)

        # Through the pages, the desktop shortcut is there to be ticked.
        with self.desktop():
            self.check_interactive_install(DEFAULT_FOLDER)
        self.check_install(DEFAULT_FOLDER, desktop_link=False)
        self.uninstall(install_dir, report)

        # A user's folder for programs, there before and after.
        custom_parent = self.unix_path(CUSTOM_PARENT)
        custom_parent.mkdir()
        with tempfile.TemporaryDirectory() as scratch:
            older, older_installer = self.make_older_installer(Path(scratch))
            for row in UPGRADES:
                self.check_upgrade(*row, older, older_installer, report)
        custom_parent.rmdir()
        report.unlink()


def older_version(version):
    """A version below `version`: 1.1.0 gives 1.0.0, 1.0.0 gives 0.9.0."""
    major, minor, patch = (int(part) for part in version.split("."))
    if patch:
        return f"{major}.{minor}.{patch - 1}"
    if minor:
        return f"{major}.{minor - 1}.0"
    return f"{major - 1}.9.0"


def unescape(text):
    """A string as Wine's registry files write it: backslash escapes."""
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            nxt = text[i + 1]
            if nxt == "x":
                match = re.match(r"x([0-9a-fA-F]{1,4})", text[i + 1:])
                out.append(chr(int(match.group(1), 16)))
                i += 1 + len(match.group(0))
                continue
            out.append({"n": "\n", "r": "\r", "t": "\t", "0": "\0"}.get(nxt, nxt))
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def resources(path, kind):
    """The data of each resource of type `kind` (a number) in a Windows
    executable, in its first language, by name (or number)."""
    data = path.read_bytes()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    directories = optional + (112 if struct.unpack_from("<H", data, optional)[0] == 0x20B else 96)
    root = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    if not root:
        return []
    table = [struct.unpack_from("<8xIII I", data, optional + optional_size + 40 * i) for i in range(sections)]

    def offset(rva):
        for size, address, raw_size, raw in table:
            if address <= rva < address + max(size, raw_size):
                return raw + rva - address
        raise CheckFailed(f"{path.name}: resource address {rva:#x} is in no section")

    def entries(directory):
        named, numbered = struct.unpack_from("<12xHH", data, offset(root) + directory)
        return [struct.unpack_from("<II", data, offset(root) + directory + 16 + 8 * i)
                for i in range(named + numbered)]

    found = []
    for type_id, names in entries(0):
        if type_id != kind or not names & 0x80000000:
            continue
        for _, node in entries(names & 0x7FFFFFFF):
            while node & 0x80000000:  # a subdirectory: its first language
                node = entries(node & 0x7FFFFFFF)[0][1]
            rva, size = struct.unpack_from("<II", data, offset(root) + node)
            found.append(data[offset(rva):offset(rva) + size])
    return found


def icon_images(path):
    """(size, bits per pixel) of each image of the first icon group in the
    resources of a Windows executable: the icon Explorer shows for it."""
    groups = resources(path, 14)  # RT_GROUP_ICON
    if not groups:
        return []
    group = groups[0]
    count = struct.unpack_from("<H", group, 4)[0]
    images = []
    for i in range(count):
        width, _, _, _, _, bits = struct.unpack_from("<BBBBHH", group, 6 + 14 * i)
        images.append((width or 256, bits))
    return images


def version_resource(path):
    """The texts of a Windows executable's version resource (ProductName
    and the like), and its file version as "a.b.c.d"; ({}, None) without."""
    blocks = resources(path, 16)  # RT_VERSION
    if not blocks:
        return {}, None
    block = blocks[0]
    fixed = block.find(struct.pack("<I", 0xFEEF04BD))
    version = None
    if fixed >= 0:
        high, low = struct.unpack_from("<II", block, fixed + 8)
        version = f"{high >> 16}.{high & 0xFFFF}.{low >> 16}.{low & 0xFFFF}"
    # Each text is its UTF-16 name, padding to four bytes, then its value.
    text = block.decode("utf-16-le", errors="replace")
    strings = {}
    for match in re.finditer(r"(ProductName|ProductVersion|FileDescription|FileVersion|CompanyName)\0+([^\0]*)",
                             text):
        strings.setdefault(match.group(1), match.group(2))
    return strings, version


def check_manifest(program):
    """The manifest a Windows program runs with (resource 1 of type
    RT_MANIFEST) declares what a program of today's Windows declares."""
    manifests = resources(program, 24)
    if not manifests:
        raise CheckFailed(f"{program.name} has no manifest")
    try:
        root = ElementTree.fromstring(manifests[0])
    except ElementTree.ParseError as error:
        raise CheckFailed(f"{program.name}'s manifest is no XML: {error}")
    level = root.find(".//asm3:requestedExecutionLevel", MANIFEST_NS)
    controls = [a.get("version") for a in root.iterfind(".//asm1:dependentAssembly/asm1:assemblyIdentity", MANIFEST_NS)
                if a.get("name") == "Microsoft.Windows.Common-Controls"]
    awareness = root.find(".//settings2016:dpiAwareness", MANIFEST_NS)
    systems = {system.get("Id").lower() for system in root.iterfind(".//compat:supportedOS", MANIFEST_NS)}
    found = {"execution level": level.get("level") if level is not None else None,
             "common controls": controls,
             "DPI awareness": (awareness.text or "").split(",")[0].strip() if awareness is not None else None,
             "supported Windows": sorted(SUPPORTED_OS - systems)}
    expected = {"execution level": "asInvoker", "common controls": ["6.0.0.0"], "DPI awareness": "PerMonitorV2",
                "supported Windows": []}
    if found != expected:
        raise CheckFailed(f"{program.name}'s manifest declares {found}, expected {expected} "
                          "(supported Windows: the versions missing)")


def shortcut_fields(path):
    """The target, working folder and arguments stored in a Windows shell
    link (.lnk)."""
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


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    # Wine passes arguments and file names on in UTF-8 under a UTF-8 locale
    # alone; and the installer's pages are checked in English.
    os.environ["LC_ALL"] = "C.UTF-8"
    check = None
    try:
        check = Check(*(Path(arg).resolve() for arg in sys.argv[1:]))
        check.check()
    except (CheckFailed, OSError, subprocess.SubprocessError) as failure:
        print(f"installer check FAILED: {failure}", file=sys.stderr)
        if check:
            check.report_failure()
        sys.exit(1)
    print("installer check passed: installed with its registry entries, manifest, version resource and notices, "
          "started from the Start menu, saved the expected report in the moved Documents folder, answered its "
          "command line, uninstalled without a trace; upgraded in place from an older version in every row: "
          + "; ".join(row[0] for row in UPGRADES))


if __name__ == "__main__":
    main()
