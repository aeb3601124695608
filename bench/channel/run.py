#!/usr/bin/env python3
"""Command channel benchmark: round trips of "plugin:app|version" from a page, awaited one
after the other, through the shell's command channel and through a bare WebKit script
message handler with reply (the baseline), on the same page, alternating over N runs each.
Run it inside tools/sandbox:

  tools/sandbox python3 bench/channel/run.py build-e2e/ostel-pelquin \
      build/bench/channel/bench_channel_baseline [RUNS] [CALLS]
"""
import statistics
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from bench_run import CERT, Panel, started  # noqa: E402

HERE = Path(__file__).resolve().parent
PAGE_PATH = "/app/pelquin/channel.html"
PAGE = "https://localhost" + PAGE_PATH
# WebKit gives performance.now() a 1 ms grain, far coarser than one round trip, except on
# a cross-origin isolated page, where it is 20 us.
ISOLATION = {"Cross-Origin-Opener-Policy": "same-origin",
             "Cross-Origin-Embedder-Policy": "require-corp"}


def serve_page(handler):
    body = (HERE / "pages" / PAGE_PATH.lstrip("/")).read_bytes()
    handler._send(200, body, "text/html; charset=utf-8", ISOLATION)


def one_run(panel, command, count):
    with started(command):
        result = panel.wait_report("channel", timeout=600, count=count)
    if "error" in result or result["wrong"]:
        raise SystemExit(f"{command[0]}: the page did not get its answers: {result}")
    return result


def main():
    shell, baseline = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    calls = int(sys.argv[4]) if len(sys.argv) > 4 else 10000
    page = f"{PAGE}?calls={calls}"
    results = {"shell": [], "baseline": []}
    with Panel(HERE / "pages") as panel:
        panel.routes[PAGE_PATH] = serve_page
        count = 0
        for _ in range(runs):
            for name, command in (("shell", [shell, page]),
                                  ("baseline", [baseline, page, str(CERT)])):
                count += 1
                result = one_run(panel, command, count)
                results[name].append(result)
                print(f"{name:8} median {result['median_ms'] * 1000:7.1f} us"
                      f"  p99 {result['p99_ms'] * 1000:7.1f} us"
                      f"  mean {result['total_ms'] / result['calls'] * 1000:7.1f} us"
                      f"  ({result['calls']} calls)", flush=True)
    summary = {}
    for name, values in results.items():
        summary[name] = (statistics.median(r["median_ms"] for r in values),
                         statistics.median(r["p99_ms"] for r in values))
        print(f"{name:8} over {len(values)} runs: median {summary[name][0] * 1000:7.1f} us"
              f"  p99 {summary[name][1] * 1000:7.1f} us")
    print(f"shell / baseline: median {summary['shell'][0] / summary['baseline'][0]:.2f} x,"
          f" p99 {summary['shell'][1] / summary['baseline'][1]:.2f} x")


if __name__ == "__main__":
    main()
