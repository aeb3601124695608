"""The launcher guard of the page script, across real page loads in the shell."""
import json
import unittest
import urllib.parse

from harness import PAGES, Panel, Shell

GUARD_PAGES = PAGES / "guard"
PANEL_PAGE = "https://localhost/app/pelquin/go.html"


def query(href):
    return dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(href).query))


class LauncherGuard(unittest.TestCase):
    def test_bounces_back_to_the_panel_three_times_at_most(self):
        start = PANEL_PAGE + "?to=/"
        with Panel(GUARD_PAGES) as panel, Shell(args=[start]):
            launcher = panel.wait_report("launcher", timeout=60)
            arrivals = panel.reports("panel")
            launcher_loads = [r for r in panel.requests if r["method"] == "GET" and r["path"] == "/"]
        # The first arrival and three bounces; the fourth landing on "/" is left alone.
        self.assertEqual([a["href"] for a in arrivals], [start] * 4)
        self.assertEqual(len(launcher_loads), 4)
        self.assertEqual(launcher["href"], "https://localhost/")
        self.assertEqual(json.loads(launcher["record"])["n"], 3)

    def test_a_keep_parameter_is_left_alone(self):
        start = PANEL_PAGE + "?to=" + urllib.parse.quote("/?auth=1&next=/x", safe="")
        with Panel(GUARD_PAGES) as panel, Shell(args=[start]):
            launcher = panel.wait_report("launcher", timeout=60)
            arrivals = panel.reports("panel")
        self.assertEqual(launcher["href"], "https://localhost/?auth=1&next=/x")
        self.assertIsNone(launcher["record"])
        self.assertEqual(len(arrivals), 1)

    def test_throwing_session_storage_counts_in_the_address(self):
        start = PANEL_PAGE + "?to=/&carry=1"
        launcher_page = (GUARD_PAGES / "index.html").read_bytes()

        def sandboxed_launcher(handler):
            # An opaque origin: every use of session storage throws in this page.
            handler._send(200, launcher_page, "text/html; charset=utf-8",
                          {"Content-Security-Policy": "sandbox allow-scripts"})

        with Panel(GUARD_PAGES) as panel, Shell(args=[start]):
            panel.routes["/"] = sandboxed_launcher
            launcher = panel.wait_report("launcher", timeout=60)
            arrivals = panel.reports("panel")
        self.assertEqual(launcher["storage"], "throws")
        self.assertEqual(launcher["href"], "https://localhost/?oslb=2")
        self.assertEqual([query(a["href"]).get("oslb") for a in arrivals], [None, "1", "2"])
        for arrival in arrivals:
            self.assertEqual(query(arrival["href"])["to"], "/")


if __name__ == "__main__":
    unittest.main()
