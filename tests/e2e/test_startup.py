"""Start-up and the main window, seen from the panel's pages and from the X server."""
import os
import unittest

from harness import Panel, Shell, wait_for, x_windows

PANEL = "https://localhost/app/pelquin?standalone=1&sv=1.1.0.8"
PLACEHOLDER_LENGTH = 472


def shell_window(shell):
    def find():
        for window in x_windows():
            if window["pid"] == shell.process.pid and window["mapped"]:
                return window
        return None
    return wait_for(find, timeout=30, what="the shell's window")


class StartUp(unittest.TestCase):
    def test_main_window_on_the_panel(self):
        with Panel() as panel, Shell(env={"LANG": "en_US.UTF-8", "LC_ALL": None}) as shell:
            seen = panel.wait_report("startup", timeout=60)
            frame = panel.wait_report("frame", timeout=30)
            window = shell_window(shell)

        self.assertEqual(seen["href"], PANEL)
        # The prefix ran before the page's first script, with the start address and language.
        self.assertEqual(seen["first_script_saw"]["panel_url"], PANEL)
        self.assertEqual(seen["first_script_saw"]["boot_lang"], "en")
        self.assertEqual(seen["first_script_saw"]["ready_state"], "loading")
        # ...and never in the sub-frame.
        self.assertEqual(frame["panel_url_type"], "undefined")
        self.assertEqual(frame["boot_lang_type"], "undefined")

        self.assertEqual(window["name"], "Pelquin")
        self.assertIn("_NET_WM_STATE_MAXIMIZED_VERT", window["state"])
        self.assertIn("_NET_WM_STATE_MAXIMIZED_HORZ", window["state"])

        # The app-asset scheme serves the placeholder page, decoded on every request.
        for key in ("asset_first", "asset_second"):
            self.assertEqual(seen[key].get("status"), 200, seen[key])
            text = seen[key]["text"]
            self.assertEqual(len(text.encode()), PLACEHOLDER_LENGTH)
            self.assertTrue(text.startswith("<!doctype html>\n<!--\n"))
            self.assertTrue(text.endswith("-->\n<html><body></body></html>\n"))
        self.assertNotEqual(seen["asset_other"].get("status"), 200, seen["asset_other"])

    def test_persian_locale_title_and_language(self):
        env = {"LANG": "fa_IR.UTF-8", "LC_ALL": None, "LANGUAGE": None}
        with Panel() as panel, Shell(env=env) as shell:
            seen = panel.wait_report("startup", timeout=60)
            window = shell_window(shell)
        self.assertEqual(window["name"], "\u0648\u0644\u0646\u0627\u0631\u06cc\u06a9")
        self.assertEqual(seen["first_script_saw"]["boot_lang"], "fa")

    def test_start_address_from_the_command_line(self):
        given = "https://localhost:443/app/pelquin/index.html?from=argument#top"
        with Panel() as panel, Shell(args=[given]) as shell:
            seen = panel.wait_report("startup", timeout=60)
        # The address is taken exactly as given, also into the page script.
        self.assertEqual(seen["first_script_saw"]["panel_url"], given)
        self.assertEqual(seen["href"], "https://localhost/app/pelquin/index.html?from=argument#top")

    def test_refused_start_addresses_fall_back_to_the_panel(self):
        for argument in ("http://localhost/app/pelquin/", "https://sub.localhost/app/pelquin/",
                         "not a url", "--ostel-signout=1", b"https://localhost/\xff".decode(
                             "utf-8", "surrogateescape")):
            with self.subTest(argument=argument):
                with Panel() as panel, Shell(args=[argument]) as shell:
                    seen = panel.wait_report("startup", timeout=60)
                self.assertEqual(seen["first_script_saw"]["panel_url"], PANEL)

    def test_page_script_runs_at_every_main_frame_load(self):
        with Panel() as panel, Shell(args=["https://localhost/app/pelquin/navigate.html"]):
            first = panel.wait_report("navigate", timeout=60)
            second = panel.wait_report("second", timeout=30)
        self.assertEqual(first["panel_url"], "https://localhost/app/pelquin/navigate.html")
        self.assertEqual(second["panel_url"], "https://localhost/app/pelquin/navigate.html")

    def test_no_display(self):
        with Shell(env={"DISPLAY": None, "WAYLAND_DISPLAY": None}) as shell:
            status = shell.wait(60)
            err = shell.stderr()
        self.assertNotEqual(status, 0)
        self.assertIn("Failed to initialize gtk backend!: ", err)

    def test_webkit_environment(self):
        # A variable set to the empty text stays empty; an unset one becomes "1". WebKit's
        # helper processes inherit what the shell set, so read it from theirs.
        env = {"WEBKIT_DISABLE_COMPOSITING_MODE": "", "WEBKIT_DISABLE_DMABUF_RENDERER": None}
        with Panel() as panel, Shell(env=env) as shell:
            panel.wait_report("startup", timeout=60)
            helpers = [pid for pid in descendants(shell.process.pid)
                       if b"WebKitWebProcess" in read_proc(pid, "cmdline")]
            self.assertTrue(helpers, "no web process found")
            environ = read_proc(helpers[0], "environ").split(b"\0")
        self.assertIn(b"WEBKIT_DISABLE_COMPOSITING_MODE=", environ)
        self.assertIn(b"WEBKIT_DISABLE_DMABUF_RENDERER=1", environ)


def read_proc(pid, name):
    try:
        with open(f"/proc/{pid}/{name}", "rb") as f:
            return f.read()
    except OSError:
        return b""


def descendants(root):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = read_proc(entry, "stat").decode(errors="replace")
            if ")" in stat:
                ppid = int(stat.rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        for child in children.get(pid, []):
            found.append(child)
            todo.append(child)
    return found


if __name__ == "__main__":
    unittest.main()
