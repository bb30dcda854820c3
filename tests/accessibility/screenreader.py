#!/usr/bin/env python3
"""Reads the program's window through AT-SPI, as a screen reader does.

Starts the built program in an X server and a D-Bus session of its own, with
the accessibility bus running, and uses it only through the accessibility
tree: presses buttons with their actions and types into the input dialog
through its editable text. Checks that every result label exposes the result
it shows, describes itself with its tooltip and is labelled by its caption;
that a changed result is announced on the bus; that the buttons keep their
names; that a result longer than its box is read whole; and that the input
dialog and the question box can be read and answered.

Usage: screenreader.py PROGRAM TITLE
Exits with 77, for CTest's "skipped", when a tool it needs is missing.
"""

import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import warnings

SKIPPED = 77
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
# Set in the copy of this script that runs inside its own D-Bus session.
PRIVATE_SESSION = "KVT_ACCESSIBILITY_SESSION"

# Each result label: its tooltip, which screen readers read as its
# description, and the caption that labels it.
RESULTS = {
    "lblOriginal": ("The word/name you input.", "Base string:"),
    "lblQuarnName1": ("The new name, unaltered.", "Phase 1"),
    "lblPhase2": ("The new name, (perhaps) with modified vowels.", "Phase 2"),
    "lblPhase3": ("The new name, with a suffix.", "Phase 3"),
    "lblPhase4": ("The new name, with a prefix.", "Phase 4"),
    "lblPhase5": ("The new name, with titles.", "Phase 5"),
}
BUTTONS = [
    "Enter Name", "Add Vowel 1st Pos", "Add Vowel 2nd Pos", "Add Vowel 3rd Pos", "Add Vowel 4th Pos",
    "Add Vowel 5th Pos", "Phase 2 Reset", "Add random suffix", "Add random prefix", "Add title (before)",
    "Phase 5 Reset", "Add title (after)",
]
# What "Marble" makes: Phase 1 by the letter formula, and Phase 3 with the
# suffix ("ax") that the program's fixed-seed random source draws first.
AFTER_ENTRY = {"lblOriginal": "Marble", "lblQuarnName1": "The Mabem Quarn", "lblPhase2": "Mabem",
               "lblPhase3": "", "lblPhase4": "", "lblPhase5": ""}
AFTER_SUFFIX = dict(AFTER_ENTRY, lblPhase3="Mabemax")

TIMEOUT = 30

# The AT-SPI names this script uses are those Debian 12's bindings offer;
# newer ones call some of them deprecated.
warnings.filterwarnings("ignore", category=DeprecationWarning)


class Failure(Exception):
    pass


def missing_tools():
    missing = [tool for tool in ("Xvfb", "xdotool", "dbus-run-session") if not shutil.which(tool)]
    if not os.access(BUS_LAUNCHER, os.X_OK):
        missing.append(BUS_LAUNCHER + " (at-spi2-core)")
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi  # noqa: F401
    except (ImportError, ValueError):
        missing.append("the AT-SPI bindings for %s (python3-pyatspi)" % sys.executable)
    return missing


def die_with_test():
    # A child killed with the test leaves no X server or program behind.
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


class Session:
    """An X server, the accessibility bus and the program, in the D-Bus
    session this process runs in."""

    def __init__(self, program, title):
        self.program, self.title = program, title
        self.processes = []
        self.folder = tempfile.TemporaryDirectory()
        self.log = open(os.path.join(self.folder.name, "program.log"), "w+")

    def start(self, command, **kwargs):
        # Each in a process group of its own, so that what it starts in turn
        # (the bus launcher starts a bus and the registry) ends with it.
        process = subprocess.Popen(command, preexec_fn=die_with_test, start_new_session=True, **kwargs)
        self.processes.append(process)
        return process

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                   pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            display = pipe.readline().strip()
        if not display:
            raise Failure("Xvfb did not start")
        self.env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb",
                        QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", XDG_RUNTIME_DIR=self.folder.name)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.start([BUS_LAUNCHER, "--launch-immediately"], env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        wait_for("the accessibility bus", bus_is_up)
        return self

    def start_program(self):
        self.process = self.start([self.program], env=self.env, cwd=self.folder.name,
                                  stdout=self.log, stderr=subprocess.STDOUT)

    def program_output(self):
        self.log.seek(0)
        return self.log.read()

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *arguments], env=self.env, check=True, timeout=TIMEOUT,
                       stdout=subprocess.DEVNULL)

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            try:
                os.killpg(process.pid, signal.SIGTERM)
                process.wait(timeout=5)
            except ProcessLookupError:
                pass
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        self.log.close()
        self.folder.cleanup()


