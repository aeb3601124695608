"""The main webview's permission policy, from pages on the app host and elsewhere."""
import unittest

from harness import Panel, Shell

OWN = "https://localhost/app/pelquin/permissions.html"
FOREIGN = "https://127.0.0.1/app/pelquin/permissions.html"


class PermissionPolicy(unittest.TestCase):
    def test_app_host_and_foreign_host(self):
        # The page on the app host asks first, then moves the window to another host, whose
        # page asks the same; the decision follows the page the view shows.
        with Panel() as panel, Shell(args=[f"{OWN}?next={FOREIGN}"]):
            own = panel.wait_report("permissions", timeout=60)
            foreign = panel.wait_report("permissions", timeout=60, count=2)
        self.assertEqual(own["host"], "localhost")
        # Allowed without a prompt; there is no location provider here, so the position
        # itself is unavailable, which the page sees as another error than a refusal.
        self.assertIn(own["geolocation"], ("allowed", "position"))
        self.assertEqual(own["notification"], "denied")
        self.assertEqual(foreign["host"], "127.0.0.1")
        self.assertEqual(foreign["geolocation"], "denied")
        self.assertEqual(foreign["notification"], "denied")


if __name__ == "__main__":
    unittest.main()
