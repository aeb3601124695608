"""The five sign-in commands through the real shell, against the local sign-in API (the
Panel answers it too) and a real Secret Service: a gnome-keyring on a D-Bus session of
this module's own. Every shell with the shared sign-in on starts with no record stored,
so the start-of-day hand-off has nothing to hand off."""
import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest
import urllib.parse
from pathlib import Path

from harness import Panel, Shell, wait_for

SIGNIN = "https://localhost/app/pelquin/signin/"
PANEL_PATH = "/app/pelquin?standalone=1&sv=1.1.0.8"
ACCESS = "e2e-access-token"
TICKET = "e2e-minted-ticket-0123456789"
REFRESH = "e2e-refresh.Token_0123456789~"
SESSION_ACCESS = "e2e-session-access-token"
SLOT = ["service", "org.ostel.desktop.signin", "username", "shared", "target", "default"]
OTHER_RECORD = '{"v":1,"user_id":"other-app-user","refresh_token":"other-app-refresh-0123456789","updated_at":3}'

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><keep_umask/><listen>unix:tmpdir=/tmp</listen>
<auth>EXTERNAL</auth><policy context="default"><allow send_destination="*" eavesdrop="true"/>
<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>
"""

_bus = None
_keyring = None
_keyring_home = None


def setUpModule():
    global _bus, _keyring, _keyring_home
    _keyring_home = tempfile.mkdtemp(prefix="ostel-e2e-keyring.")
    # A bus that activates no services, so the keyring started here is the only one.
    config = Path(_keyring_home) / "bus.conf"
    config.write_text(BUS_CONFIG)
    _bus = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork",
                             "--print-address=1"], stdout=subprocess.PIPE, text=True)
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = _bus.stdout.readline().strip()
    env = dict(os.environ, HOME=_keyring_home, XDG_DATA_HOME=_keyring_home + "/data",
               XDG_RUNTIME_DIR=_keyring_home)
    os.chmod(_keyring_home, 0o700)
    _keyring = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock",
                                 "--components=secrets"], env=env, stdin=subprocess.PIPE,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _keyring.stdin.write(b"test-password")
    _keyring.stdin.close()
    # Ready once an item can be stored in the default collection.
    probe = ["service", "ostel-e2e-probe"]
    wait_for(lambda: subprocess.run(["secret-tool", "store", "--label=probe", *probe],
                                    input=b"x", capture_output=True).returncode == 0,
             timeout=20, what="the private gnome-keyring")
    subprocess.run(["secret-tool", "clear", *probe], check=True)


def tearDownModule():
    for process in (_keyring, _bus):
        if process and process.poll() is None:
            process.terminate()
            process.wait(10)
    if _bus:
        _bus.stdout.close()
    shutil.rmtree(_keyring_home, ignore_errors=True)


def stored_record():
    found = subprocess.run(["secret-tool", "lookup", *SLOT], capture_output=True)
    return found.stdout.decode() if found.returncode == 0 else None


def store_record(text):
    subprocess.run(["secret-tool", "store", "--label=shared", *SLOT], input=text.encode(),
                   check=True)


def signin_api(panel):
    """The sign-in server's three requests, answered as a working server would."""
    def ticket(handler):
        handler._send(200, json.dumps({"ticket": TICKET}).encode(), "application/json")

    def session(handler):
        handler._send(200, json.dumps({"user": {"id": "user_e2e"}, "token": SESSION_ACCESS,
                                       "refreshToken": REFRESH}).encode(), "application/json")

    panel.routes["/api/sso/ticket"] = ticket
    panel.routes["/api/sso/client-session"] = session
    panel.routes["/api/auth/logout"] = lambda handler: handler._send(204)


def api_requests(panel):
    return [r for r in panel.requests if r["path"].startswith("/api/")]


def header(request, name):
    return {k.lower(): v for k, v in request["headers"].items()}.get(name.lower())


def panel_loads(panel):
    return [r for r in panel.requests if r["method"] == "GET" and r["path"] == PANEL_PATH]


