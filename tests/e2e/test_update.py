"""The self-update commands through the real shell: pages under /app/pelquin/update/
stream an installer that the test serves, listen to "ostel://update-progress" and
install; the test looks at the download folder, at what the installer (or a fake
xdg-open) recorded, and at how the shell process ended."""
import contextlib
import math
import os
import shutil
import stat
import tempfile
import time
import unittest
import urllib.parse
from pathlib import Path

from harness import Panel, Shell, wait_for

UPDATE = "https://localhost/app/pelquin/update/"


def invalid_args(key, command, reason):
    return f"invalid args `{key}` for command `{command}`: {reason}"


def percent(received, total):
    if total == 0:
        return -1
    return min(math.floor(received / total * 100 + 0.5), 100)


def stream_page(name, chunk, total=None):
    query = {"name": name, "chunk": str(chunk)}
    if total is not None:
        query["total"] = str(total)
    return UPDATE + "stream.html?" + urllib.parse.urlencode(query)


def child_records(directory, program):
    """The records fd_recorder wrote for its runs under the name `program`."""
    records = []
    for entry in sorted(Path(directory).glob(program + ".*")):
        record = {"args": []}
        for line in entry.read_text().splitlines():
            key, _, value = line.partition("=")
            if key == "arg":
                record["args"].append(value)
            elif key == "fds":
                record["fds"] = [int(fd) for fd in value.split()]
            else:
                record[key] = value
        records.append(record)
    return records


@contextlib.contextmanager
def creation_mask(mask):
    """The shell started inside inherits this file-creation mask."""
    old = os.umask(mask)
    try:
        yield
    finally:
        os.umask(old)


def serve_installer(panel, data):
    panel.routes["/__installer"] = lambda handler: handler._send(
        200, data, "application/octet-stream")


