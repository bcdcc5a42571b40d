#!/usr/bin/python3
"""The drift map: how a line copes with a host whose clock runs fast or slow.

  drift_map.py --win build/win --out build/drift-map --png docs/drift-map.png

For each host drift from -1.5 % to +2.5 % in 0.25 % steps, at 48000 and 44100 Hz with 10-ms
buffers, obmeasure.exe streams one line for 60 s against obhost.exe running at that drift, and
this script gathers the resyncs and silent ("muon") buffers per minute and the delay median and
99th percentile of the steady part of the run (after the first 5 s). Runs go four at a time, on
lines 1 to 4 of one Wine prefix. It writes drift-map.json, drift-map.md (the table) and the
picture, and prints the table.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
WINE_RUN = os.path.join(ROOT, "cmake", "wine-run.sh")
DRIFTS_PERCENT = [x / 100 for x in range(-150, 251, 25)]
RATES = (48000, 44100)
SECONDS = 60
SETTLE_S = 5
PARALLEL = 4  # one run per line

STEADY = re.compile(r"^after [\d.]+ s: (\d+) buffers\n\s+resyncs: (\d+), muon buffers: (\d+), "
                    r"schedule resets: (\d+), let go: (\d+), host stalls: (\d+)\n"
                    r"\s+percent histogram: 99: (\d+)\s+100: (\d+)\s+101: (\d+)\s+102: (\d+)\n"
                    r"\s+delay ms: median ([\d.]+) \([\d.]+ buffers\), p99 ([\d.]+), max ([\d.]+)",
                    re.M)
CPU = re.compile(r"^cpu: ([\d.]+) %", re.M)


def parse(text):
    """The steady figures of one obmeasure report, or None."""
    m = STEADY.search(text)
    if not m:
        return None
    ints = [int(m.group(i)) for i in range(1, 11)]
    buffers, resyncs, muon, resets, let_go, stalls = ints[:6]
    minutes = (SECONDS - SETTLE_S) / 60.0
    cpu = CPU.search(text)
    return {
        "buffers": buffers, "resyncs": resyncs, "muon": muon, "schedule_resets": resets,
        "let_go": let_go, "host_stalls": stalls, "percent": dict(zip((99, 100, 101, 102),
                                                                     ints[6:10])),
        "resyncs_per_min": resyncs / minutes, "muon_per_min": muon / minutes,
        "delay_p50_ms": float(m.group(11)), "delay_p99_ms": float(m.group(12)),
        "delay_max_ms": float(m.group(13)),
        "cpu_percent": float(cpu.group(1)) if cpu else None,
    }


def measure(args, line, rate, drift_percent):
    command = [WINE_RUN, args.prefix, os.path.join(args.win, "tools", "obmeasure", "obmeasure.exe"),
               "--line", str(line), "--rate", str(rate), "--buffer-ms", "10", "--seconds",
               str(SECONDS), "--settle", str(SETTLE_S), "--drift-ppm",
               f"{drift_percent * 10000:.0f}"]
    started = time.time()
    p = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       timeout=SECONDS + 120)
    text = p.stdout.decode(errors="replace").replace("\r\n", "\n")  # Wine writes CR LF
    name = f"{rate}-{drift_percent:+.2f}.txt"
    with open(os.path.join(args.out, name), "w") as f:
        f.write(text)
    figures = parse(text)
    if p.returncode != 0 or figures is None:
        raise RuntimeError(f"obmeasure at {rate} Hz, {drift_percent:+.2f} % (exit code "
                           f"{p.returncode}): {text.strip()}")
    load = os.getloadavg()[0]
    print(f"  {rate} Hz {drift_percent:+.2f} %: resyncs {figures['resyncs']}, muon "
          f"{figures['muon']}, delay p50 {figures['delay_p50_ms']:.1f} p99 "
          f"{figures['delay_p99_ms']:.1f} ms (load {load:.1f}, {time.time() - started:.0f} s)",
          flush=True)
    return dict(figures, rate=rate, drift_percent=drift_percent, load_1min=load)


def absorbed(row):
    return row["resyncs"] == 0 and row["muon"] == 0


def table(results):
    by = {(r["rate"], r["drift_percent"]): r for r in results}
    head = ("| host drift | 48 kHz resyncs/min | muon/min | delay p50 / p99 ms "
            "| 44.1 kHz resyncs/min | muon/min | delay p50 / p99 ms |\n"
            "|---:|---:|---:|---:|---:|---:|---:|\n")
    rows = []
    for d in DRIFTS_PERCENT:
        cells = [f"{d:+.2f} %"]
        for rate in RATES:
            r = by.get((rate, d))
            if r is None:
                cells += ["-", "-", "-"]
                continue
            cells += [f"{r['resyncs_per_min']:.1f}", f"{r['muon_per_min']:.1f}",
                      f"{r['delay_p50_ms']:.1f} / {r['delay_p99_ms']:.1f}"]
        rows.append("| " + " | ".join(cells) + " |")
    return head + "\n".join(rows) + "\n"


def draw(results, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, (top, bottom) = plt.subplots(2, 1, figsize=(9, 6.5), sharex=True)
    for ax in (top, bottom):
        for d in DRIFTS_PERCENT:
            rows = [r for r in results if r["drift_percent"] == d]
            if rows and all(absorbed(r) for r in rows):
                ax.axvspan(d - 0.125, d + 0.125, color="#2ca02c", alpha=0.12, lw=0)
    styles = {48000: ("#1f77b4", "o", "48 kHz"), 44100: ("#d62728", "s", "44.1 kHz")}
    for rate in RATES:
        rows = sorted((r for r in results if r["rate"] == rate), key=lambda r: r["drift_percent"])
        x = [r["drift_percent"] for r in rows]
        colour, marker, label = styles[rate]
        top.plot(x, [r["resyncs_per_min"] for r in rows], marker=marker, color=colour,
                 label=f"{label}: resyncs")
        top.plot(x, [r["muon_per_min"] for r in rows], marker=marker, color=colour, ls="--",
                 mfc="none", label=f"{label}: silent buffers")
        bottom.plot(x, [r["delay_p50_ms"] for r in rows], marker=marker, color=colour,
                    label=f"{label}: median")
        bottom.plot(x, [r["delay_p99_ms"] for r in rows], marker=marker, color=colour, ls="--",
                    mfc="none", label=f"{label}: 99th percentile")
    top.set_yscale("symlog", linthresh=1)
    top.set_ylabel("glitches per minute")
    top.legend(fontsize=8, loc="upper center")
    top.set_title("Host clock drift a line absorbs (green: no resync, no silent buffer)",
                  fontsize=11)
    bottom.set_ylabel("delay behind the host, ms")
    bottom.set_xlabel("host drift, % (positive: the host runs fast)")
    bottom.legend(fontsize=8, loc="upper left")
    for ax in (top, bottom):
        ax.grid(True, alpha=0.3)
        ax.set_xticks(DRIFTS_PERCENT[::2])
    fig.tight_layout()
    fig.savefig(path, dpi=100)
    plt.close(fig)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--win", default=os.path.join(ROOT, "build", "win"))
    parser.add_argument("--out", default=os.path.join(ROOT, "build", "drift-map"))
    parser.add_argument("--prefix", help="Wine prefix (default: OUT/wineprefix)")
    parser.add_argument("--png", default=os.path.join(ROOT, "docs", "drift-map.png"))
    parser.add_argument("--redraw", action="store_true",
                        help="draw and print again from OUT/drift-map.json")
    args = parser.parse_args()
    args.win = os.path.abspath(args.win)
    args.out = os.path.abspath(args.out)
    args.prefix = os.path.abspath(args.prefix or os.path.join(args.out, "wineprefix"))
    os.makedirs(args.out, exist_ok=True)
    data_path = os.path.join(args.out, "drift-map.json")
    if args.redraw:
        with open(data_path) as f:
            run = json.load(f)
    else:
        jobs = [(rate, d) for rate in RATES for d in DRIFTS_PERCENT]
        loads = [os.getloadavg()[0]]
        started = time.strftime("%Y-%m-%d %H:%M")
        print(f"drift map: {len(jobs)} runs of {SECONDS} s, {PARALLEL} at a time, on "
              f"{os.cpu_count()} cores (load {loads[0]:.1f})", flush=True)
        results = []
        with ThreadPoolExecutor(PARALLEL) as pool:
            for batch in range(0, len(jobs), PARALLEL):
                futures = [pool.submit(measure, args, line + 1, rate, d)
                           for line, (rate, d) in enumerate(jobs[batch:batch + PARALLEL])]
                results += [f.result() for f in futures]
                loads.append(os.getloadavg()[0])
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=args.prefix),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        run = {"date": started, "seconds": SECONDS, "settle_s": SETTLE_S, "parallel": PARALLEL,
               "cores": os.cpu_count(), "load_1min": {"min": min(loads), "max": max(loads),
                                                      "mean": sum(loads) / len(loads)},
               "results": results}
        with open(data_path, "w") as f:
            json.dump(run, f, indent=1)
    text = table(run["results"])
    with open(os.path.join(args.out, "drift-map.md"), "w") as f:
        f.write(text)
    draw(run["results"], args.png)
    load = run["load_1min"]
    print(text + f"\n{run['date']}: {run['parallel']} runs at a time on {run['cores']} cores; "
          f"1-minute load average {load['min']:.1f} to {load['max']:.1f} "
          f"(mean {load['mean']:.1f}); picture: {args.png}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
