"""What the benchmark scripts share: the test panel, its certificate, and a program started
in a fresh home. Each script puts this folder on its path."""
import os
import subprocess
import sys
import tempfile
from contextlib import contextmanager
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from harness import Panel  # noqa: E402,F401

CERT = ROOT / "tests" / "fixtures" / "test-cert.pem"


@contextmanager
def started(command):
    """The program running in a fresh home until the block ends. The shell sets the two
    WebKit variables itself; every baseline gets them here, so both render the same way."""
    with tempfile.TemporaryDirectory() as home:
        os.mkdir(f"{home}/tmp")
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=f"{home}/data",
                   XDG_CACHE_HOME=f"{home}/cache", XDG_CONFIG_HOME=f"{home}/config",
                   TMPDIR=f"{home}/tmp", NO_AT_BRIDGE="1",
                   WEBKIT_DISABLE_DMABUF_RENDERER="1", WEBKIT_DISABLE_COMPOSITING_MODE="1")
        process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            yield process
        finally:
            process.terminate()
            process.wait(10)
