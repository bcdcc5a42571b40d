#!/usr/bin/python3
"""Reads the demo's WAV file and the module's diagnostic log, draws one picture and prints a
summary of the run.

  plot.py --log ObAudioCap(...).txt --wav capture.wav --png demo.png
  plot.py --log ObAudioCap(...).txt            (summary only)

The picture: the waveform of a short stretch of the recording, then over the whole run the
delay behind the host in ms and the rate step (percent) of every cycle.
"""
import argparse
import math
import re
import statistics
import sys
import wave

# The cycle line: "%3.0f(%4.1f : %4.1f):w=%6d, r=%6d, delay=%5d(%3dms), percent=%3d,
# dst_size=%4d, src_size=%4d, muon=%d". The three times may carry a comma as the decimal
# separator when the module runs in a user's locale.
NUM = r"\s*(-?\d+(?:[.,]\d+)?)"
INT = r"\s*(-?\d+)"
CYCLE = re.compile(
    rf"^{NUM}\({NUM} :{NUM}\):w={INT}, r={INT}, delay={INT}\({INT}ms\), percent={INT},"
    rf" dst_size={INT}, src_size={INT}, muon={INT}\s*$")
HEADER = re.compile(r"^(\w[\w ]*?)\s*: (.*)$")


class Cycle:
    __slots__ = ("time_ms", "interval_ms", "late_ms", "w", "r", "delay", "delay_ms",
                 "percent", "dst_size", "src_size", "muon")

    def __init__(self, m):
        floats = [float(m.group(i).replace(",", ".")) for i in (1, 2, 3)]
        ints = [int(m.group(i)) for i in range(4, 12)]
        (self.time_ms, self.interval_ms, self.late_ms) = floats
        (self.w, self.r, self.delay, self.delay_ms, self.percent, self.dst_size,
         self.src_size, self.muon) = ints

    def linked(self):
        # Unlinked cycles show w, delay and src_size 0 and no muon.
        return self.src_size > 0 or self.muon == 1 or self.w != 0 or self.delay != 0


def parse_log(lines):
    """Returns the runs of a log file, each a (header dict, list of Cycle) pair: a run starts
    at its "APP Name" header line (two runs started in the same second share one file)."""
    runs = []
    for raw in lines:
        line = raw.rstrip("\r\n")
        m = CYCLE.match(line)
        if m:
            if not runs:
                runs.append(({}, []))
            runs[-1][1].append(Cycle(m))
            continue
        h = HEADER.match(line)
        if h and "state=" not in line:
            key, value = h.group(1).strip(), h.group(2).strip()
            if key == "APP Name" or not runs:
                runs.append(({}, []))
            runs[-1][0][key] = value
    return [r for r in runs if r[1]]


def is_resync(c, limit):
    """A resynchronising cycle measures a delay over the limit and jumps; it is not silent."""
    return c.linked() and c.muon == 0 and c.delay_ms > limit


