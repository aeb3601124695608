#!/usr/bin/env python3
"""Update streaming benchmark: 100 MiB of installer bytes streamed the panel's way
(ostel_update_begin, then ostel_update_chunk of 64 KiB, 256 KiB and 1 MiB, each awaited)
through the shell's command channel, decoded and written, and the same request texts to a
bare WebKit script message handler with reply that just answers (the baseline), on the same
page, alternating over N runs each; then a few single chunks of 75 MB (100 MB of base64).
Memory is the UI process's: VmRSS before a phase, and VmHWM over it (reset before it through
/proc/PID/clear_refs). Run it inside tools/sandbox:

  tools/sandbox python3 bench/update/run.py build-e2e/ostel-pelquin \
      build/bench/update/bench_update_baseline [RUNS] [MIB]
"""
import json
import statistics
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from bench_run import CERT, Panel, started  # noqa: E402

HERE = Path(__file__).resolve().parent
PAGE_PATH = "/app/pelquin/update.html"
PAGE = "https://localhost" + PAGE_PATH
MIB = 1048576

# The process whose memory the page's /__mem requests read: the one of the current run.
current = {"pid": None}


def status_kib(pid, field):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1])
    raise SystemExit(f"no {field} for process {pid}")


def serve_page(handler):
    handler._send(200, (HERE / "pages" / PAGE_PATH.lstrip("/")).read_bytes(),
                  "text/html; charset=utf-8")


def memory_before(handler):
    pid = current["pid"]
    # "5" resets the peak resident size, so VmHWM afterwards is the peak of this phase.
    Path(f"/proc/{pid}/clear_refs").write_text("5")
    body = json.dumps({"rss_kib": status_kib(pid, "VmRSS")}).encode()
    handler._send(200, body, "application/json")


def memory_after(handler):
    body = json.dumps({"hwm_kib": status_kib(current["pid"], "VmHWM")}).encode()
    handler._send(200, body, "application/json")


def one_run(panel, command, count):
    with started(command) as process:
        current["pid"] = process.pid
        result = panel.wait_report("update", timeout=1800, count=count)
    wrong = sum(r["wrong"] for r in result.get("results", []) + result.get("big", []))
    if "error" in result or wrong:
        raise SystemExit(f"{command[0]}: the page did not get its answers: {result}")
    return result


def mib_per_s(phase):
    return phase["size"] * phase["count"] / MIB / (phase["ms"] / 1000)


def peak_above(phase):
    """The phase's peak resident size above the size before it, in MiB."""
    return (phase["hwm_kib"] - phase["rss_before_kib"]) / 1024


def main():
    shell, baseline = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    mib = int(sys.argv[4]) if len(sys.argv) > 4 else 100
    page = f"{PAGE}?mib={mib}"
    results = {"shell": [], "baseline": []}
    with Panel(HERE / "pages") as panel:
        panel.routes[PAGE_PATH] = serve_page
        panel.routes["/__mem/before"] = memory_before
        panel.routes["/__mem/after"] = memory_after
        count = 0
        for _ in range(runs):
            for name, command in (("shell", [shell, page]),
                                  ("baseline", [baseline, page, str(CERT)])):
                count += 1
                result = one_run(panel, command, count)
                results[name].append(result)
                for phase in result["results"]:
                    print(f"{name:8} {phase['size'] // 1024:5} KiB x {phase['count']:5}:"
                          f" {mib_per_s(phase):7.1f} MiB/s, peak {peak_above(phase):7.1f} MiB"
                          f" above {phase['rss_before_kib'] / 1024:.0f} MiB", flush=True)
                for phase in result["big"]:
                    print(f"{name:8} one chunk of {phase['base64'] / 1e6:.0f} MB base64:"
                          f" {phase['ms']:7.0f} ms, peak {peak_above(phase):7.1f} MiB above"
                          f" {phase['rss_before_kib'] / 1024:.0f} MiB"
                          f" ({peak_above(phase) * MIB / phase['base64']:.2f} x the base64)",
                          flush=True)
    print(f"medians over {runs} runs each")
    sizes = [phase["size"] for phase in results["shell"][0]["results"]]
    for index, size in enumerate(sizes):
        rate = {name: statistics.median(mib_per_s(r["results"][index]) for r in values)
                for name, values in results.items()}
        peak = {name: statistics.median(peak_above(r["results"][index]) for r in values)
                for name, values in results.items()}
        print(f"{size // 1024:5} KiB chunks: shell {rate['shell']:7.1f} MiB/s,"
              f" baseline {rate['baseline']:7.1f} MiB/s, shell / baseline"
              f" {rate['shell'] / rate['baseline']:.2f} x; peak above start: shell"
              f" {peak['shell']:.1f} MiB, baseline {peak['baseline']:.1f} MiB")
    if results["shell"][0]["big"]:
        base64 = results["shell"][0]["big"][0]["base64"]
        for name, values in results.items():
            peaks = [peak_above(phase) for r in values for phase in r["big"]]
            print(f"{name:8} chunks of {base64 / 1e6:.0f} MB base64: peak above the size before"
                  f" median {statistics.median(peaks):.1f} MiB, max {max(peaks):.1f} MiB"
                  f" ({max(peaks) * MIB / base64:.2f} x the base64), {len(peaks)} chunks")


if __name__ == "__main__":
    main()
