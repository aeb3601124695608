"""The start-of-day hand-off and the sign-out watch in the real shell: a shared record in a
private gnome-keyring, the local sign-in server on the panel, and a sign-out made by
another process while the shell runs."""
import ctypes
import ctypes.util
import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest
import urllib.parse
from pathlib import Path

from harness import Panel, Shell, wait_for, x_windows

START = "https://localhost/app/pelquin/handoff/index.html?from=start"
NEXT = "/app/pelquin/handoff/index.html?from=start"
RECORD = '{"v":1,"user_id":"user-1","refresh_token":"refresh.Token_0123456789~","updated_at":7}'
ROTATED = "refresh-rotated-0123456789"
ACCESS = "access-e2e-token"
TICKET = "ticket+e2e/0123456789=&x"
SLOT = ["service", "org.ostel.desktop.signin", "username", "shared", "target", "default"]
WATCH_LINE = ("[ostel-signin] signed out elsewhere: clearing this app's cookies and showing "
              "the sign-in wall")

# A session bus that activates nothing: the only Secret Service is the keyring started here.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><keep_umask/><listen>unix:tmpdir=/tmp</listen>
<auth>EXTERNAL</auth><policy context="default"><allow send_destination="*" eavesdrop="true"/>
<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>
"""


class PrivateKeyring:
    """A private D-Bus session with an unlocked gnome-keyring, and a sign-in directory."""

    def __enter__(self):
        self.root = Path(tempfile.mkdtemp(prefix="ostel-handoff-e2e."))
        (self.root / "bus.conf").write_text(BUS_CONFIG)
        self.bus = subprocess.Popen(
            ["dbus-daemon", f"--config-file={self.root / 'bus.conf'}", "--nofork",
             "--print-address=1"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.bus.stdout.readline().strip()
        home = self.root / "keyring"
        for sub in ("home", "data", "config", "cache", "run"):
            (home / sub).mkdir(parents=True, mode=0o700)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
               "DBUS_SESSION_BUS_ADDRESS": self.address, "HOME": str(home / "home"),
               "XDG_DATA_HOME": str(home / "data"), "XDG_CONFIG_HOME": str(home / "config"),
               "XDG_CACHE_HOME": str(home / "cache"), "XDG_RUNTIME_DIR": str(home / "run")}
        self.daemon = subprocess.Popen(
            ["gnome-keyring-daemon", "--foreground", "--components=secrets", "--unlock"],
            env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        # gnome-keyring makes the "login" collection, the default one, from this password.
        self.daemon.stdin.write(b"test-password")
        self.daemon.stdin.close()
        wait_for(lambda: self._secret_tool(["store", "--label=probe", "service", "probe"],
                                           "x").returncode == 0,
                 timeout=15, what="the keyring's default collection")
        self._secret_tool(["clear", "service", "probe"])
        self.signin_dir = self.root / "signin"
        return self

    def __exit__(self, *exc):
        for process in (self.daemon, self.bus):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.bus.stdout.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def _secret_tool(self, args, text=None):
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address)
        return subprocess.run(["secret-tool", *args], input=text, env=env, capture_output=True,
                              text=True, timeout=30)

    def store_record(self, text):
        result = self._secret_tool(["store", "--label=shared", *SLOT], text)
        assert result.returncode == 0, result.stderr

    def stored_record(self):
        result = self._secret_tool(["lookup", *SLOT])
        return json.loads(result.stdout) if result.returncode == 0 and result.stdout else None

    def shell_env(self, **extra):
        return {"DBUS_SESSION_BUS_ADDRESS": self.address, "OSTEL_SIGNIN_DIR": str(self.signin_dir),
                **extra}


def serve_signin_api(panel):
    """The sign-in server's three hand-off requests, answered as the platform does."""
    def refresh(handler):
        handler._send(200, json.dumps({"token": ACCESS, "refreshToken": ROTATED}).encode(),
                      "application/json")

    def ticket(handler):
        if handler.headers.get("Authorization") != f"Bearer {ACCESS}":
            return handler._send(401, b"{}", "application/json")
        handler._send(200, json.dumps({"ticket": TICKET}).encode(), "application/json")

    def session(handler):
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(handler.path).query)
        handler._send(302, headers={"Location": query["next"][0],
                                    "Set-Cookie": "session=handed-off; Path=/; Secure"})

    panel.routes["/api/auth/refresh"] = refresh
    panel.routes["/api/sso/ticket"] = ticket
    panel.routes["/api/sso/session"] = session
    panel.routes["/api/auth/logout"] = lambda handler: handler._send(204)


