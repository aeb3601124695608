"""`cmake --install` into a temporary prefix: the shell in bin/, its icons in the hicolor
theme under the application identifier at the size each image really has, and a desktop
entry that desktop-file-validate accepts and whose Exec and Icon name what was installed."""
import os
import struct
import subprocess
import tempfile
import unittest
from pathlib import Path

APP_ID = "io.ostel.desktop.pelquin"
# The shell's Persian-script name, as its window title shows it for a Persian locale.
PERSIAN_NAME = "\u0648\u0644\u0646\u0627\u0631\u06cc\u06a9"
ICON_SIZES = {"32x32": 32, "128x128": 128, "256x256": 256, "512x512": 512}


def png_size(path):
    data = path.read_bytes()[:24]
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG image")
    return struct.unpack(">II", data[16:24])


def desktop_entry(path):
    """The keys of the [Desktop Entry] group, in file order."""
    keys, group = {}, None
    for line in path.read_text(encoding="utf-8").splitlines():
        if line.startswith("[") and line.endswith("]"):
            group = line[1:-1]
        elif group == "Desktop Entry" and "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            keys[key.strip()] = value.strip()
    return keys


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory(prefix="ostel-install.")
        cls.prefix = Path(cls._tmp.name)
        subprocess.run([os.environ["CMAKE_COMMAND"], "--install", os.environ["OSTEL_BUILD_DIR"],
                        "--prefix", str(cls.prefix)], check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        cls._tmp.cleanup()

    def test_the_shell_is_in_bin(self):
        shell = self.prefix / "bin/ostel-pelquin"
        self.assertTrue(shell.is_file())
        self.assertTrue(os.access(shell, os.X_OK))
        self.assertEqual(shell.read_bytes()[:4], b"\x7fELF")

    def test_icons_sit_at_their_own_size(self):
        apps = sorted(p.relative_to(self.prefix / "share/icons/hicolor")
                      for p in (self.prefix / "share/icons/hicolor").rglob("*") if p.is_file())
        self.assertEqual(apps, sorted(Path(d, "apps", APP_ID + ".png") for d in ICON_SIZES))
        for folder, pixels in ICON_SIZES.items():
            path = self.prefix / "share/icons/hicolor" / folder / "apps" / (APP_ID + ".png")
            self.assertEqual(png_size(path), (pixels, pixels), folder)

    def test_desktop_entry(self):
        entry = self.prefix / "share/applications" / (APP_ID + ".desktop")
        keys = desktop_entry(entry)
        self.assertEqual(keys.get("Type"), "Application")
        self.assertEqual(keys.get("Name"), "Pelquin")
        self.assertEqual(keys.get("Name[fa]"), PERSIAN_NAME)
        # Exec names the installed program alone: no arguments, no field codes.
        self.assertEqual(keys.get("Exec"), "ostel-pelquin")
        self.assertTrue((self.prefix / "bin" / keys["Exec"]).is_file())
        self.assertEqual(keys.get("Icon"), APP_ID)
        self.assertTrue(keys.get("Categories"))
        checked = subprocess.run([os.environ["DESKTOP_FILE_VALIDATE"], str(entry)],
                                 capture_output=True, text=True)
        # Hints and warnings count as failures too.
        self.assertEqual((checked.returncode, checked.stdout + checked.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main()