# --- AT-SPI ------------------------------------------------------------------

def atspi():
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
    return Atspi


def pump():
    """Delivers the events that have reached this process."""
    from gi.repository import GLib
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(what, probe, timeout=TIMEOUT):
    from gi.repository import GLib
    deadline = time.monotonic() + timeout
    while True:
        pump()
        try:
            value = probe()
        except GLib.Error:
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("no %s within %d s" % (what, timeout))
        time.sleep(0.05)


def bus_is_up():
    from gi.repository import Gio, GLib
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                          GLib.Variant("(s)", ("org.a11y.Bus",)), None, Gio.DBusCallFlags.NONE, 1000)
    return reply.unpack()[0]


def children(node):
    """The children that are still there: a window that is closing can leave
    an empty place in its parent's list for a moment."""
    found = (node.get_child_at_index(i) for i in range(node.get_child_count()))
    return [child for child in found if child is not None]


def descendants(node):
    for child in children(node):
        yield child
        yield from descendants(child)


def role(node):
    return node.get_role_name()


def shown_text(node):
    """What a screen reader reads as a label's content: its text interface
    where it has one, and its name besides."""
    Atspi = atspi()
    texts = {node.get_name()}
    if "Text" in node.get_interfaces():
        texts.add(Atspi.Text.get_text(node, 0, -1))
    return texts


def brief(text):
    return text if len(text) <= 60 else "%s... (%d characters)" % (text[:60], len(text))


def relation_targets(node, kind):
    return [relation.get_target(i)
            for relation in node.get_relation_set() if relation.get_relation_type() == kind
            for i in range(relation.get_n_targets())]


def press(node):
    names = [node.get_action_name(i) for i in range(node.get_n_actions())]
    if "Press" not in names:
        raise Failure("%s %r offers no Press action, only %r" % (role(node), node.get_name(), names))
    node.do_action(names.index("Press"))


def dialog_of(app, title):
    """The open dialog or message box (an "alert" to AT-SPI) captioned
    `title`."""
    for window in children(app):
        if role(window) in ("dialog", "alert") and window.get_name() == title:
            return window
    return None


# --- the checks --------------------------------------------------------------