class Update(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="ostel-e2e-update."))
        self.tmpdir = self.root / "tmp"  # made by the shell, with the download folder
        self.bin = self.root / "bin"
        self.bin.mkdir()
        # The recorder stands in for the opener and the installer: it writes down its
        # arguments, its standard streams and the descriptors it inherited.
        self.recorder = Path(os.environ["OSTEL_FD_RECORDER"])
        self.records = self.root / "records"
        self.records.mkdir()

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def fake_program(self, path, record):
        path.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$0\" \"$#\" \"$@\" > '{record}'\n")
        path.chmod(0o755)

    def stream(self, panel, shell, data, chunk, total):
        """The streamed report, checked against the chunks the page sent."""
        streamed = panel.wait_report("update:streamed", timeout=60)
        sizes = [min(chunk, len(data) - i) for i in range(0, len(data), chunk)]
        received = [sum(sizes[:n + 1]) for n in range(len(sizes))]
        self.assertEqual(streamed["chunks"], [{"value": r} for r in received])
        self.assertEqual([e["payload"] for e in streamed["events"]],
                         [{"received": r, "total": total, "percent": percent(r, total)}
                          for r in received])
        # The members reach the page in the order the shell writes them.
        for event in streamed["events"]:
            self.assertEqual(event["keys"], ["received", "total", "percent"])
        return streamed

    def test_deb_is_handed_to_xdg_open_and_the_shell_exits(self):
        data = b"!<arch>\ndebian-binary\x00\x01\x02\xff fake package\n"
        shutil.copy(self.recorder, self.bin / "xdg-open")
        page = stream_page("downloads/ostel-1.2.0_amd64.deb", chunk=6, total=len(data))
        # A creation mask that would leave the folder and the file open to everyone.
        with creation_mask(0), Panel() as panel, Shell(
                args=[page], env={"TMPDIR": str(self.tmpdir), "FD_RECORD_DIR": str(self.records)},
                fake_bin_dir=self.bin) as shell:
            serve_installer(panel, data)
            path = self.tmpdir / "ostel-update" / "ostel-1.2.0_amd64.deb"
            streamed = self.stream(panel, shell, data, chunk=6, total=len(data))
            self.assertEqual(streamed["begun"], {"value": str(path)})

            installed = panel.wait_report("update:installed", timeout=30)
            answered_at = time.monotonic()
            self.assertEqual(installed, {"value": str(path)})
            # The exit comes about 0.9 s after the answer, not with it.
            self.assertIsNone(shell.process.poll(), "the shell ended with its answer")
            self.assertEqual(shell.wait(timeout=30), 0, shell.stderr())
            self.assertGreater(time.monotonic() - answered_at, 0.3)

            self.assertEqual(path.read_bytes(), data)
            runs = wait_for(lambda: child_records(self.records, "xdg-open"), timeout=10,
                            what="xdg-open to run")
            self.assertEqual(len(runs), 1)
            self.assertEqual(runs[0]["args"], ["xdg-open", str(path)])
            # Of all the shell and WebKit hold, the opener gets the standard three only.
            self.assertEqual(runs[0]["fds"], [0, 1, 2])
            self.assertEqual([runs[0]["stdout"], runs[0]["stderr"]], ["/dev/null"] * 2)
            self.assertEqual(stat.S_IMODE(path.parent.stat().st_mode), 0o700)
            self.assertEqual(stat.S_IMODE(path.stat().st_mode), 0o600)

    def test_appimage_is_made_executable_and_started(self):
        data = self.recorder.read_bytes()
        # No total: the events carry -1 and install does not compare sizes.
        page = stream_page("my app.AppImage", chunk=65536)
        with creation_mask(0), Panel() as panel, Shell(
                args=[page], env={"TMPDIR": str(self.tmpdir), "FD_RECORD_DIR": str(self.records)}
        ) as shell:
            serve_installer(panel, data)
            path = self.tmpdir / "ostel-update" / "myapp.AppImage"
            streamed = self.stream(panel, shell, data, chunk=65536, total=0)
            self.assertEqual(streamed["begun"], {"value": str(path)})
            self.assertEqual(panel.wait_report("update:installed", timeout=30),
                             {"value": str(path)})
            self.assertEqual(shell.wait(timeout=30), 0, shell.stderr())
            runs = wait_for(lambda: child_records(self.records, "myapp.AppImage"), timeout=10,
                            what="the AppImage to run")
            self.assertEqual(len(runs), 1)
            self.assertEqual(runs[0]["args"], [str(path)])
            self.assertEqual(runs[0]["fds"], [0, 1, 2])
            self.assertEqual(stat.S_IMODE(path.stat().st_mode), 0o700)

    def test_failures_answer_and_leave_the_shell_running(self):
        with Panel() as panel, Shell(args=[UPDATE + "failures.html"],
                                     env={"TMPDIR": str(self.tmpdir)}) as shell:
            seen = panel.wait_report("update:failures", timeout=60)
            path = self.tmpdir / "ostel-update" / "Setup.EXE"
            u64 = "ostel_update_begin"
            self.assertEqual(seen, {
                "chunk_first": {"error": "no download in progress"},
                "install_first": {"error": "no download in progress"},
                "no_filename": {"error": invalid_args(
                    "filename", u64, f"command {u64} missing required key filename")},
                "negative_total": {"error": invalid_args(
                    "total", u64, "invalid type: integer `-1`, expected u64")},
                "fraction_total": {"error": invalid_args(
                    "total", u64, "invalid type: floating point `1.5`, expected u64")},
                "no_data": {"error": invalid_args(
                    "data", "ostel_update_chunk",
                    "command ostel_update_chunk missing required key data")},
                "dots": {"error": "bad installer name"},
                "script": {"error": "unsupported installer kind"},
                "begin": {"value": str(path)},
                "install_empty": {"error": "incomplete download"},
                "url_safe": {"error": "bad base64"},
                "chunk": {"value": 3},
                "install": {"error": "Failed to start installer: "
                                     "Permission denied (os error 13)"},
                "later": {"value": 3},
            })
            self.assertIsNone(shell.process.poll(), "the shell ended after a failed start")
            self.assertEqual(path.read_bytes(), b"ABC")
            self.assertEqual(sorted(os.listdir(path.parent)), ["Setup.EXE"])


if __name__ == "__main__":
    unittest.main()
