#!/usr/bin/env python3
"""Hears the program as a blind user does, through the Orca screen reader.

Starts Orca, with its default settings and its debug log, and the built
program in an X server and a D-Bus session of their own, and drives the window
from the keyboard only: Enter Name with "Marble", "Add random suffix" twice, a
title before, and Flush System answered Yes. After each step it waits until
Orca has spoken the results that the step changed, and checks that they were
spoken once and that the focus stayed on the button that was pressed. What
Orca speaks is read from its debug log; no speech server is needed.

Usage: spokenresults.py PROGRAM TITLE
Exits with 77, for CTest's "skipped", when a tool it needs is missing.
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screenreader  # noqa: E402  (the X server, the bus and the waits are shared)
from screenreader import TIMEOUT, Failure, Session, wait_for  # noqa: E402

PRIVATE_SESSION = "KVT_ORCA_SESSION"
ORCA = "/usr/bin/orca"

# What Orca says when it has started, in the language of LANG=C.
ORCA_STARTED = "Screen reader on."
# What "Marble" makes, with the suffixes and the title that the program's
# fixed-seed random source draws first.
AFTER_ENTRY = "Base string: Marble. Phase 1: The Mabem Quarn. Phase 2: Mabem."
AFTER_SUFFIX = ["Phase 3: Mabemax.", "Phase 3: Mabemyte."]
AFTER_TITLE = "Phase 5: Corporal Mabemyte."
AFTER_FLUSH = "All stages cleared."
# The buttons from "Enter Name" on, in tab order, as Orca names them.
TAB_ORDER = ["Enter Name", "Add Vowel 1st Pos", "Add Vowel 2nd Pos", "Add Vowel 3rd Pos", "Add Vowel 4th Pos",
             "Add Vowel 5th Pos", "Phase 2 Reset", "Add random suffix", "Add random prefix", "Add title (before)"]

# A line of Orca's debug log for each text it speaks, as
#   12:08:57.695724 - SPEECH OUTPUT: 'Enter Name push button.'{'established': False}
SPOKEN = re.compile(r" - SPEECH OUTPUT: '(.*)'(?: voice=\w+)? ?\{[^{}]*\}$")

# Orca run as /usr/bin/orca runs it, with two differences: its debug log is
# written line by line (Orca's own leaves it in an 8 KB buffer, so nothing can
# be waited for), and it starts even while another Orca of the same user runs
# (a user's own, or another test's), which /usr/bin/orca refuses to do.
LAUNCH_ORCA = """
import sys
from orca import debug
debug.debugLevel = debug.LEVEL_ALL
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(sys.argv[1], "w", buffering=1)
from orca import orca
manager = orca.getSettingsManager()
manager.activate(sys.argv[2], {})
sys.path.insert(0, manager.getPrefsDir())
sys.exit(orca.main())
"""


def missing_tools():
    missing = screenreader.missing_tools()
    if not os.access(ORCA, os.X_OK):
        missing.append(ORCA + " (orca)")
    return missing


class Listener:
    """The program in a session with Orca, and what Orca has said."""

    def __init__(self, session):
        self.session = session
        folder = session.folder.name
        self.log_path = os.path.join(folder, "orca-debug.log")
        self.said = []
        self.read_upto = 0

    def start_orca(self):
        folder = self.session.folder.name
        prefs = os.path.join(folder, "orca-prefs")
        os.makedirs(prefs)
        # Orca's default settings, in English; nothing of the user's own is
        # read or written.
        env = dict(self.session.env, LANG="C.UTF-8", LC_ALL="C.UTF-8", GSETTINGS_BACKEND="memory",
                   HOME=folder, XDG_CONFIG_HOME=os.path.join(folder, "config"),
                   XDG_DATA_HOME=os.path.join(folder, "data"), XDG_CACHE_HOME=os.path.join(folder, "cache"))
        env.pop("LANGUAGE", None)
        self.orca_output = open(os.path.join(folder, "orca.out"), "w+")
        self.orca = self.session.start(["/usr/bin/python3", "-c", LAUNCH_ORCA, self.log_path, prefs], env=env,
                                       stdout=self.orca_output, stderr=subprocess.STDOUT)
        self.hear(ORCA_STARTED, "Orca to start", timeout=60)

    def spoken(self):
        """Everything Orca has said so far, in order."""
        if os.path.exists(self.log_path):
            with open(self.log_path, errors="replace") as log:
                log.seek(self.read_upto)
                while True:
                    line = log.readline()
                    # A line still being written is read again next time.
                    if not line.endswith("\n"):
                        break
                    self.read_upto = log.tell()
                    match = SPOKEN.search(line.rstrip("\n"))
                    if match:
                        self.said.append(match.group(1).strip())
        return self.said

    def mark(self):
        return len(self.spoken())

    def since(self, mark):
        return self.spoken()[mark:]

    def hear(self, text, what, since=0, timeout=TIMEOUT):
        """Waits until Orca has said `text`, after the mark `since`."""
        def heard():
            if self.orca.poll() is not None:
                raise Failure("Orca ended with status %d while waiting for %s:\n%s"
                              % (self.orca.returncode, what, self.orca_tail()))
            return text in self.since(since)

        try:
            wait_for(what, heard, timeout=timeout)
        except Failure as failure:
            if self.orca.poll() is not None:
                raise
            raise Failure("Orca did not say %r (%s) within %d s; it said %r"
                          % (text, what, timeout, self.since(since)[-12:])) from failure

    def after(self, action, text, what):
        """Runs `action` and waits until Orca has said `text` after it;
        returns the mark from before it."""
        mark = self.mark()
        action()
        self.hear(text, what, mark)
        return mark

    def orca_tail(self):
        self.orca_output.seek(0)
        return self.orca_output.read()[-3000:]


class Keyboard:
    """The window driven with keys, as a user without a mouse drives it."""

    def __init__(self, session):
        self.session = session

    def windows(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % self.session.title],
                               env=self.session.env, capture_output=True, text=True, timeout=TIMEOUT)
        return found.stdout.split()

    def find_window(self):
        self.window = wait_for("the program's window", lambda: self.windows()[:1])[0]

    def focus_window(self):
        # There is no window manager to give the keyboard back to the window
        # when a dialog closes: this does what it would do.
        wait_for("the dialog to close", lambda: self.windows() == [self.window])
        self.session.xdotool("windowfocus", "--sync", self.window)

    def key(self, *keys):
        self.session.xdotool("key", "--clearmodifiers", *keys)

    def type(self, text):
        self.session.xdotool("type", "--delay", "50", text)


class Checks:
    def __init__(self, listener):
        self.listener = listener
        self.failures = []

    def check(self, ok, message):
        print(("ok:   " if ok else "FAIL: ") + message)
        if not ok:
            self.failures.append(message)

    def spoken_once(self, text, when):
        count = self.listener.spoken().count(text)
        self.check(count == 1, "%s, Orca says %r once: %d times" % (when, text, count))

    def focus_stays(self, mark, when):
        moved = [s for s in self.listener.since(mark) if s.endswith("push button.")]
        self.check(not moved, "%s, the focus stays on the button: Orca says only %r"
                   % (when, self.listener.since(mark)))


def run(program, title):
    with Session(program, title) as session:
        listener = Listener(session)
        keyboard = Keyboard(session)
        checks = Checks(listener)
        try:
            listener.start_orca()
            session.start_program()
            keyboard.find_window()
            listener.after(keyboard.focus_window, "Enter Name push button.", "the focus on Enter Name")

            # Enter Name, "Marble", Return: the focus comes back to Enter
            # Name, and then the results are spoken.
            listener.after(lambda: keyboard.key("Return"), "Enter a name/word. text.", "the input dialog")
            listener.after(lambda: keyboard.type("Marble"), "e", "the last letter typed")
            mark = listener.after(lambda: (keyboard.key("Return"), keyboard.focus_window()), AFTER_ENTRY,
                                  "the results of Enter Name")
            said = listener.since(mark)
            checks.check("Enter Name push button." in said
                         and said.index("Enter Name push button.") < said.index(AFTER_ENTRY),
                         "after Enter Name, Orca says the results after the button that has the focus again: %r"
                         % said)
            checks.spoken_once(AFTER_ENTRY, "after Enter Name")

            def tab(start, to):
                """Tabs from the button `start` to the button `to`."""
                for name in TAB_ORDER[TAB_ORDER.index(start) + 1:TAB_ORDER.index(to) + 1]:
                    listener.after(lambda: keyboard.key("Tab"), name + " push button.", "the focus on " + name)

            def press_space(expected, when):
                mark = listener.after(lambda: keyboard.key("space"), expected, "the result " + when)
                checks.spoken_once(expected, when)
                checks.focus_stays(mark, when)

            tab("Enter Name", "Add random suffix")
            for n, expected in enumerate(AFTER_SUFFIX, 1):
                press_space(expected, "after suffix %d" % n)
            tab("Add random suffix", "Add title (before)")
            press_space(AFTER_TITLE, "after a title")

            listener.after(lambda: keyboard.key("ctrl+f"), "Are you sure you want to flush the system?", "the question")
            listener.after(lambda: (keyboard.key("Return"), keyboard.focus_window()), AFTER_FLUSH, "the flush")
            checks.spoken_once(AFTER_FLUSH, "after Flush")
        except Failure as failure:
            checks.failures.append(str(failure))
            print("FAIL: %s" % failure)
        return screenreader.outcome(session, checks.failures, "Orca speaks every new result",
                                    ("Orca said", "\n".join(listener.spoken())))


def main():
    return screenreader.main_in_private_session(__file__, PRIVATE_SESSION, missing_tools, run)


if __name__ == "__main__":
    sys.exit(main())
