"""The window commands through the real shell: the pages under /app/pelquin/windows/ call
ostel_window_ctl, ostel_open_window and ostel_open_app_window and report what followed;
the test looks at the X server and the processes in between.

Xvfb runs no window manager, so maximize, full screen and focus requests change nothing
that can be seen; for those only the answer is checked."""
import json
import os
import subprocess
import threading
import unittest
import urllib.parse
from pathlib import Path

from harness import Panel, Shell, wait_for, x_windows

PANEL = "https://localhost/app/pelquin?standalone=1&sv=1.1.0.8"
WINDOWS = "https://localhost/app/pelquin/windows/"
CHILD = WINDOWS + "child.html"
# "Ostel" in Persian script, the title of a new window without a title.
OSTEL_IN_PERSIAN = "\u0627\u0648\u0633\u062a\u0644"


def invalid_args(key, command, reason):
    return f"invalid args `{key}` for command `{command}`: {reason}"


class Steps:
    """Holds a page at fetch("/__proceed/<step>") until the test releases that step."""

    def __init__(self, panel, names):
        self._events = {name: threading.Event() for name in names}
        for name, event in self._events.items():
            panel.routes["/__proceed/" + name] = self._route(event)

    @staticmethod
    def _route(event):
        def answer(handler):
            event.wait(120)
            handler._send(200, b"go")
        return answer

    def release(self, name):
        self._events[name].set()

    def release_all(self):
        for event in self._events.values():
            event.set()


def shell_windows(pid):
    """The mapped top-level windows of a process, as x_windows() gives them."""
    return [w for w in x_windows() if w["pid"] == pid and w["mapped"]]


def window_titles(pid):
    """The titles of the process's mapped windows, the empty one included (x_windows()
    cannot read an empty _NET_WM_NAME yet)."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True,
                          check=True).stdout
    titles = []
    for line in tree.split("\n"):
        line = line.strip()
        if not line.startswith("0x"):
            continue
        wid = line.split()[0]
        props = subprocess.run(["xprop", "-id", wid, "_NET_WM_PID", "_NET_WM_NAME"],
                               capture_output=True, text=True).stdout
        mapped = "IsViewable" in subprocess.run(["xwininfo", "-id", wid], capture_output=True,
                                                text=True).stdout
        if not mapped or f"_NET_WM_PID(CARDINAL) = {pid}\n" not in props:
            continue
        for prop in props.split("\n"):
            if prop.startswith("_NET_WM_NAME(UTF8_STRING) ="):
                value = prop.split("=", 1)[1].strip()
                titles.append(json.loads(value) if value else "")
    return titles


def window_named(pid, name, timeout=30):
    def find():
        found = [w for w in shell_windows(pid) if w["name"] == name]
        return found[0] if found else None
    return wait_for(find, timeout=timeout, what=f"a window named {name!r} of pid {pid}")


def title_shown(pid, title, timeout=30):
    wait_for(lambda: title in window_titles(pid), timeout=timeout,
             what=f"a window titled {title!r} of pid {pid}")


def motif_decorations(window_id):
    """The decorations field of the window's _MOTIF_WM_HINTS, or None when it has none."""
    out = subprocess.run(["xprop", "-id", window_id, "_MOTIF_WM_HINTS"], capture_output=True,
                         text=True).stdout
    if "=" not in out:
        return None
    fields = [int(f.strip(), 16) for f in out.split("=", 1)[1].split(",")]
    flags, decorations = fields[0], fields[2]
    return decorations if flags & 0x2 else None


