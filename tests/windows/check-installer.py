#!/usr/bin/env python3
"""The Windows installer, checked as a person would use it, under Wine.

    check-installer.py INSTALLER EXPECTED_REPORT_HELPER WINDOW_TOOL

Moves the user's Documents folder elsewhere (as cloud storage does), installs
INSTALLER silently and checks its files, shortcuts and registry entries;
starts the installed program from its Start-menu shortcut, enters a name,
saves, and compares the report, found in the moved Documents folder, with the
bytes that EXPECTED_REPORT_HELPER (kvt_expected_report.exe, run on the
installed Qt) gives; then ends the program and runs it from a console and
from the desktop with command-line options. Last it uninstalls silently and
checks that nothing of the program is left but the user's report. Then it
installs once more through the installer's pages, which must read right and
end with a ticked box that runs the program, and uninstalls again.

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
UNINSTALL_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + TITLE
APP_PATH_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + PROGRAM
SHELL_FOLDERS = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
# The true-colour sizes of the program's icon.
ICON_SIZES = (16, 24, 32, 48, 256)
# The installer's words.
START_MENU_SUBTITLE = f"Choose a Start Menu folder for the shortcuts of {TITLE}."
RUN_BOX = f"&Run {TITLE}"

# Generous for a busy two-core machine; every wait ends as soon as it can.
START_TIMEOUT = 90
STEP_TIMEOUT = 20
WINE_TIMEOUT = 180
# Lines of each log shown when the check fails.
LOG_TAIL = 40


class CheckFailed(Exception):
    pass


class Check:
    def __init__(self, installer, helper, tool):
        self.installer = installer
        self.helper = helper
        self.tool = tool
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
                                  stderr=subprocess.PIPE, text=True, errors="replace", timeout=timeout, env=env)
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

    def check_install(self, install_dir, links):
        for part in (f"bin/{PROGRAM}", f"bin/{CLI_PROGRAM}", "bin/Qt6Core.dll", "bin/platforms/qwindows.dll",
                     "bin/styles/qwindowsvistastyle.dll", "bin/libstdc++-6.dll", "Uninstall.exe"):
            if not (install_dir / part).is_file():
                raise CheckFailed(f"not installed: {install_dir / part}")
        for link in links:
            if not link.is_file():
                raise CheckFailed(f"no shortcut {link.relative_to(self.prefix)}")
            fields = shortcut_fields(link)
            expected = {"target": f"C:\\Program Files\\{TITLE}\\bin\\{PROGRAM}", "working folder": WORKING_FOLDER,
                        "arguments": SHORTCUT_ARGUMENTS}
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
        # entry, by which Win+R and the shell start it by its file name.
        entry = self.registry_key("system.reg", UNINSTALL_KEY)
        if entry is None:
            raise CheckFailed(f"no registry key HKLM\\{UNINSTALL_KEY}")
        install_location = f"C:\\Program Files\\{TITLE}"
        for name, expected in (("DisplayName", ("REG_SZ", TITLE)), ("DisplayVersion", ("REG_SZ", self.version)),
                               ("InstallLocation", ("REG_SZ", install_location)),
                               ("NoModify", ("REG_DWORD", 1)), ("NoRepair", ("REG_DWORD", 1))):
            if entry.get(name) != expected:
                raise CheckFailed(f"HKLM\\{UNINSTALL_KEY}: {name} is {entry.get(name)}, not {expected}")
        size_kib = sum(p.stat().st_size for p in install_dir.rglob("*") if p.is_file()) // 1024
        kind, estimated = entry.get("EstimatedSize", (None, None))
        if kind != "REG_DWORD" or abs(estimated - size_kib) > max(64, size_kib // 50):
            raise CheckFailed(f"HKLM\\{UNINSTALL_KEY}: EstimatedSize is {entry.get('EstimatedSize')}, "
                              f"the installed files take {size_kib} KiB")
        app_path = self.registry_key("system.reg", APP_PATH_KEY)
        expected = ("REG_SZ", f"{install_location}\\bin\\{PROGRAM}")
        if app_path is None or app_path.get("") != expected:
            raise CheckFailed(f"HKLM\\{APP_PATH_KEY}: {app_path}, expected the default value {expected}")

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
        console at all), where a message box must show what it has to say."""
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
                ("detached", ["--version"], 0, version),
                ("detached", ["--help"], 0, f"Usage: {PROGRAM_NAME} [options]"),
                ("detached", ["Marble.txt"], 2, mistake)):
            seen = self.run(["wine", self.tool, "run", where, START_TIMEOUT, self.windows_path(program), *arguments],
                            timeout=START_TIMEOUT + 30)
            lines = seen.stdout.splitlines()
            got = {kind: [line[len(kind) + 2:] for line in lines if line.startswith(kind + ": ")]
                   for kind in ("window", "text", "console", "exit")}
            # From a console the text is in the console and no window opens;
            # from the desktop it is in a box captioned with the title.
            texts = got["console"] if where == "console" else got["text"]
            windows_expected = [] if where == "console" else [TITLE]
            if (seen.returncode != 0 or got["exit"] != [str(status)] or got["window"] != windows_expected
                    or not any(shown in text for text in texts)):
                raise CheckFailed(f"{' '.join(arguments)} started from the {where}: expected {shown!r} "
                                  f"{'in the console' if where == 'console' else 'in a box'} and status {status}, "
                                  f"saw:\n{seen.stdout.rstrip()}")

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

    def check_interactive_install(self):
        """Installs through the installer's pages as a person does, pressing
        Return on each; checks the Start-menu page's words and that the finish
        page offers to run the program, ticked, which then starts it."""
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
                if "Choose Start Menu Folder" in page and START_MENU_SUBTITLE not in page:
                    raise CheckFailed(f"the Start-menu page does not read {START_MENU_SUBTITLE!r}: {page}")
                # The installing page moves on by itself: a key pressed there
                # would land on the next page.
                if "Installing" not in page:
                    self.press(setup, "Return")
                page = self.poll("the installer's next page", lambda: settled_page(page), WINE_TIMEOUT)
            if not any("Choose Start Menu Folder" in p for p in seen):
                raise CheckFailed(f"the installer showed no Start-menu page: {seen}")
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
        self.run(["wine", install_dir / "Uninstall.exe", "/S"])
        # The uninstaller runs on from a copy of itself: wait for that too.
        self.wait_for_wine()
        for key in (UNINSTALL_KEY, APP_PATH_KEY):
            if self.registry_key("system.reg", key) is not None:
                raise CheckFailed(f"uninstalling left HKLM\\{key}")
        left = self.leftovers(report)
        if left:
            raise CheckFailed("left after uninstalling: " + ", ".join(left))
        if not report.is_file():
            raise CheckFailed("uninstalling removed the user's report")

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

    def check(self):
        prefix = self.prefix
        drive_c = prefix / "drive_c"
        install_dir = drive_c / "Program Files" / TITLE
        start_menu = drive_c / "ProgramData/Microsoft/Windows/Start Menu/Programs" / TITLE / SHORTCUT
        desktop = drive_c / "users/Public/Desktop" / SHORTCUT
        users = [p for p in (drive_c / "users").iterdir() if p.name != "Public"]
        if len(users) != 1:
            raise CheckFailed(f"expected one user in the prefix, found {[p.name for p in users]}")
        profile = users[0]
        if self.leftovers(None):
            raise CheckFailed(f"the prefix is not fresh: {self.leftovers(None)}")
        documents = self.move_documents(profile)
        report = documents / f"{NAME}.txt"

        print(f"installing {self.installer.name} silently")
        self.run(["wine", self.installer, "/S"])
        self.wait_for_wine()
        # A silent install never starts the program.
        if self.visible_windows():
            raise CheckFailed("the silent install started the program")
        self.check_install(install_dir, (start_menu, desktop))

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

        with self.desktop():
            self.check_interactive_install()
        self.uninstall(install_dir, report)
        report.unlink()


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