def percentile(values, p):
    """Nearest-rank percentile of a non-empty list."""
    s = sorted(values)
    k = max(0, min(len(s) - 1, int(-(-p * len(s) // 100)) - 1))
    return s[k]


def buffer_duration_ms(header):
    """One buffer's duration from the log's header, or None when it cannot be told."""
    try:
        frame_bytes = int(header["Ch"]) * int(header["Bit"]) // 8
        return int(header["allocator_size"]) * 1000.0 / frame_bytes / int(header["Sample"])
    except (KeyError, ValueError, ZeroDivisionError):
        return None


def summarize(header, cycles):
    """The figures of one run, as a dict."""
    out = {"cycles": len(cycles)}
    limit = int(header.get("delay_ms", "100"))
    first = next((i for i, c in enumerate(cycles) if c.linked()), None)
    out["linked"] = first is not None
    if first is None:
        return out
    after = cycles[first:]
    out["link_cycle"] = first
    out["link_ms"] = cycles[first].time_ms - cycles[0].time_ms
    out["link_clock_ms"] = cycles[first].time_ms
    # The linking cycle starts from read position 0, so it usually jumps to the writer at
    # once: that first placement is reported apart from the resyncs that follow.
    out["link_delay_ms"] = cycles[first].delay_ms
    out["muon_after_link"] = sum(c.muon for c in after[1:])
    out["resyncs_after_link"] = sum(1 for c in after[1:] if is_resync(c, limit))
    out["unlinked_after_link"] = sum(1 for c in after if not c.linked())
    delays = [c.delay_ms for c in after[1:] if c.linked()] or [after[0].delay_ms]
    out["delay_median_ms"] = statistics.median(delays)
    out["delay_p99_ms"] = percentile(delays, 99)
    late = [c.late_ms for c in cycles]
    out["late_median_ms"] = statistics.median(late)
    out["late_p99_ms"] = percentile(late, 99)
    out["late_max_ms"] = max(late)
    # A cycle one whole buffer late or more restarts the schedule.
    buffer_ms = buffer_duration_ms(header)
    out["schedule_resets"] = sum(1 for v in late if buffer_ms and v >= buffer_ms)
    steps = {}
    for c in after:
        steps[c.percent] = steps.get(c.percent, 0) + 1
    out["percent_counts"] = dict(sorted(steps.items()))
    return out


def summary_text(header, s):
    lines = []
    fmt = "%s Hz, %s ch, %s bit, %s bytes per buffer, delay limit %s ms" % (
        header.get("Sample", "?"), header.get("Ch", "?"), header.get("Bit", "?"),
        header.get("allocator_size", "?"), header.get("delay_ms", "?"))
    lines.append("format:       " + fmt + " (clock: %s)" % header.get("Clock", "?"))
    lines.append("cycles:       %d" % s["cycles"])
    if not s["linked"]:
        lines.append("link:         never linked to the host")
        return "\n".join(lines)
    lines.append("time to link: %.0f ms after the first buffer (cycle %d, clock %.0f ms);"
                 " the host was %d ms ahead" % (s["link_ms"], s["link_cycle"],
                                                 s["link_clock_ms"], s["link_delay_ms"]))
    lines.append("after link:   %d muon (silent) buffers, %d resyncs, %d unlinked cycles"
                 % (s["muon_after_link"], s["resyncs_after_link"], s["unlinked_after_link"]))
    lines.append("delay:        median %g ms, p99 %d ms" % (s["delay_median_ms"],
                                                           s["delay_p99_ms"]))
    lines.append("rate steps:   " + ", ".join("%d%%: %d" % kv
                                               for kv in s["percent_counts"].items()))
    lines.append("lateness:     median %.2f ms, p99 %.1f ms, max %.1f ms, %d schedule resets"
                 % (s["late_median_ms"], s["late_p99_ms"], s["late_max_ms"],
                    s["schedule_resets"]))
    return "\n".join(lines)


def read_wav_stretch(path, start_s, length_s):
    """(rate, channels, list of per-channel sample lists, time offsets in ms) of 16-bit PCM."""
    with wave.open(path, "rb") as w:
        rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        total = w.getnframes()
        start = min(int(start_s * rate), max(0, total - int(length_s * rate)))
        w.setpos(start)
        data = w.readframes(int(length_s * rate))
    if width != 2:
        raise ValueError("only 16-bit PCM is drawn")
    samples = memoryview(data).cast("h")
    per = [list(samples[c::channels]) for c in range(channels)]
    t = [1000.0 * (start + i) / rate for i in range(len(per[0]))]
    return rate, channels, per, t


def wav_summary(path):
    """Length, format, peak level and the count of all-zero 10 ms blocks of a 16-bit WAV."""
    with wave.open(path, "rb") as w:
        rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        frames = w.getnframes()
        data = w.readframes(frames)
    out = {"rate": rate, "channels": channels, "bits": 8 * width, "seconds": frames / rate}
    if width != 2 or not frames:
        return out
    samples = memoryview(data).cast("h")
    peak = max(max(samples), -min(samples))
    out["peak_dbfs"] = 20 * math.log10(peak / 32768.0) if peak else -96.0
    block = rate // 100 * channels
    blocks = [samples[i:i + block] for i in range(0, len(samples) - block + 1, block)]
    silent = [i for i, b in enumerate(blocks) if not any(b)]
    out["silent_blocks"] = len(silent)
    out["first_sound_ms"] = next((10 * i for i, b in enumerate(blocks) if any(b)), None)
    return out


def wav_text(name, w):
    text = "recording:    %s, %.2f s of %d Hz, %d ch, %d bit" % (
        name, w["seconds"], w["rate"], w["channels"], w["bits"])
    if "peak_dbfs" in w:
        text += "; peak %.1f dBFS, %d silent 10-ms blocks" % (w["peak_dbfs"],
                                                              w["silent_blocks"])
    return text


def draw(png, cycles, header, wav_path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, (ax_w, ax_d, ax_p) = plt.subplots(3, 1, figsize=(11, 9),
                                           gridspec_kw={"height_ratios": [1.2, 1, 0.7]})
    if wav_path:
        with wave.open(wav_path, "rb") as w:
            seconds = w.getnframes() / float(w.getframerate())
        rate, channels, per, t = read_wav_stretch(wav_path, seconds / 2, 0.02)
        for c, samples in enumerate(per):
            ax_w.plot(t, samples, linewidth=0.9, label="channel %d" % (c + 1))
        ax_w.set_ylim(-33000, 33000)
        ax_w.set_title("Recording: 20 ms from the middle of %s (%d Hz, %d ch)"
                       % (wav_path.split("/")[-1], rate, channels))
        ax_w.set_xlabel("time in the recording (ms)")
        ax_w.set_ylabel("sample value")
        ax_w.legend(loc="upper right", fontsize=8)
    times = [c.time_ms / 1000.0 for c in cycles]
    ax_d.plot(times, [c.delay_ms for c in cycles], linewidth=0.8, color="tab:blue",
              label="delay (ms)")
    limit = int(header.get("delay_ms", "100"))
    ax_d.axhline(limit, color="tab:red", linewidth=0.8, linestyle="--",
                 label="delay limit %d ms" % limit)
    muon = [c.time_ms / 1000.0 for c in cycles if c.muon]
    if muon:
        ax_d.plot(muon, [0] * len(muon), "x", color="tab:orange", label="muon (silence)")
    resync = [(c.time_ms / 1000.0, c.delay_ms) for c in cycles if is_resync(c, limit)]
    # Scale to the steady delay and the limit; a larger jump (the first placement at link
    # time) is drawn at the top edge with its value written beside it.
    linked = sorted(c.delay_ms for c in cycles if c.linked()) or [0]
    top = max(limit, percentile(linked, 99)) * 1.3
    ax_d.set_ylim(-5, top)
    if resync:
        ax_d.plot([t for t, _ in resync], [min(d, top * 0.97) for _, d in resync], "o",
                  color="tab:red", markersize=4, label="resync (jump forward)")
        for t, d in resync:
            if d > top:
                ax_d.annotate("%d ms" % d, (t, top * 0.97), textcoords="offset points",
                              xytext=(6, -4), fontsize=8, color="tab:red")
    ax_d.set_title("Delay behind the host's write position, every cycle")
    ax_d.set_ylabel("ms")
    ax_d.legend(loc="upper right", fontsize=8)
    ax_p.step(times, [c.percent for c in cycles], where="post", linewidth=0.8,
              color="tab:green")
    ax_p.set_ylim(98, 103)
    ax_p.set_yticks([99, 100, 101, 102])
    ax_p.set_title("Rate step of every cycle (percent)")
    ax_p.set_xlabel("stream clock (s)")
    ax_p.set_ylabel("%")
    for ax in (ax_d, ax_p):
        ax.grid(True, alpha=0.3)
    ax_w.grid(True, alpha=0.3)
    fig.tight_layout()
    fig.savefig(png, dpi=100)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--log", required=True)
    ap.add_argument("--wav")
    ap.add_argument("--png")
    a = ap.parse_args(argv)
    with open(a.log, encoding="latin-1") as f:
        runs = parse_log(f)
    if not runs:
        print("plot: no cycle lines in %s" % a.log, file=sys.stderr)
        return 1
    # The recording's run: the longest (a short run, such as a format query, may come first).
    header, cycles = max(runs, key=lambda run: len(run[1]))
    s = summarize(header, cycles)
    print(summary_text(header, s))
    if a.wav:
        print(wav_text(a.wav.split("/")[-1], wav_summary(a.wav)))
    if a.png:
        draw(a.png, cycles, header, a.wav)
        print("picture:      %s" % a.png)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