def children_running(parent_pid, executable):
    """Pids of the processes started by parent_pid from the given executable."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
            ppid = int(stat.rsplit(")", 1)[1].split()[1])
            if ppid == parent_pid and os.path.realpath(entry / "exe") == executable:
                found.append(int(entry.name))
        except (OSError, ValueError, IndexError):
            continue
    return found


def loaded(panel, name):
    """The requests for child.html with the given name parameter."""
    found = []
    for request in panel.requests:
        parts = urllib.parse.urlsplit(request["path"])
        if parts.path.endswith("/child.html") and \
                urllib.parse.parse_qs(parts.query).get("name") == [name]:
            found.append(request["path"])
    return found


class WindowCtl(unittest.TestCase):
    def test_ops_on_the_calling_window(self):
        with Panel() as panel, Shell(args=[WINDOWS + "opener.html?steps=ctl"]) as shell:
            steps = Steps(panel, ["frameless", "framed"])
            pid = shell.process.pid
            try:
                self.assertEqual(panel.wait_report("open:ctl", timeout=60), {"value": None})

                def outcome(name):
                    return panel.wait_report("ctl:" + name, timeout=60)

                def size(name):
                    seen = outcome(name)
                    self.assertEqual(seen.get("value", "no value"), None, (name, seen))
                    return seen["size"]

                self.assertEqual(size("size-defaults"), {"width": 1280, "height": 800})
                self.assertEqual(size("size-clamped"), {"width": 320, "height": 4320})
                # The command keeps 1000.5; the window takes whole pixels of it.
                fraction = size("size-fraction")
                self.assertIn(fraction["width"], (1000, 1001))
                self.assertEqual(fraction["height"], 600)
                before = size("size-big-fraction")
                self.assertEqual(before, {"width": 7680, "height": 240})

                # Unknown ops and bad arguments leave the window as it was.
                for name in ("unknown-Size", "unknown-close-blank", "unknown-empty"):
                    seen = outcome(name)
                    self.assertEqual(seen.get("error"), "ostel_window_ctl: unknown op", name)
                    self.assertEqual(seen["size"], before, name)
                seen = outcome("close-bad-width")
                self.assertEqual(seen.get("error"), invalid_args(
                    "width", "ostel_window_ctl", 'invalid type: string "wide", expected f64'))
                self.assertEqual(seen["size"], before)
                seen = outcome("missing-op")
                self.assertEqual(seen.get("error"), invalid_args(
                    "op", "ostel_window_ctl", "command ostel_window_ctl missing required key op"))

                window = window_named(pid, "ctl")
                self.assertEqual(outcome("frameless").get("value", "no value"), None)
                wait_for(lambda: motif_decorations(window["id"]) == 0, timeout=10,
                         what="the frame to go")
                steps.release("frameless")
                self.assertEqual(outcome("framed").get("value", "no value"), None)
                wait_for(lambda: motif_decorations(window["id"]) != 0, timeout=10,
                         what="the frame to come back")
                steps.release("framed")

                for name in ("maximize", "fullscreen", "front"):
                    self.assertEqual(outcome(name).get("value", "no value"), None, name)
                self.assertEqual(size("size-after"), {"width": 900, "height": 700})

                outcome("closing")
                wait_for(lambda: "ctl" not in window_titles(pid), timeout=30,
                         what="the window to close")
                self.assertIn("Pelquin", window_titles(pid))
            finally:
                steps.release_all()


class OpenWindow(unittest.TestCase):
    def test_windows_opened_from_the_panel(self):
        holds = ["first", "default", "battle", "close-battle", "caps"]
        with Panel() as panel, Shell(args=[WINDOWS + "opener.html?steps=open"]) as shell:
            steps = Steps(panel, holds)
            pid = shell.process.pid
            try:
                def opened(name):
                    return panel.wait_report("open:" + name, timeout=60)

                def child(name):
                    return panel.wait_report("child:" + name, timeout=60)

                self.assertEqual(opened("first"), {"value": None})
                first = child("first")
                self.assertEqual(first["href"], CHILD + "?name=first")
                # The panel address, not the main window's start address; no language.
                self.assertEqual(first["first_script_saw"],
                                 {"panel_url": PANEL, "boot_lang_type": "undefined"})
                self.assertEqual(first["size"], {"width": 1280, "height": 800})
                title_shown(pid, "Game")
                steps.release("first")

                # The same cleaned label again only brings the window up.
                self.assertEqual(opened("again"), {"value": None})

                self.assertEqual(opened("default"), {"value": None})
                default = child("default")
                # "ostel-game" has no grant: not even a core command goes through.
                self.assertEqual(default["probe"],
                                 {"error": "Command plugin:app|version not allowed by ACL"})
                self.assertEqual(default["size"], {"width": 480, "height": 360})
                title_shown(pid, OSTEL_IN_PERSIAN)
                steps.release("default")

                self.assertEqual(opened("battle"), {"value": None})
                battle = child("battle")
                self.assertEqual(battle["gate"], {"error": "gate: not the application's own page"})
                title_shown(pid, "")  # the title given, empty
                steps.release("close-battle")
                panel.wait_report("child-closing:battle", timeout=30)
                wait_for(lambda: "" not in window_titles(pid), timeout=30,
                         what="the battle window to close")
                steps.release("battle")

                self.assertEqual(opened("caps"), {"value": None})
                caps = child("caps")
                self.assertEqual(caps["href"], CHILD + "?name=caps")
                self.assertEqual(caps["size"], {"width": 7680, "height": 1000})
                steps.release("caps")

                # "main" is the main window's label: it is brought up, nothing opens.
                self.assertEqual(opened("main"), {"value": None})
                self.assertEqual(opened("gate-main"), {"value": None})

                foreign = {"error": "ostel_open_window: foreign host refused"}
                bad = {"error": "ostel_open_window: bad address"}
                for name, answer in (("http", foreign), ("other-host", foreign),
                                     ("subdomain", foreign), ("no-url-text", bad),
                                     ("path-only", bad)):
                    self.assertEqual(opened(name), answer, name)
                self.assertEqual(opened("missing-url"), {"error": invalid_args(
                    "url", "ostel_open_window",
                    "command ostel_open_window missing required key url")})
                self.assertEqual(opened("bad-title"), {"error": invalid_args(
                    "title", "ostel_open_window", "invalid type: integer `5`, expected a string")})

                # Once closed, the label is free again.
                self.assertEqual(opened("reopen-battle"), {"value": None})
                self.assertEqual(child("battle-again")["href"], CHILD + "?name=battle-again")

                # Nothing was loaded for the calls that only focused or were refused, and the
                # first window never left its page.
                self.assertEqual(len(loaded(panel, "first")), 1)
                for name in ("second", "main-label", "http", "ip", "sub", "path", "bad-title"):
                    self.assertEqual(loaded(panel, name), [], name)
                self.assertEqual(len(panel.reports("child:first")), 1)
                names = window_titles(pid)
                self.assertEqual(names.count("Game"), 1, names)
                self.assertNotIn("Other", names)
            finally:
                steps.release_all()


class OpenAppWindow(unittest.TestCase):
    def test_a_second_shell_process(self):
        executable = os.path.realpath(os.environ.get("OSTEL_SHELL", ""))
        given = "HTTPS://LOCALHOST:443/app/pelquin/windows/child.html?name=app#top"
        normalised = CHILD + "?name=app#top"
        with Panel() as panel, Shell(args=[WINDOWS + "opener.html?steps=app"]) as shell:
            steps = Steps(panel, ["missing-url"])
            pid = shell.process.pid
            second = []
            try:
                def opened(name):
                    return panel.wait_report("open:" + name, timeout=60)

                self.assertEqual(opened("http"), {"error": "foreign host refused"})
                self.assertEqual(opened("other-host"), {"error": "foreign host refused"})
                self.assertEqual(opened("bad"), {"error": "bad address"})
                self.assertEqual(opened("missing-url"), {"error": invalid_args(
                    "url", "ostel_open_app_window",
                    "command ostel_open_app_window missing required key url")})
                # The refused calls started nothing.
                self.assertEqual(children_running(pid, executable), [])
                steps.release("missing-url")

                self.assertEqual(opened("app"), {"value": None})
                seen = panel.wait_report("child:app", timeout=90)
                second = wait_for(lambda: children_running(pid, executable), timeout=30,
                                  what="the second shell process")
                self.assertEqual(len(second), 1, second)
                # Its only argument is the address as the URL parser writes it back, which
                # its main window takes as its start address.
                cmdline = Path(f"/proc/{second[0]}/cmdline").read_bytes().split(b"\0")[:-1]
                self.assertEqual([a.decode() for a in cmdline], [executable, normalised])
                self.assertEqual(seen["href"], normalised)
                self.assertEqual(seen["first_script_saw"]["panel_url"], normalised)
                self.assertEqual(seen["first_script_saw"]["boot_lang_type"], "string")
                # Its own window, under its own pid.
                wait_for(lambda: shell_windows(second[0]), timeout=30,
                         what="the second process's window")
                self.assertEqual(loaded(panel, "app-http") + loaded(panel, "app-ip"), [])
            finally:
                steps.release_all()
                for child_pid in second:
                    try:
                        os.kill(child_pid, 15)
                    except ProcessLookupError:
                        pass


if __name__ == "__main__":
    unittest.main()