def icon_images(path):
    """(size, bits per pixel) of each image of the first icon group in the
    resources of a Windows executable: the icon Explorer shows for it."""
    data = path.read_bytes()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    directories = optional + (112 if struct.unpack_from("<H", data, optional)[0] == 0x20B else 96)
    resources = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    if not resources:
        return []
    table = [struct.unpack_from("<8xIII I", data, optional + optional_size + 40 * i) for i in range(sections)]

    def offset(rva):
        for size, address, raw_size, raw in table:
            if address <= rva < address + max(size, raw_size):
                return raw + rva - address
        raise CheckFailed(f"{path.name}: resource address {rva:#x} is in no section")

    def entries(directory):
        named, numbered = struct.unpack_from("<12xHH", data, offset(resources) + directory)
        return [struct.unpack_from("<II", data, offset(resources) + directory + 16 + 8 * i)
                for i in range(named + numbered)]

    groups = [target for name, target in entries(0) if name == 14]  # RT_GROUP_ICON
    if not groups:
        return []
    node = groups[0]
    while node & 0x80000000:  # a subdirectory: its first name, then its first language
        node = entries(node & 0x7FFFFFFF)[0][1]
    rva, _ = struct.unpack_from("<II", data, offset(resources) + node)
    group = offset(rva)
    count = struct.unpack_from("<H", data, group + 4)[0]
    images = []
    for i in range(count):
        width, _, _, _, _, bits = struct.unpack_from("<BBBBHH", data, group + 6 + 14 * i)
        images.append((width or 256, bits))
    return images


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
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    check = None
    try:
        check = Check(*(Path(arg).resolve() for arg in sys.argv[1:]))
        check.check()
    except (CheckFailed, OSError, subprocess.SubprocessError) as failure:
        print(f"installer check FAILED: {failure}", file=sys.stderr)
        if check:
            check.report_failure()
        sys.exit(1)
    print("installer check passed: installed with its registry entries, started from the Start menu, saved the "
          "expected report in the moved Documents folder, answered its command line, uninstalled without a trace")


if __name__ == "__main__":
    main()