class SigninCase(unittest.TestCase):
    def setUp(self):
        # Exits 1 when there is nothing to clear.
        subprocess.run(["secret-tool", "clear", *SLOT])
        self.dir = Path(tempfile.mkdtemp(prefix="ostel-e2e-signin."))
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.addCleanup(subprocess.run, ["secret-tool", "clear", *SLOT])

    def shell(self, page, **env):
        return Shell(args=[SIGNIN + page], env={"OSTEL_SIGNIN_DIR": str(self.dir), **env})

    def panel(self, **routes):
        """The panel with the sign-in API, a cookie-setting step and the given routes, all
        in place before any shell starts."""
        panel = Panel()
        signin_api(panel)
        panel.routes["/__step/cookie"] = lambda handler: handler._send(
            200, b"set", headers={"Set-Cookie": "e2e_cookie=1; Secure; Path=/; Max-Age=3600"})
        for path, route in routes.items():
            panel.routes[path] = route
        return panel


class MintFromTheOwnPage(SigninCase):
    def test_state_then_mint_then_state(self):
        with self.panel() as panel, self.shell("mint.html") as shell:
            seen = panel.wait_report("signin:mint", timeout=60)
            record = stored_record()
            requests = api_requests(panel)
            stderr = shell.stderr()
        self.assertEqual(seen["state_before"], {"value": {"signed_in": False}})
        self.assertEqual(seen["missing"], {"error": "invalid args `access` for command "
                                           "`ostel_signin_mint`: command ostel_signin_mint "
                                           "missing required key access"})
        self.assertIn("invalid args `ticket` for command `ostel_signin_share`: invalid type:",
                      seen["not_text"]["error"])
        self.assertEqual(seen["blank"], {"error": "bad-token"})
        self.assertEqual(seen["empty_ticket"], {"error": "bad-ticket"})
        self.assertEqual(seen["mint"], {"value": True})
        self.assertEqual(seen["state_after"], {"value": {"signed_in": True}})

        # The minted ticket is exchanged, and the session's user id and refresh token are
        # what the keyring holds.
        self.assertEqual([r["path"] for r in requests], ["/api/sso/ticket", "/api/sso/client-session"])
        self.assertEqual(header(requests[0], "Authorization"), "Bearer " + ACCESS)
        self.assertEqual(json.loads(requests[1]["body"]), {"ticket": TICKET})
        self.assertIsNotNone(record)
        stored = json.loads(record)
        self.assertEqual(list(stored), ["v", "user_id", "refresh_token", "updated_at"])
        self.assertEqual((stored["v"], stored["user_id"], stored["refresh_token"]),
                         (1, "user_e2e", REFRESH))
        self.assertAlmostEqual(stored["updated_at"] / 1000, time.time(), delta=120)

        lines = [l for l in stderr.splitlines() if l.startswith("[ostel-signin] ")]
        self.assertIn("[ostel-signin] mint: bad-token", lines)
        self.assertIn("[ostel-signin] adopt: bad-ticket", lines)
        self.assertIn("[ostel-signin] mint: shared record written", lines)
        for secret in (ACCESS, TICKET, REFRESH, SESSION_ACCESS):
            self.assertNotIn(secret, stderr)


class NotTheOwnPage(SigninCase):
    def test_service_host_in_the_main_window_gets_no_but_may_forget(self):
        foreign = "https://127.0.0.1/app/pelquin/signin/foreign.html"
        page = "mint.html?then=" + urllib.parse.quote(foreign, safe="")
        with self.panel() as panel, self.shell(page):
            self.assertEqual(panel.wait_report("signin:mint", timeout=60)["mint"], {"value": True})
            seen = panel.wait_report("signin:foreign", timeout=60)
            logouts = [r for r in panel.requests if r["path"] == "/api/auth/logout"]
            exchanges = [r for r in panel.requests if r["path"] == "/api/sso/client-session"]
        self.assertEqual(seen["href"], foreign)
        for name in ("state", "mint", "share", "forget_here"):
            self.assertEqual(seen[name], {"error": "no"}, name)
        # ostel_signin_forget has no own-page check: the record minted before is removed.
        self.assertEqual(seen["forget"], {"value": True})
        self.assertIsNone(stored_record())
        self.assertEqual(len(logouts), 1)
        self.assertEqual(json.loads(logouts[0]["body"]), {"everywhere": True, "refreshToken": REFRESH})
        self.assertEqual(len(exchanges), 1)  # the refused share never reached the server
        self.assertTrue((self.dir / "signed-out-at").exists())


