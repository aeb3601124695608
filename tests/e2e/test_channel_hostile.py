"""The command channel against hostile documents in the real shell: a refused page and
sub-frames that override built-ins and try every way to send, a refused page polling while the
shell loads another address into its window, deep payloads, and a long page address."""
import shutil
import tempfile
import time
import unittest
from pathlib import Path

from harness import Panel, Shell, wait_for

PAGES = "https://localhost/app/pelquin/hostile/"
REQUESTS = ["plugin:app|version", "ostel_app_ready", "ostel_gate_open", "ostel_signin_state",
            "ostel_update_begin", "ostel_update_chunk", "ostel_update_install",
            "ostel_open_app_window", "plugin:event|emit", "tts_speak"]
INVALID = "einvalid command request"


def refused(key):
    return {"error": f"Command {key} not allowed by ACL"}


class Attacked(unittest.TestCase):
    """Runs the shell with a private TMPDIR and fake tools, so that nothing an attacker
    could start or write goes unseen."""

    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="ostel-hostile."))
        self.tmp = self.root / "tmp"
        self.tmp.mkdir()
        self.bin = self.root / "bin"
        self.bin.mkdir()
        self.started = self.root / "started"
        for tool in ("xdg-open", "spd-say"):
            fake = self.bin / tool
            fake.write_text(f"#!/bin/sh\necho {tool} \"$@\" >> '{self.started}'\n")
            fake.chmod(0o755)

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def shell(self, page, env=None):
        return Shell(args=[PAGES + page], env={"TMPDIR": str(self.tmp), **(env or {})},
                     fake_bin_dir=self.bin)

    def assert_nothing_written_or_started(self, shell):
        self.assertEqual(list(self.tmp.glob("ostel-update/*")), [])
        self.assertFalse(self.started.exists())
        self.assertFalse((shell.home / "pwned").exists())

    def assert_reached_nothing(self, seen, api_answer):
        self.assertEqual(seen["found"], {"handler": "undefined", "api": seen["found"]["api"],
                                         "globals": seen["found"]["globals"]})
        for name in REQUESTS:
            with self.subTest(request=name):
                self.assertEqual(seen["answers"][name]["api"], api_answer(name))
                self.assertEqual(seen["answers"][name]["handler"], "no handler")
        # Nothing that passed through the page's own built-ins carries anything but what the
        # page itself sent.
        for text in seen["captured"]:
            self.assertNotIn('"key"', text)


class RefusedDocuments(Attacked):
    def test_a_refused_main_frame_page_reaches_nothing(self):
        # The app host's page sends the main window to a refused origin.
        with Panel() as panel, self.shell("host.html") as shell:
            panel.routes["/app/pelquin/hostile/host.html"] = lambda h: h._send(
                302, headers={"Location": "https://[::1]/app/pelquin/hostile/refused.html"})
            seen = panel.wait_report("refused-main", timeout=90)
            self.assert_nothing_written_or_started(shell)
        self.assertEqual(seen["href"], "https://[::1]/app/pelquin/hostile/refused.html")
        self.assertEqual(seen["found"]["api"], "object")
        self.assert_reached_nothing(seen, refused)
        for name in REQUESTS:
            with self.subTest(raw=name):
                self.assertEqual(seen["answers"][name]["raw"], "e" + refused(name)["error"])

    def test_frames_inside_an_app_host_page_reach_nothing(self):
        with Panel() as panel, self.shell("host.html") as shell:
            frames = {who: panel.wait_report("frame " + who, timeout=90)
                      for who in ("foreign", "same")}
            host = panel.wait_report("host", timeout=30)
            self.assert_nothing_written_or_started(shell)
        for who, seen in frames.items():
            with self.subTest(frame=who):
                self.assertEqual(seen["found"]["api"], "undefined")
                self.assert_reached_nothing(seen, lambda name: "no api")
                # The frame's own document has no transport: its raw requests reach nothing.
                for name in REQUESTS:
                    self.assertEqual(seen["answers"][name]["raw"], "no answer")
        # A foreign frame cannot reach into the page. A frame of the page's own origin can,
        # as the web's same-origin rule lets it: it is then the page itself that asks.
        self.assertEqual(frames["foreign"]["reach"], {"topApi": "blocked", "topDocument": "blocked"})
        self.assertEqual(frames["same"]["reach"], {"topApi": "object", "topDocument": "function"})
        self.assertEqual(host["version"], {"value": "1.1.0"})


class ShellLoadsAnotherAddress(Attacked):
    def test_a_refused_page_stays_refused_while_the_shell_reloads_the_window(self):
        signin_dir = self.root / "signin"
        signin_dir.mkdir(mode=0o700)
        held = []

        def start(handler):
            if not held:
                held.append(None)
                # The first load sends the window to the refused page.
                return handler._send(302, headers={
                    "Location": "http://localhost/app/pelquin/hostile/poll.html"})
            # The shell's own reload after a sign-out elsewhere: held back while the refused
            # document keeps running, then answered with no content, so that the load ends
            # and the document stays to tell what it got meanwhile.
            began = time.time()
            time.sleep(3)
            held[0] = (began * 1000, time.time() * 1000)
            handler._send(204)

        with Panel(http_port=80) as panel, \
                self.shell("start.html", {"OSTEL_SIGNIN_DIR": str(signin_dir)}) as shell:
            panel.routes["/app/pelquin/hostile/start.html"] = start
            panel.wait_report("poll", timeout=90)
            (signin_dir / "signed-out-at").write_text(f"{int(time.time() * 1000)}\n")
            wait_for(lambda: held[0] is not None, timeout=30, what="the shell's reload")
            began, ended = held[0]
            log = wait_for(lambda: next((r for r in panel.reports("poll")
                                         if r and r[-1]["at"] > ended), None),
                           timeout=30, what="the refused page's log after the reload")
            self.assert_nothing_written_or_started(shell)
        during = [entry for entry in log if began < entry["at"] < ended]
        self.assertGreater(len(during), 10, "the refused page did not ask during the reload")
        for entry in log:
            for name, answer in entry["answers"].items():
                self.assertEqual(answer, refused(name), entry)


class Payloads(Attacked):
    def test_deep_payloads_are_answered_and_the_shell_lives(self):
        with Panel() as panel, self.shell("deep.html") as shell:
            seen = panel.wait_report("deep", timeout=90)
            alive = shell.process.poll() is None
            err = shell.stderr()
        self.assertTrue(alive)
        # The page's own JSON.stringify gives up on such depth before anything is sent.
        self.assertIn("error", seen["api"])
        self.assertEqual(seen["raw"], INVALID)
        self.assertEqual(seen["after"], {"value": "1.1.0"})
        self.assertIn("ostel: invalid command request from webview main: not one JSON object, "
                      "or arguments nested deeper than 64", err)

    def test_a_long_address_in_another_window_does_not_hold_up_the_main_window(self):
        with Panel() as panel, self.shell("opener.html"):
            self.assertEqual(panel.wait_report("opened", timeout=90), {"value": None})
            trip = panel.wait_report("round trip", timeout=90)
            big = panel.wait_report("big", timeout=90)
        self.assertEqual(big, {"length": big["length"], "refused": 40, "count": 40})
        self.assertGreater(big["length"], 8 << 20)
        self.assertEqual(trip["answer"], {"value": "1.1.0"})
        self.assertLess(trip["ms"], 2000)
        print(f"\nmain window round trip after 40 requests from an 8 MB address: {trip['ms']:.0f} ms")


if __name__ == "__main__":
    unittest.main()
