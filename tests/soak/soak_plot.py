"""The soak's timeline picture: one row per line, its clients' delay behind the host over the
run, the faults shaded by kind, silences and discontinuities outside faults marked."""
import matplotlib
import numpy as np

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.patches import Patch  # noqa: E402

KIND_COLOURS = {
    "kill-restart": "#d62728",
    "kill-wait": "#ff7f0e",
    "freeze": "#1f77b4",
    "unready": "#2ca02c",
    "version": "#9467bd",
}
CLIENT_COLOURS = ("#333333", "#17becf")
# Glitches outside faults that the machine or the host explain, and do not fail the soak.
EXCUSED = "#999999"


def draw(run, faults, clients, path):
    origin = run["origin"]
    lines = sorted({c.line for c in clients})
    fig, axes = plt.subplots(len(lines), 1, figsize=(14, 2.6 * len(lines)), sharex=True,
                             squeeze=False)
    for ax, line in zip(axes[:, 0], lines):
        top = 1.0
        for n, c in enumerate(x for x in clients if x.line == line):
            if c.delay_t:
                t = [a - origin for a in c.delay_t]
                ax.plot(t, c.delay_ms, ",", color=CLIENT_COLOURS[n % 2], label=c.name)
                top = max(top, float(np.percentile(c.delay_ms, 99.9)))
            for gaps, colour in ((c.gaps, EXCUSED), (c.failing_gaps, "red")):
                for lo, hi in gaps:
                    ax.axvspan(lo - origin, max(hi - origin, lo - origin + 0.05), color=colour,
                               alpha=0.6)
            for marks, colour in ((c.discontinuities, EXCUSED),
                                  (c.failing_discontinuities, "red")):
                ax.plot([a - origin for a in marks], [0] * len(marks), "x", color=colour,
                        markersize=6)
        for f in (x for x in faults if x["line"] == line):
            end = f["resume"] if f["resume"] != float("inf") else f["begin"] + 1
            ax.axvspan(f["begin"] - origin, max(end, f["begin"] + 0.2) - origin,
                       color=KIND_COLOURS[f["kind"]], alpha=0.25, lw=0)
        ax.set_ylim(0, min(top * 1.1, 400))
        ax.set_ylabel(f"line {line}\ndelay ms")
        ax.grid(True, alpha=0.3)
        ax.legend(loc="upper right", fontsize=7, markerscale=20)
    axes[-1, 0].set_xlabel("s after every client records")
    handles = [Patch(color=c, alpha=0.4, label=k) for k, c in KIND_COLOURS.items()]
    handles.append(Patch(color="red", alpha=0.6, label="glitch outside faults (x: a step)"))
    handles.append(Patch(color=EXCUSED, alpha=0.6, label="... while the machine or host lagged"))
    fig.suptitle(f"soak, seed {run['seed']}, {'load on every core' if run['load'] else 'idle'}: "
                 f"delay from the host's write to the client's buffer", y=0.995, fontsize=10)
    fig.legend(handles=handles, loc="upper center", ncol=len(handles), fontsize=8,
               bbox_to_anchor=(0.5, 0.97))
    fig.tight_layout(rect=(0, 0, 1, 0.94))
    fig.savefig(path, dpi=90)
    plt.close(fig)