def signin_lines(shell):
    return [line for line in shell.stderr().splitlines() if line.startswith("[ostel-signin] ")]


def page_gets(panel):
    return [r["path"] for r in panel.requests if r["method"] == "GET"]


class StartOfDayHandoff(unittest.TestCase):
    def test_stored_record_opens_the_main_window_through_the_handoff(self):
        with PrivateKeyring() as keyring, Panel() as panel:
            serve_signin_api(panel)
            keyring.store_record(RECORD)
            with Shell(args=[START], env=keyring.shell_env()) as shell:
                seen = panel.wait_report("handoff", timeout=60)
                lines = signin_lines(shell)
            gets = page_gets(panel)
            posts = [(r["path"], r["body"]) for r in panel.requests if r["method"] == "POST"
                     and r["path"].startswith("/api/")]
            stored = keyring.stored_record()
            lock_left = (keyring.signin_dir / "device.lock").exists()

        # The first page the main window asked for is the hand-off address.
        first = urllib.parse.urlsplit(gets[0])
        self.assertEqual(first.path, "/api/sso/session", gets)
        self.assertEqual(first.query, "ticket=" + urllib.parse.quote(TICKET, safe="-._~") +
                         "&next=" + urllib.parse.quote(NEXT, safe="-._~"))
        self.assertEqual(urllib.parse.parse_qs(first.query),
                         {"ticket": [TICKET], "next": [NEXT]})
        self.assertEqual([path for path, _ in posts], ["/api/auth/refresh", "/api/sso/ticket"])
        self.assertEqual(posts[0][1], b'{"refreshToken":"refresh.Token_0123456789~"}')
        # The server's redirect lands on the start address, whose page script still carries
        # the start address, not the hand-off address.
        self.assertEqual(seen["href"], START)
        self.assertEqual(seen["panel_url"], START)
        self.assertEqual(seen["cookie_before"], "session=handed-off")
        self.assertEqual(lines, ["[ostel-signin] start: shared session \u2192 ticket hand-off"])
        for secret in (ACCESS, TICKET, ROTATED, "refresh.Token_0123456789~"):
            self.assertNotIn(secret, "\n".join(lines))
        self.assertEqual(stored["user_id"], "user-1")
        self.assertEqual(stored["refresh_token"], ROTATED)
        self.assertGreater(stored["updated_at"], 7)
        self.assertFalse(lock_left)

    def test_no_record_opens_the_start_address(self):
        with PrivateKeyring() as keyring, Panel() as panel:
            serve_signin_api(panel)
            with Shell(args=[START], env=keyring.shell_env()) as shell:
                seen = panel.wait_report("handoff", timeout=60)
                lines = signin_lines(shell)
            api = [r["path"] for r in panel.requests if r["path"].startswith("/api/")]
        self.assertEqual(lines, ["[ostel-signin] start: own sign-in (no-record)"])
        self.assertEqual(api, [])
        self.assertEqual(seen["href"], START)
        self.assertEqual(page_gets(panel)[0], NEXT)

    def test_switched_off_touches_nothing_and_does_not_watch(self):
        with PrivateKeyring() as keyring, Panel() as panel:
            serve_signin_api(panel)
            keyring.store_record(RECORD)
            env = keyring.shell_env(OSTEL_SHARED_SIGNIN="0")
            with Shell(args=[START], env=env) as shell:
                seen = panel.wait_report("handoff", timeout=60)
                signout = run_signout(keyring, shell)
                refocus(shell)  # no focus hook either
                # Three of the watcher's ticks, had there been a watcher.
                time.sleep(4.5)
                lines = signin_lines(shell)
                reports = panel.reports("handoff")
            api = [r["path"] for r in panel.requests if r["path"].startswith("/api/")]
        self.assertEqual(signout.returncode, 0, signout.stderr)
        self.assertEqual(lines, ["[ostel-signin] start: off"])
        self.assertEqual(seen["href"], START)
        self.assertEqual(page_gets(panel)[0], NEXT)
        self.assertEqual(api, ["/api/auth/logout"])  # only the other process's sign-out
        self.assertEqual(len(reports), 1)
        self.assertFalse((keyring.signin_dir / "device.lock").exists())


