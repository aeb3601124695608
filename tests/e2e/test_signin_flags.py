"""The maintenance flags of the test build against the local sign-in server: a stored
record is signed out on the server, removed from a real Secret Service, and the marker
advances."""
import json
import os
import subprocess
import tempfile
import unittest
from pathlib import Path

from harness import Panel

RECORD = '{"v":1,"user_id":"user-1","refresh_token":"refresh.Token_0123456789~","updated_at":7}'

# Runs inside a private D-Bus session with its own unlocked gnome-keyring: stores the record
# the way another app would (no libsecret schema attribute), then runs the given flags.
SCRIPT = r'''
set -e
printf 'test-password' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
if [ -n "$RECORD" ]; then
  printf '%s' "$RECORD" | secret-tool store --label=shared service org.ostel.desktop.signin \
    username shared target default
fi
"$OSTEL_SHELL" "$@" >"$OUT_DIR/out" 2>"$OUT_DIR/err" && status=0 || status=$?
echo "$status" >"$OUT_DIR/status"
"$OSTEL_SHELL" --ostel-signin-state >"$OUT_DIR/state" 2>&1 || true
'''


def run_flags(flags, record):
    home = Path(tempfile.mkdtemp(prefix="ostel-flags."))
    (home / "runtime").mkdir(mode=0o700)
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": str(home),
        "XDG_DATA_HOME": str(home / "data"),
        "XDG_RUNTIME_DIR": str(home / "runtime"),
        "OSTEL_SIGNIN_DIR": str(home / "signin"),
        "OSTEL_SHELL": os.environ["OSTEL_SHELL"],
        "OUT_DIR": str(home),
        "RECORD": record,
    }
    subprocess.run(["dbus-run-session", "--", "sh", "-c", SCRIPT, "flags", *flags], env=env,
                   check=True, timeout=120)
    read = lambda name: (home / name).read_text()
    return {"status": int(read("status")), "out": read("out"), "err": read("err"),
            "state": read("state"), "marker": home / "signin" / "signed-out-at"}


class SignoutFlagAgainstTheServer(unittest.TestCase):
    def test_stored_record_is_signed_out_everywhere(self):
        with Panel() as panel:
            panel.routes["/api/auth/logout"] = lambda handler: handler._send(204)
            result = run_flags(["--ostel-signout"], RECORD)
            logouts = [r for r in panel.requests if r["path"] == "/api/auth/logout"]
        self.assertEqual(result["status"], 0, result["err"])
        self.assertEqual(result["out"], "shared sign-in: signed out (record removed)\n")
        self.assertEqual(result["err"], "")
        self.assertEqual(len(logouts), 1)
        request = logouts[0]
        self.assertEqual(request["method"], "POST")
        self.assertEqual(request["body"],
                         b'{"everywhere":true,"refreshToken":"refresh.Token_0123456789~"}')
        headers = {k.lower(): v for k, v in request["headers"].items()}
        self.assertEqual(headers["user-agent"], "OstelDesktop-Signin/0.1.0")
        self.assertEqual(headers["content-type"], "application/json")
        self.assertNotIn("authorization", headers)
        self.assertRegex(result["marker"].read_text(), r"^[0-9]{13}\n$")
        self.assertEqual(result["state"], "shared sign-in: signed out\n")

    def test_server_refusing_the_logout_does_not_stop_the_sign_out(self):
        with Panel() as panel:
            panel.routes["/api/auth/logout"] = lambda handler: handler._send(500, b"down")
            result = run_flags(["--ostel-signout"], RECORD)
        self.assertEqual(result["status"], 0, result["err"])
        self.assertEqual(result["out"], "shared sign-in: signed out (record removed)\n")
        self.assertEqual(result["state"], "shared sign-in: signed out\n")

    def test_no_record_sends_nothing(self):
        with Panel() as panel:
            result = run_flags(["--ostel-signout"], "")
            logouts = [r for r in panel.requests if r["path"] == "/api/auth/logout"]
        self.assertEqual(result["status"], 0, result["err"])
        self.assertEqual(result["out"], "shared sign-in: signed out (no record)\n")
        self.assertEqual(logouts, [])
        self.assertTrue(result["marker"].exists())

    def test_state_flag_wins_and_changes_nothing(self):
        with Panel() as panel:
            result = run_flags(["--ostel-signout", "--ostel-signin-state"], RECORD)
            logouts = [r for r in panel.requests if r["path"] == "/api/auth/logout"]
        self.assertEqual(result["status"], 0)
        self.assertEqual(result["out"], "shared sign-in: signed in\n")
        self.assertEqual(logouts, [])
        self.assertEqual(result["state"], "shared sign-in: signed in\n")
        self.assertFalse(result["marker"].exists())


if __name__ == "__main__":
    unittest.main()
