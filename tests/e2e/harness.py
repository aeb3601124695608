"""End-to-end harness: a local HTTPS "panel" server and the real shell.

Panel serves the files of a folder on https://localhost (127.0.0.1 and ::1, port 443:
the tests run inside tools/sandbox's private network namespace) with the test
certificate, records every request, and keeps the JSON that pages POST to
/__report/<name>; Panel(http_port=80) serves the same on plain HTTP as well. Shell
starts the test build of ostel-pelquin (the path comes from OSTEL_SHELL) with a
temporary HOME and an optional folder of fake programs early on PATH.
"""
import http.server
import json
import os
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from pathlib import Path

HERE = Path(__file__).resolve().parent
FIXTURES = HERE.parent / "fixtures"
PAGES = HERE / "pages"
CONTENT_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".json": "application/json",
    ".css": "text/css",
    ".png": "image/png",
}


class TimeoutError_(AssertionError):
    pass


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, family, panel, tls=True):
        self.address_family = family
        self.panel = panel
        super().__init__(address, _Handler, bind_and_activate=False)
        if family == socket.AF_INET6:
            self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        self.server_bind()
        self.server_activate()
        if not tls:
            return
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(FIXTURES / "test-cert.pem", FIXTURES / "test-key.pem")
        # The handshake runs in each connection's own thread (see _Handler.setup): done at
        # accept, one client that connects and sends nothing would stall every other one.
        self.socket = context.wrap_socket(self.socket, server_side=True,
                                          do_handshake_on_connect=False)

    def handle_error(self, request, client_address):
        # Clients that drop a connection (a page navigating away) are not errors here.
        pass


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        if isinstance(self.request, ssl.SSLSocket):
            self.request.settimeout(30)
            self.request.do_handshake()
            self.request.settimeout(None)
        super().setup()

    def log_message(self, fmt, *args):
        pass

    def _record(self, body=b""):
        self.server.panel._record(self.command, self.path, dict(self.headers.items()), body)

    def _send(self, status, body=b"", content_type="text/plain", headers=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.send_header("Access-Control-Allow-Origin", "*")
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_OPTIONS(self):
        self._record()
        self._send(204, headers={"Access-Control-Allow-Methods": "GET, POST",
                                 "Access-Control-Allow-Headers": "Content-Type"})

    def do_GET(self):
        self._record()
        path = urllib.parse.urlsplit(self.path).path
        route = self.server.panel.routes.get(path)
        if route:
            return route(self)
        file = self.server.panel.file_for(path)
        if file is None:
            return self._send(404, b"not found")
        self._send(200, file.read_bytes(), CONTENT_TYPES.get(file.suffix, "application/octet-stream"))

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        self._record(body)
        path = urllib.parse.urlsplit(self.path).path
        if path.startswith("/__report/"):
            name = urllib.parse.unquote(path[len("/__report/"):])
            try:
                value = json.loads(body.decode("utf-8")) if body else None
            except ValueError:
                value = {"unparsable": body.decode("utf-8", "replace")}
            self.server.panel._report(name, value)
            return self._send(204)
        route = self.server.panel.routes.get(path)
        if route:
            return route(self)
        self._send(404, b"not found")


class Panel:
    """The local HTTPS panel. Use as a context manager.

    http_port: also serve the same pages and reports over plain HTTP on that port."""

    def __init__(self, pages_dir=PAGES, port=443, http_port=None):
        self.pages_dir = Path(pages_dir)
        self.port = port
        self.http_port = http_port
        self.routes = {}  # path -> callable(handler) for dynamic answers
        self.requests = []
        self._reports = {}
        self._cond = threading.Condition()
        self._servers = []

    def file_for(self, path):
        relative = urllib.parse.unquote(path).lstrip("/")
        candidate = (self.pages_dir / relative).resolve()
        if candidate.is_dir():
            candidate = candidate / "index.html"
        if self.pages_dir.resolve() not in candidate.parents or not candidate.is_file():
            return None
        return candidate

    def __enter__(self):
        listeners = [(self.port, True)]
        if self.http_port is not None:
            listeners.append((self.http_port, False))
        for port, tls in listeners:
            for address, family in (("127.0.0.1", socket.AF_INET), ("::1", socket.AF_INET6)):
                server = _Server((address, port), family, self, tls=tls)
                threading.Thread(target=server.serve_forever, daemon=True).start()
                self._servers.append(server)
        return self

    def __exit__(self, *exc):
        for server in self._servers:
            server.shutdown()
            server.server_close()

    def _record(self, method, path, headers, body):
        with self._cond:
            self.requests.append({"method": method, "path": path, "headers": headers, "body": body})
            self._cond.notify_all()

    def _report(self, name, value):
        with self._cond:
            self._reports.setdefault(name, []).append(value)
            self._cond.notify_all()

    def reports(self, name):
        with self._cond:
            return list(self._reports.get(name, []))

    def wait_report(self, name, timeout=30, count=1):
        """The count-th report named name (the first by default); fails after timeout s."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while len(self._reports.get(name, [])) < count:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError_(f"no report {name!r} within {timeout} s; "
                                        f"reports so far: {sorted(self._reports)}")
                self._cond.wait(left)
            return self._reports[name][count - 1]

    def wait_request(self, predicate, timeout=30):
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for request in self.requests:
                    if predicate(request):
                        return request
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError_(f"no matching request within {timeout} s")
                self._cond.wait(left)


class Shell:
    """The real shell (test build). Use as a context manager; it is stopped on exit."""

    def __init__(self, args=(), env=None, fake_bin_dir=None, home=None):
        self.args = list(args)
        self.extra_env = dict(env or {})
        self.fake_bin_dir = fake_bin_dir
        self._own_home = home is None
        self.home = Path(home or tempfile.mkdtemp(prefix="ostel-e2e-home."))
        self.process = None
        self._out = None
        self._err = None

    def environment(self):
        env = {k: v for k, v in os.environ.items()
               if k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "PATH", "TMPDIR", "LANG", "LC_ALL")}
        runtime = self.home / "runtime"
        runtime.mkdir(mode=0o700, exist_ok=True)
        env.update({
            "HOME": str(self.home),
            "XDG_DATA_HOME": str(self.home / ".local/share"),
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "XDG_CACHE_HOME": str(self.home / ".cache"),
            "XDG_RUNTIME_DIR": str(runtime),
            # WebKit's accessibility bridge would wait for a bus service that is not there.
            "NO_AT_BRIDGE": "1",
        })
        if self.fake_bin_dir:
            env["PATH"] = f"{self.fake_bin_dir}:{env.get('PATH', '/usr/bin:/bin')}"
        env.update(self.extra_env)
        return {k: v for k, v in env.items() if v is not None}

    def __enter__(self):
        shell = os.environ.get("OSTEL_SHELL")
        if not shell:
            raise RuntimeError("OSTEL_SHELL names no shell executable")
        self._out = open(self.home / "stdout.txt", "wb")
        self._err = open(self.home / "stderr.txt", "wb")
        self.process = subprocess.Popen([shell, *self.args], env=self.environment(),
                                        stdin=subprocess.DEVNULL, stdout=self._out,
                                        stderr=self._err, start_new_session=True)
        return self

    def wait(self, timeout=30):
        return self.process.wait(timeout)

    def stop(self):
        if self.process and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()

    def stdout(self):
        self._out.flush()
        return (self.home / "stdout.txt").read_text(errors="replace")

    def stderr(self):
        self._err.flush()
        return (self.home / "stderr.txt").read_text(errors="replace")

    def __exit__(self, exc_type, exc, tb):
        self.stop()
        self._out.close()
        self._err.close()
        if exc_type is not None:
            # What the shell said, next to the failure that ended the test.
            text = (self.home / "stderr.txt").read_text(errors="replace")
            print(f"--- shell stderr (exit {self.process.returncode}) ---\n{text[-4000:]}",
                  file=sys.stderr)
        if self._own_home:
            shutil.rmtree(self.home, ignore_errors=True)


def x_windows():
    """The mapped top-level X windows as dicts with id, name (UTF-8 title), pid and state."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True,
                          check=True).stdout
    windows = []
    for line in tree.splitlines():
        line = line.strip()
        if not line.startswith("0x"):
            continue
        wid = line.split()[0]
        props = subprocess.run(["xprop", "-id", wid, "_NET_WM_NAME", "_NET_WM_PID",
                                "_NET_WM_STATE"], capture_output=True, text=True).stdout
        attributes = subprocess.run(["xwininfo", "-id", wid], capture_output=True,
                                    text=True).stdout
        # Xvfb runs no window manager, so the X map state tells what is shown.
        info = {"id": wid, "name": None, "pid": None, "state": "",
                "mapped": "Map State: IsViewable" in attributes}
        for prop in props.splitlines():
            if prop.startswith("_NET_WM_NAME") and "=" in prop:
                value = prop.split("=", 1)[1].strip()
                info["name"] = json.loads(value) if value else ""
            elif prop.startswith("_NET_WM_PID") and "=" in prop:
                info["pid"] = int(prop.split("=", 1)[1])
            elif prop.startswith("_NET_WM_STATE") and "=" in prop:
                info["state"] = prop.split("=", 1)[1].strip()
        windows.append(info)
    return windows


def wait_for(predicate, timeout=30, interval=0.2, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError_(f"{what} did not hold within {timeout} s")
        time.sleep(interval)