def refocus(shell):
    """Moves the X input focus away from the shell's window and back (Xvfb runs no window
    manager, so the test sets the focus itself): the window sees a focus gain."""
    def find():
        return next((w for w in x_windows() if w["pid"] == shell.process.pid and w["mapped"]),
                    None)
    window = int(wait_for(find, timeout=30, what="the shell's window")["id"], 16)
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    try:
        x11.XSetInputFocus(display, x11.XDefaultRootWindow(display), 1, 0)  # RevertToPointerRoot
        x11.XSync(display, 0)
        time.sleep(0.1)
        x11.XSetInputFocus(display, window, 1, 0)
        x11.XSync(display, 0)
    finally:
        x11.XCloseDisplay(display)


def run_signout(keyring, shell):
    """`ostel-pelquin --ostel-signout` as another process of the same user."""
    env = shell.environment()
    return subprocess.run([os.environ["OSTEL_SHELL"], "--ostel-signout"], env=env,
                          capture_output=True, text=True, timeout=60)


class SignOutWatch(unittest.TestCase):
    def test_sign_out_elsewhere_wipes_and_reloads_the_start_address(self):
        with PrivateKeyring() as keyring, Panel() as panel:
            serve_signin_api(panel)
            keyring.store_record(RECORD)
            # A sign-out made before this start is not one made elsewhere.
            keyring.signin_dir.mkdir(mode=0o700)
            (keyring.signin_dir / "signed-out-at").write_text(
                f"{int(time.time() * 1000) - 60000}\n")
            with Shell(args=[START], env=keyring.shell_env()) as shell:
                first = panel.wait_report("handoff", timeout=60)
                # Past the watcher's first ticks, which must not react to the old marker.
                time.sleep(3.5)
                before = len(panel.reports("handoff"))
                signed_out_at = time.monotonic()
                signout = run_signout(keyring, shell)
                # A focus gain at once: its check and the watcher's tick see the same marker.
                refocus(shell)
                second = panel.wait_report("handoff", timeout=20, count=2)
                reacted_after = time.monotonic() - signed_out_at
                # Let further ticks pass: the same marker brings no second reaction.
                time.sleep(3.5)
                lines = signin_lines(shell)
                reports = panel.reports("handoff")
            sessions = [p for p in page_gets(panel) if p.startswith("/api/sso/session")]

        self.assertEqual(signout.returncode, 0, signout.stderr)
        self.assertEqual(signout.stdout, "shared sign-in: signed out (record removed)\n")
        self.assertEqual(first["href"], START)
        self.assertEqual(first["loads"], 1)
        self.assertEqual(before, 1)
        # Reloaded on the start address itself (not through the hand-off), with the cookies
        # and local storage of the first load gone.
        self.assertEqual(second["href"], START)
        self.assertEqual(second["panel_url"], START)
        self.assertEqual(second["cookie_before"], "")
        self.assertEqual(second["loads"], 1)
        self.assertEqual(len(sessions), 1)
        self.assertEqual(len(reports), 2)
        self.assertEqual(lines, ["[ostel-signin] start: shared session \u2192 ticket hand-off",
                                 WATCH_LINE])
        print(f"\nreload {reacted_after:.2f} s after the other process's sign-out began")


if __name__ == "__main__":
    unittest.main()