class Checks:
    def __init__(self, session):
        self.session = session
        self.failures = []
        self.events = []

    def check(self, ok, message):
        print(("ok:   " if ok else "FAIL: ") + message)
        if not ok:
            self.failures.append(message)

    def listen(self):
        Atspi = atspi()
        # Kept, or the listener would be collected and fall silent.
        self.listener = Atspi.EventListener.new(
            lambda event: self.events.append(
                (event.type, event.source.path if event.source else None, str(event.any_data))))
        for kind in ("object:property-change:accessible-name", "object:text-changed"):
            self.listener.register(kind)

    def find_window(self):
        Atspi = atspi()
        pid = self.session.process.pid

        def app():
            desktop = Atspi.get_desktop(0)
            return next((a for a in children(desktop) if a.get_process_id() == pid), None)

        self.app = wait_for("application on the accessibility bus", app)
        self.frame = wait_for("window named %r" % self.session.title, lambda: next(
            (w for w in children(self.app) if role(w) == "frame" and w.get_name() == self.session.title), None))

    def labels(self):
        """The result labels by name, found by their description as a screen
        reader user would hear them."""
        by_description = {}
        for node in descendants(self.frame):
            if role(node) == "label" and node.get_description():
                by_description[node.get_description()] = node
        return {name: by_description.get(tooltip) for name, (tooltip, _) in RESULTS.items()}

    def results_are_described_and_labelled_by_their_captions(self):
        Atspi = atspi()
        for name, node in self.labels().items():
            tooltip, caption = RESULTS[name]
            self.check(node is not None, "%s is a label described by its tooltip %r" % (name, tooltip))
            if node is None:
                continue
            captions = [(role(t), t.get_name()) for t in relation_targets(node, Atspi.RelationType.LABELLED_BY)]
            self.check(captions == [("label", caption)],
                       "%s is labelled by the caption %r: %r" % (name, caption, captions))
            for target in relation_targets(node, Atspi.RelationType.LABELLED_BY):
                back = [t.get_description() for t in relation_targets(target, Atspi.RelationType.LABEL_FOR)]
                self.check(back == [tooltip], "the caption %r is the label for %s: %r" % (caption, name, back))

    def buttons_keep_their_names(self, when):
        names = [node.get_name() for node in descendants(self.frame) if role(node) == "push button"]
        self.check(names == BUTTONS, "%s, the buttons are named by their captions, in tab order: %r"
                   % (when, names))

    def button(self, name):
        return next(node for node in descendants(self.frame) if role(node) == "push button"
                    and node.get_name() == name)

    def results_show(self, expected, when):
        """Waits until every result label exposes its expected text, then
        checks each one, so that a failure names every label that differs."""
        self.app.clear_cache()

        def settled():
            labels = self.labels()
            return all(labels[n] is not None and (not text or text in shown_text(labels[n]))
                       for n, text in expected.items())

        try:
            wait_for("results %r" % expected, settled, timeout=10)
        except Failure:
            pass
        for name, node in self.labels().items():
            if expected[name]:
                texts = shown_text(node) if node else set()
                self.check(expected[name] in texts, "%s, %s exposes %r: %r" % (when, name, expected[name], texts))

    def result_is_read_whole(self, name, text, when):
        """Waits until the result label `name` is read as all of `text`, a
        result longer than its box shows, then checks it."""
        self.app.clear_cache()

        def read():
            node = self.labels()[name]
            return node.get_name() if node else None

        try:
            wait_for("%s read whole" % name, lambda: read() == text, timeout=10)
        except Failure:
            pass
        got = read()
        self.check(got == text, "%s, %s is read whole, %d characters: %s"
                   % (when, name, len(text), "the same" if got == text else "not so, %r" % brief(got or "")))

    def changes_were_announced(self, before, after, when):
        """Each result that changed told the bus: a changed name (which
        a screen reader then reads from the label) or inserted text."""
        wait_for("events", lambda: True)
        labels = self.labels()
        for name in RESULTS:
            if before[name] == after[name] or labels[name] is None:
                continue
            path = labels[name].path
            heard = [kind for kind, source, data in self.events if source == path and (
                kind == "object:property-change:accessible-name"
                or kind.startswith("object:text-changed:insert") and after[name] in data)]
            self.check(bool(heard), "%s, the change of %s to %r is announced: %r"
                       % (when, name, brief(after[name]), [e for e in self.events if e[1] == path]))
        self.events.clear()

    def input_dialog_is_read_and_answered(self, text):
        press(self.button("Enter Name"))
        dialog = wait_for("input dialog", lambda: dialog_of(self.app, self.session.title))
        parts = [(role(n), n.get_name()) for n in descendants(dialog)]
        self.check(("label", "Enter a name/word.") in parts, "the input dialog reads its prompt: %r" % parts)
        self.check(("push button", "OK") in parts and ("push button", "Cancel") in parts,
                   "the input dialog offers OK and Cancel: %r" % parts)
        entries = [n for n in descendants(dialog) if "EditableText" in n.get_interfaces()]
        self.check(len(entries) == 1, "the input dialog has one text entry: %r" % [role(n) for n in entries])
        if not entries:
            raise Failure("cannot type into the input dialog")
        entries[0].set_text_contents(text)
        press(next(n for n in descendants(dialog) if role(n) == "push button" and n.get_name() == "OK"))
        wait_for("input dialog to close", lambda: dialog_of(self.app, self.session.title) is None)

    def question_is_read_and_answered_no(self):
        # The flush is asked for by its shortcut, as a keyboard user would.
        window = subprocess.run(["xdotool", "search", "--sync", "--name", "^%s$" % self.session.title],
                                env=self.session.env, capture_output=True, text=True, timeout=TIMEOUT,
                                check=True).stdout.split()[0]
        self.session.xdotool("windowfocus", "--sync", window)
        self.session.xdotool("key", "ctrl+f")
        box = wait_for("question box", lambda: dialog_of(self.app, self.session.title))
        parts = [(role(n), n.get_name()) for n in descendants(box)]
        self.check(("label", "Are you sure you want to flush the system?") in parts,
                   "the question box reads its question: %r" % parts)
        self.check([p for p in parts if p[0] == "push button"] == [("push button", "Yes"), ("push button", "No")],
                   "the question box offers Yes and No: %r" % parts)
        press(next(n for n in descendants(box) if role(n) == "push button" and n.get_name() == "No"))
        wait_for("question box to close", lambda: dialog_of(self.app, self.session.title) is None)


