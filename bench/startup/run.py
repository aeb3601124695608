#!/usr/bin/env python3
"""Start-up benchmark: time from process start to the main page's load event, and the
peak resident memory of the UI process, for the shell and for a bare WebKitGTK window on
the same page, alternating, over N runs each. Run it inside tools/sandbox:

  tools/sandbox python3 bench/startup/run.py build-e2e/ostel-pelquin \
      build/bench/startup/bench_startup_baseline [RUNS]
"""
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from bench_run import CERT, ROOT, Panel, started  # noqa: E402

PAGE = "https://localhost/app/pelquin/bench.html"


def peak_rss_kib(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    return 0


def one_run(panel, command, count):
    start = time.monotonic()
    with started(command) as process:
        panel.wait_report("loaded", timeout=60, count=count)
        elapsed = time.monotonic() - start
        time.sleep(0.5)  # let the first paint settle before reading the peak
        peak = peak_rss_kib(process.pid)
    return elapsed, peak


def main():
    shell, baseline = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    results = {"shell": [], "baseline": []}
    with Panel(ROOT / "tests" / "e2e" / "pages") as panel:
        count = 0
        for _ in range(runs):
            for name, command in (("shell", [shell, PAGE]),
                                  ("baseline", [baseline, PAGE, str(CERT)])):
                count += 1
                results[name].append(one_run(panel, command, count))
    for name, values in results.items():
        times = [t for t, _ in values]
        peaks = [p for _, p in values]
        print(f"{name:8} runs {len(values):3}  median start-to-load {statistics.median(times) * 1000:7.1f} ms"
              f"  (min {min(times) * 1000:.1f}, max {max(times) * 1000:.1f})"
              f"  peak RSS median {statistics.median(peaks) / 1024:6.1f} MiB (max {max(peaks) / 1024:.1f})")
    ratio = statistics.median(t for t, _ in results["shell"]) / statistics.median(
        t for t, _ in results["baseline"])
    extra = (statistics.median(p for _, p in results["shell"]) -
             statistics.median(p for _, p in results["baseline"])) / 1024
    print(f"shell / baseline median time: {ratio:.2f} x; peak memory difference: {extra:+.1f} MiB")


if __name__ == "__main__":
    main()
