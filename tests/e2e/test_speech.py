"""Speech through the real shell: the page script, the speech commands and a recording
stand-in for spd-say early on PATH."""
import os
import shutil
import stat
import tempfile
import unittest
from pathlib import Path

from harness import PAGES, Panel, Shell, wait_for

SPEECH_PAGES = PAGES / "speech"
FAKE_SPD_SAY = Path(__file__).resolve().parent.parent / "support" / "fake-bin" / "spd-say"


def read_runs(log_dir):
    """The recorded runs of the stand-in, oldest first: dicts with start, end and args."""
    runs = []
    for path in Path(log_dir).glob("run.*"):
        data = path.read_bytes()
        header = data.split(b"\n", 6)
        args = header[6].split(b"\0")[:-1] if len(header) > 6 else []
        runs.append({"start": int(header[1]), "end": int(header[2]),
                     "args": [a.decode("utf-8") for a in args]})
    return sorted(runs, key=lambda run: run["start"])


class Speech(unittest.TestCase):
    def setUp(self):
        self.work = Path(tempfile.mkdtemp(prefix="ostel-e2e-speech."))
        self.bin = self.work / "bin"
        self.log = self.work / "log"
        self.bin.mkdir()
        self.log.mkdir()

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def install(self, name, text=None):
        target = self.bin / name
        if text is None:
            shutil.copy(FAKE_SPD_SAY, target)
        else:
            target.write_text(text)
        target.chmod(target.stat().st_mode | stat.S_IXUSR)

    def run_case(self, name, timeout=60):
        with Panel(SPEECH_PAGES) as panel, Shell(
                args=[f"https://localhost/app/pelquin/index.html?case={name}"],
                env={"SPEECH_LOG_DIR": str(self.log)}, fake_bin_dir=self.bin) as shell:
            try:
                result = panel.wait_report("speech", timeout=timeout)
            except AssertionError:
                raise AssertionError(f"no report; shell stderr:\n{shell.stderr()}")
        self.assertNotIn("error", result)
        return result

    def speakers(self, count):
        runs = wait_for(lambda: (lambda r: r if len([x for x in r if x["args"] != ["-C"]]) >= count
                                 else None)(read_runs(self.log)),
                        timeout=10, what=f"{count} speaker runs")
        return [run["args"] for run in runs if run["args"] != ["-C"]]

    def test_speaks_with_defaults_after_a_cancel(self):
        self.install("spd-say")
        self.assertTrue(self.run_case("defaults")["pong"])
        runs = read_runs(self.log)
        self.assertEqual([run["args"] for run in runs], [
            ["-C"], ["-r", "0", "-l", "fa", "--", "salam"],
            ["-C"], ["-r", "50", "-l", "en", "--", "hello"],
        ])
        # Each cancel has ended before the speaker after it starts.
        self.assertLessEqual(runs[2]["end"], runs[3]["start"])

    def test_rates_out_of_range_are_spoken_at_the_normal_rate(self):
        self.install("spd-say")
        self.run_case("rates")
        spoken = {args[-1]: args[1] for args in self.speakers(7)}
        self.assertEqual(spoken, {"rate 0": "0", "rate -3": "0", "rate 2.5": "0",
                                  'rate "1.5"': "0", "rate 2": "100", "rate 0.5": "-50",
                                  "rate 1.125": "13"})

    def test_long_blank_and_dashed_texts(self):
        self.install("spd-say")
        result = self.run_case("texts")
        self.assertIsNone(result["direct"])
        # The blank texts ran nothing: neither through the page script nor directly.
        self.assertEqual([args[-1] for args in self.speakers(3)],
                         ["a" * 400, "-r 100 --help", "last"])
        self.assertEqual(len(read_runs(self.log)), 6)

    def test_without_the_tool_no_pong_ever(self):
        self.install("which", "#!/bin/sh\nexit 1\n")
        self.install("spd-say")  # there, but the probe does not find it
        self.assertEqual(self.run_case("missing")["pongs"], 0)
        self.assertEqual(read_runs(self.log), [])

    def test_a_ping_during_the_pending_first_probe_gets_no_pong(self):
        self.install("which", '#!/bin/sh\nsleep 2\nexec /usr/bin/which "$@"\n')
        self.install("spd-say")
        self.assertEqual(self.run_case("pending")["pongs"], 1)

    def test_stop_runs_the_cancel_only_once_speech_is_known(self):
        self.install("spd-say")
        self.assertTrue(self.run_case("stop")["pong"])
        self.assertEqual([run["args"] for run in read_runs(self.log)], [["-C"]])

    def test_messages_from_a_foreign_origin_are_ignored(self):
        self.install("spd-say")
        result = self.run_case("foreign")
        self.assertEqual(result["frame_pongs"], 0)
        self.assertTrue(result["pong"])
        self.assertEqual(self.speakers(1), [["-r", "0", "-l", "fa", "--", "own"]])


if __name__ == "__main__":
    unittest.main()
