#!/usr/bin/python3
"""Both drift corrections side by side from obmeasure --windows files: the signal-to-error of
every 10-ms window, its pitch against the host's true rate, and the lag, over time.

    drift_plot.py STEPPED.windows CONTINUOUS.windows OUT.png [TITLE]
"""
import re
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

FIELD = re.compile(r"(\w+)=([-+0-9.]+)")


def read(path):
    rows = []
    with open(path, encoding="latin-1") as f:
        for line in f:
            if line.startswith("window "):
                rows.append({k: float(v) for k, v in FIELD.findall(line)})
    return rows


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    runs = [("stepped (iDriftCorrection=0)", read(sys.argv[1])),
            ("continuous (iDriftCorrection=1)", read(sys.argv[2]))]
    title = sys.argv[4] if len(sys.argv) > 4 else ""
    fig, axes = plt.subplots(3, 2, figsize=(12, 8), sharex="col", sharey="row")
    for col, (name, rows) in enumerate(runs):
        t = [r["t"] for r in rows]
        axes[0][col].plot(t, [max(r["snr_db"], 0) for r in rows], ".", ms=2)
        axes[0][col].axhline(85, color="red", lw=0.8)
        axes[0][col].set_title(name)
        axes[1][col].plot(t, [max(-40, min(40, r["cents"])) for r in rows], ".", ms=2)
        axes[1][col].axhspan(-0.5, 0.5, color="green", alpha=0.2)
        axes[2][col].plot(t, [r["lag_ms"] for r in rows], lw=0.6)
        axes[2][col].set_xlabel("time, s")
    axes[0][0].set_ylabel("signal-to-error per window, dB")
    axes[1][0].set_ylabel("pitch vs host, cents")
    axes[2][0].set_ylabel("lag behind the host, ms")
    axes[0][0].set_ylim(0, 100)
    axes[1][0].set_ylim(-40, 40)
    if title:
        fig.suptitle(title)
    fig.tight_layout()
    fig.savefig(sys.argv[3], dpi=90)


if __name__ == "__main__":
    main()