def run(program, title):
    with Session(program, title) as session:
        checks = Checks(session)
        checks.listen()
        session.start_program()
        try:
            checks.find_window()
            checks.results_are_described_and_labelled_by_their_captions()
            checks.buttons_keep_their_names("at start")

            empty = {name: "" for name in RESULTS}
            checks.input_dialog_is_read_and_answered("Marble")
            checks.results_show(AFTER_ENTRY, "after entering Marble")
            checks.changes_were_announced(empty, AFTER_ENTRY, "after entering Marble")

            press(checks.button("Add random suffix"))
            checks.results_show(AFTER_SUFFIX, "after a suffix")
            checks.changes_were_announced(AFTER_ENTRY, AFTER_SUFFIX, "after a suffix")
            checks.results_are_described_and_labelled_by_their_captions()
            checks.buttons_keep_their_names("after a suffix")

            checks.question_is_read_and_answered_no()
            checks.results_show(AFTER_SUFFIX, "after answering No to the flush")

            # A base string far longer than its box, which shows its first
            # line, then the same with more at its end, which shows the same.
            long_name = " ".join("Marble%d" % n for n in range(300))
            previous = AFTER_SUFFIX["lblOriginal"]
            for when, text in (("a long name", long_name), ("the long name grown at its end", long_name + " Omega")):
                checks.input_dialog_is_read_and_answered(text)
                checks.result_is_read_whole("lblOriginal", text, "after entering " + when)
                checks.changes_were_announced(dict(AFTER_SUFFIX, lblOriginal=previous),
                                              dict(AFTER_SUFFIX, lblOriginal=text), "after entering " + when)
                previous = text
        except Failure as failure:
            checks.failures.append(str(failure))
            print("FAIL: %s" % failure)
        return outcome(session, checks.failures, "the window reads as it shows")


def outcome(session, failures, success, *seen):
    """The test's exit status. On a failure, prints what was `seen`, as
    (title, text) pairs, and the program's output."""
    if session.process.poll() is not None:
        failures.append("the program ended with status %d" % session.process.returncode)
    if failures:
        for title, text in seen:
            print("--- %s ---\n%s" % (title, text), file=sys.stderr)
        print("--- program output ---\n" + session.program_output(), file=sys.stderr)
        print("%d check(s) failed" % len(failures), file=sys.stderr)
        return 1
    print(success)
    return 0


def main_in_private_session(script, marker, missing_tools, run):
    """The command line of a test that runs `run(PROGRAM, TITLE)` in a D-Bus
    session of its own: `script` runs itself again inside one, with the
    environment variable `marker` set."""
    if len(sys.argv) != 3:
        print(sys.modules["__main__"].__doc__, file=sys.stderr)
        return 2
    if os.environ.get(marker) != "1":
        missing = missing_tools()
        if missing:
            print("SKIP: missing %s" % ", ".join(missing))
            return SKIPPED
        # The accessibility bus and its registry belong to a D-Bus session;
        # this one is private, and ends with the test.
        env = dict(os.environ, **{marker: "1"})
        return subprocess.call(["dbus-run-session", "--", sys.executable, os.path.abspath(script), *sys.argv[1:]],
                               env=env)
    return run(os.path.abspath(sys.argv[1]), sys.argv[2])


def main():
    return main_in_private_session(__file__, PRIVATE_SESSION, missing_tools, run)


if __name__ == "__main__":
    sys.exit(main())
