"""Commands invoked from pages in the real shell: the access check by origin, the error
texts of the channel and the dispatcher, events, and sub-frames without a way to the shell."""
import unittest

from harness import Panel, Shell

PAGES = "https://localhost/app/pelquin/commands/"
GATE_REFUSED = "gate: not the application's own page"
READY_REFUSED = "ready: not the application's own page"
MISSING_TEXT = ("invalid args `text` for command `tts_speak`: "
                "command tts_speak missing required key text")


def refused(key):
    return {"error": f"Command {key} not allowed by ACL"}


def run_page(page, report, timeout=60, http_port=None):
    """Starts the shell on one of the pages and returns its report and the shell's stderr."""
    with Panel(http_port=http_port) as panel, Shell(args=[PAGES + page]) as shell:
        seen = panel.wait_report(report, timeout=timeout)
        return seen, shell.stderr()


class Origins(unittest.TestCase):
    # The main window walks from the app host through the other origins; each page invokes
    # the same four commands. The test build grants https://localhost (app host),
    # https://127.0.0.1 (service host) and https://*.localhost (platform subdomains).
    EXPECTED = {
        "https://localhost": {
            "version": {"ok": "1.1.0"},
            "gate": {"ok": None},
            "ready": {"ok": None},
            "speak": {"error": MISSING_TEXT},
        },
        # Admitted, but not the application's own page.
        "https://127.0.0.1": {
            "version": {"ok": "1.1.0"},
            "gate": {"error": GATE_REFUSED},
            "ready": {"error": READY_REFUSED},
            "speak": {"error": MISSING_TEXT},
        },
        "https://sub.localhost": {
            "version": {"ok": "1.1.0"},
            "gate": {"error": GATE_REFUSED},
            "ready": {"error": READY_REFUSED},
            "speak": {"error": MISSING_TEXT},
        },
        # The grants are https only: the app host over http is refused like any stranger.
        "http://localhost": {
            "version": refused("plugin:app|version"),
            "gate": refused("ostel_gate_open"),
            "ready": refused("ostel_app_ready"),
            "speak": refused("tts_speak"),
        },
        "https://[::1]": {
            "version": refused("plugin:app|version"),
            "gate": refused("ostel_gate_open"),
            "ready": refused("ostel_app_ready"),
            "speak": refused("tts_speak"),
        },
    }

    def test_grants_by_origin_in_the_main_window(self):
        with Panel(http_port=80) as panel, Shell(args=[PAGES + "walk.html"]):
            seen = {origin: panel.wait_report("walk " + origin, timeout=60)
                    for origin in self.EXPECTED}
        for origin, expected in self.EXPECTED.items():
            with self.subTest(origin=origin):
                page = seen[origin]
                self.assertEqual(page["href"], origin + "/app/pelquin/commands/walk.html")
                self.assertEqual(page["api"], "object")
                self.assertEqual(page["results"], expected)


class ErrorTexts(unittest.TestCase):
    EXPECTED = {
        # No grant names these, so the dispatcher never sees them: the refusal names
        # exactly what the page sent.
        "unknown": refused("ostel_no_such_command"),
        "upper case": refused("OSTEL_APP_READY"),
        "mixed case": refused("Ostel_app_ready"),
        "trailing blank": refused("ostel_app_ready "),
        "missing last letter": refused("ostel_app_read"),
        "plugin command outside the defaults": refused("plugin:window|set_title"),
        "webview command outside the defaults": refused("plugin:webview|create_webview"),
        "unknown plugin command": refused("plugin:app|no_such"),
        # Granted, but the framework registers no tray plugin.
        "tray": {"error": "plugin tray not found"},
        # Granted, but no handler takes them.
        "zuvi_devtools": {"error": "Command zuvi_devtools not found"},
        "zuvi_private_window": {"error": "Command zuvi_private_window not found"},
        "zuvi_set_options": {"error": "Command zuvi_set_options not found"},
        "missing key": {"error": MISSING_TEXT},
        "null text": {"error": "invalid args `text` for command `tts_speak`: "
                               "invalid type: null, expected a string"},
        "first bad argument": {"error": "invalid args `lang` for command `tts_speak`: "
                                        "invalid type: integer `5`, expected a string"},
        "bytes payload": {"error": "invalid args `text` for command `tts_speak`: command "
                                   "tts_speak expected a value for key text but the IPC call "
                                   "used a bytes payload"},
        "bytes to a command without arguments": {"ok": None},
        "gate": {"ok": None},
        "ready": {"ok": None},
        "ready again": {"ok": None},
        "name": {"ok": "Ostel-pelquin"},
        "version": {"ok": "1.1.0"},
        "identifier": {"ok": "io.ostel.desktop.pelquin"},
    }

    def test_answers_and_error_texts_on_the_app_host(self):
        seen, _ = run_page("errors.html", "errors")
        self.assertEqual(seen["href"], PAGES + "errors.html")
        self.assertEqual(set(seen["results"]), set(self.EXPECTED))
        for label, expected in self.EXPECTED.items():
            with self.subTest(label):
                self.assertEqual(seen["results"][label], expected)


class Events(unittest.TestCase):
    def test_emit_reaches_a_listener_of_the_page_until_unlisten(self):
        seen, _ = run_page("events.html", "events")
        delivered = seen["delivered"]
        self.assertIsNotNone(delivered, "the listener never heard the event")
        self.assertEqual(delivered["event"], "cmd-e2e/ping")
        self.assertEqual(delivered["payload"], {
            "text": "s\u00e4lam \u0633\u0644\u0627\u0645", "n": 1.5, "list": [1, None, True],
            "nested": {"empty": {}}})
        self.assertEqual(seen["unlistened"], {"ok": None})
        self.assertIsNotNone(seen["heardBySecond"], "the second listener never heard the event")
        self.assertEqual(seen["heardBySecond"]["payload"], "after unlisten")
        # The first handler heard the first emit once, and nothing after its unlisten.
        self.assertEqual(seen["firstCalls"], [delivered["payload"]])


class SubFrame(unittest.TestCase):
    def test_a_sub_frame_has_no_way_to_the_shell(self):
        seen, err = run_page("subframe.html", "subframe")
        frame = seen["subframe"]
        # The framework's scripts stay out of sub-frames, and the message handler exists only
        # in the channel's own script world.
        self.assertEqual(frame, {"ipc": "undefined", "api": "undefined", "handler": "undefined"})
        self.assertEqual(seen["heard"], ["cmd-e2e/after"])
        self.assertNotIn("invalid command request", err)


if __name__ == "__main__":
    unittest.main()
