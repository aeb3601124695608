"""ostel_window_ctl "size" centres the window on the size it has just set, in the main
window and in an extra window: after each size the test reads the window's place from
the X server. Xvfb runs no window manager, so the place is the one the shell asked for."""
import re
import subprocess
import unittest

import test_window_commands as window_commands
from harness import Panel, Shell, wait_for

PAGE = "https://localhost/app/pelquin/windows/centre.html"
# The sizes the page sets, in order; the main window's minimum size is 480 x 360.
SIZES = [(700, 500), (320, 4320), (1280, 800)]
MAIN_MINIMUM = (480, 360)


def geometry(window_id):
    """(x, y, width, height) of a window as the X server has it."""
    return geometry_of(["-id", window_id])


def geometry_of(selection):
    out = subprocess.run(["xwininfo", *selection], capture_output=True, text=True,
                         check=True).stdout
    fields = ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")
    return tuple(int(re.search(rf"{f}:\s+(-?\d+)", out).group(1)) for f in fields)


def screen_size():
    x, y, width, height = geometry_of(["-root"])
    return width, height


class Centring(unittest.TestCase):
    def check_sizes(self, panel, steps, which, window_id, minimum):
        screen_width, screen_height = screen_size()
        for i, (width, height) in enumerate(SIZES):
            seen = panel.wait_report(f"centre:{which}:{i}", timeout=60)
            self.assertEqual(seen.get("value", "no value"), None, (which, seen))
            size = (max(width, minimum[0]), max(height, minimum[1]))
            centre = ((screen_width - size[0]) // 2, (screen_height - size[1]) // 2)
            expected = centre + size
            try:
                wait_for(lambda: geometry(window_id) == expected, timeout=10,
                         what=f"{which} window at {expected}")
            except AssertionError:
                pass  # the comparison below shows where it is
            self.assertEqual(geometry(window_id), expected, (which, width, height))
            steps.release(f"{which}-{i}")

    def test_size_centres_on_the_new_size(self):
        holds = [f"{which}-{i}" for which in ("main", "extra") for i in range(len(SIZES))]
        with Panel() as panel, Shell(args=[PAGE + "?window=main"]) as shell:
            steps = window_commands.Steps(panel, holds)
            pid = shell.process.pid
            try:
                panel.wait_report("centre:main:0", timeout=60)
                main = wait_for(lambda: window_commands.shell_windows(pid), timeout=30,
                                what="the main window")[0]
                self.check_sizes(panel, steps, "main", main["id"], MAIN_MINIMUM)

                self.assertEqual(panel.wait_report("centre:open", timeout=60), {"value": None})
                extra = window_commands.window_named(pid, "centre")
                self.check_sizes(panel, steps, "extra", extra["id"], (0, 0))
            finally:
                steps.release_all()


if __name__ == "__main__":
    unittest.main()