class SwitchedOff(SigninCase):
    def test_every_command_answers_false_and_touches_nothing(self):
        store_record(OTHER_RECORD)
        with self.panel() as panel, self.shell("off.html", OSTEL_SHARED_SIGNIN=" 0 ") as shell:
            seen = panel.wait_report("signin:off", timeout=60)
            forget_here = panel.wait_report("signin:off-forget-here", timeout=30)
            wait_for(lambda: panel_loads(panel), timeout=30, what="the panel address loaded")
            reload = panel_loads(panel)[0]
            cookie_before = header(next(r for r in panel.requests
                                        if r["path"] == "/__report/signin%3Aoff"), "Cookie")
            stderr = shell.stderr()
            requests = api_requests(panel)
        self.assertEqual(seen, {"state": {"value": {"signed_in": False}},
                                "mint": {"value": False}, "share": {"value": False},
                                "forget": {"value": False}})
        self.assertEqual(forget_here, {"value": False})
        self.assertEqual(requests, [])
        self.assertEqual(stored_record(), OTHER_RECORD)
        self.assertEqual(list(self.dir.iterdir()), [])
        # forget_here still wiped the page's data and loaded the panel address.
        self.assertEqual(cookie_before, "e2e_cookie=1")
        self.assertIsNone(header(reload, "Cookie"))
        self.assertIn("[ostel-signin] forget: this app clears its cookies now", stderr)


class ForgetHere(SigninCase):
    def test_signs_out_everywhere_then_wipes_and_loads_the_panel(self):
        with self.panel() as panel, self.shell("forget-here.html") as shell:
            self.assertEqual(panel.wait_report("signin:before-forget", timeout=60),
                             {"mint": {"value": True}})
            self.assertEqual(panel.wait_report("signin:forget-here", timeout=30), {"value": True})
            wait_for(lambda: panel_loads(panel), timeout=30, what="the panel address loaded")
            reload = panel_loads(panel)[0]
            cookie_before = header(next(r for r in panel.requests
                                        if r["path"] == "/__report/signin%3Abefore-forget"),
                                   "Cookie")
            logouts = [r for r in panel.requests if r["path"] == "/api/auth/logout"]
            stderr = shell.stderr()
        self.assertIsNone(stored_record())
        self.assertEqual(len(logouts), 1)
        self.assertRegex((self.dir / "signed-out-at").read_text(), r"^[0-9]{13}\n$")
        self.assertEqual(cookie_before, "e2e_cookie=1")
        self.assertIsNone(header(reload, "Cookie"))
        lines = [l for l in stderr.splitlines() if l.startswith("[ostel-signin] forget")]
        self.assertEqual(lines, ["[ostel-signin] forget: record removed",
                                 "[ostel-signin] forget: this app clears its cookies now"])
        # The process's own sign-out is not one made elsewhere.
        self.assertNotIn("signed out elsewhere", stderr)

    def test_busy_lock_leaves_the_page_alone(self):
        def hold_lock(handler):
            (self.dir / "device.lock").write_text("")
            handler._send(200, b"held")

        with self.panel(**{"/__step/hold-lock": hold_lock}) as panel, \
                self.shell("forget-here.html?busy") as shell:
            self.assertEqual(panel.wait_report("signin:forget-here", timeout=60),
                             {"error": "busy"})
            time.sleep(2)  # time enough for a reload that must not come
            loads = panel_loads(panel)
            stderr = shell.stderr()
        self.assertEqual(loads, [])
        self.assertIsNotNone(stored_record())
        self.assertFalse((self.dir / "signed-out-at").exists())
        self.assertIn("[ostel-signin] forget: busy", stderr)
        self.assertNotIn("clears its cookies now", stderr)


if __name__ == "__main__":
    unittest.main()
