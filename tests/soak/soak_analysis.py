"""The soak's checks, over what its processes recorded (soak_recording.py) and what the driver did
(run.json, written by soak.py).

How a recording maps to the host's writing. Each host publishes a ramp: frame n of a host
instance holds the sample value n mod 65536 (16-bit two's complement) on both channels and is
written at start + n / fps seconds, where the instance's event file gives start and fps (its
sample rate with its drift). A freeze leaves out the frames that fall due while it lasts, so that
this stays true after it (obhost's resume). A buffer's value is therefore traced back to the one
frame of the line's recent writing that holds it: frames of the last 0.25 s of what the line's
hosts wrote are distinct modulo 65536, and a reader never reads further behind than its 100-ms
delay limit and a buffer.

What reading does to the ramp. The fill cycle copies a buffer (steps of 1 between neighbouring
frames) or stretches 99 to 102 % of a buffer into it by linear interpolation in 12-bit fixed
point, truncated toward zero. Between neighbouring ramp frames S and S + 1 an interpolated frame
is S or S + 1, so neighbouring output frames differ by 0 or 1 at 99 % and by 1 or 2 at 101 and
102 %, and the last frame of a stretched buffer (the source's last, copied) lies up to 2 above the
one before it; the next buffer goes on with the next source frame (a step of 1). The only other
step is at the ramp's wrap from 32767 to -32768, where up to two interpolated frames take any
value in between. Any other step is a discontinuity: a resync, a lost or repeated piece.
"""
import math
import statistics
from dataclasses import dataclass, field

import numpy as np

from soak_recording import read_events, read_timeline, read_wav

RAMP_PERIOD = 65536
# A reader reads at most its 100-ms delay limit and one buffer behind the newest frame; more
# margin for the host's 2-ms writing loop and a late cycle.
RECENT_S = 0.25
# The host writes what fell due every 2 ms; a buffer may hold frames up to this much newer
# than the instance's clock says at its arrival (clock reading differences between processes).
FUTURE_SLACK_S = 0.002
MAX_NORMAL_STEP = 2
WRAP_TOP = 32764      # a frame this high may be followed by interpolation across the wrap
WRAP_BOTTOM = -32765  # ... which ends at a frame this low
WRAP_SPAN = 5         # and the whole crossing advances the ramp this much at most

BACK_WITHIN_S = 0.5
# After audio is back the reader rebuilds its lag: a reader that stayed linked through a stall
# comes back with less than two buffers behind the host and may find less than one in the next
# cycles (a silent buffer, by design); a reader that linked again resynchronises. The fault's
# window closes this long after audio is back.
SETTLE_S = 0.5
# A reader that finds the write position unchanged for 5000 ms lets go and makes no attempt for
# another 5000 ms, so after such a stall audio comes back 10 s after it began at the earliest.
STALL_LET_GO_S = 5.0
STALL_HOLD_OFF_S = 5.0
WAV_LENGTH_TOLERANCE_S = 0.3
# A client that delivers its buffers this much later than its own buffer count says, within
# SLIP_WINDOW_S, was held up itself, and its reader fell that far behind the host; past the
# 100-ms delay limit it resyncs. When clients of another line fell behind as well within
# MACHINE_SLIP_S, the machine held them all up (other work, its disk, its scheduler), not the
# line: such glitches are counted apart and do not fail the soak.
SLIP_S = 0.05
SLIP_WINDOW_S = 2.0
MACHINE_SLIP_S = 1.0
# A host whose writing loop was held up (obhost's "late" event, a pass 8 ms or more after the one
# before) leaves a reader close behind it too little for a buffer: a silent buffer during such a
# pause, or just after it, is the host's and does not fail the soak either.
HOST_LATE_MARGIN_S = (0.02, 0.05)
# Growth after the first minute: no handle at all; private bytes within what Wine's heap and the
# graph's own buffers move by.
PRIVATE_GROWTH_LIMIT = 256 * 1024


# ----------------------------------------------------------------------------- host writing

@dataclass
class Segment:
    """Frames [first, end) of one host instance, written continuously from t_from on."""
    instance: int
    first: int
    end: float  # exclusive; math.inf while the instance still writes
    t_from: float


@dataclass
class Instance:
    index: int
    start: float
    fps: float
    segments: list


def instance_segments(index, events, killed_at):
    """The instance's writing from its events: published, freeze / resume, closed, and the time
    the driver killed it (None when it was not killed)."""
    published = next((e for e in events if e.name == "published"), None)
    if published is None:
        return None
    start = float(published.values["start"])
    fps = float(published.values["fps"])
    segments = [Segment(index, 0, math.inf, start)]
    for e in events:
        if e.name == "freeze" and segments[-1].end == math.inf:
            segments[-1].end = int(e.values["frame"])
        elif e.name == "resume":
            segments.append(Segment(index, int(e.values["frame"]), math.inf, e.time))
        elif e.name == "closed" and segments[-1].end == math.inf:
            segments[-1].end = int(e.values["frames"])
    if killed_at is not None and segments[-1].end == math.inf:
        segments[-1].end = max(segments[-1].first, math.floor((killed_at - start) * fps) + 1)
    return Instance(index, start, fps, segments)


class LineWriting:
    """Everything the hosts of one line wrote, in order."""

    def __init__(self, instances):
        self.instances = {i.index: i for i in instances}
        self.segments = sorted((s for i in instances for s in i.segments),
                               key=lambda s: s.t_from)

    def locate(self, value, arrival):
        """(instance, frame) of the recent frame holding the 16-bit value at the arrival time, or
        None when no frame the line's hosts wrote lately holds it."""
        remaining = None
        for seg in reversed(self.segments):
            if seg.t_from > arrival:
                continue
            inst = self.instances[seg.instance]
            newest = math.floor((arrival + FUTURE_SLACK_S - inst.start) * inst.fps)
            hi = min(seg.end - 1, newest)
            if hi < seg.first:
                continue
            if remaining is None:
                remaining = math.ceil(RECENT_S * inst.fps)
            n = hi - ((hi - int(value)) % RAMP_PERIOD)
            if n >= max(seg.first, hi - remaining):
                return seg.instance, n
            remaining -= hi - seg.first + 1
            if remaining < 0:
                return None
        return None

    def written_at(self, instance, frame):
        inst = self.instances[instance]
        return inst.start + frame / inst.fps


# ----------------------------------------------------------------------------- one recording

@dataclass
class BufferView:
    arrival: np.ndarray
    first: np.ndarray   # index of the buffer's first frame
    count: np.ndarray   # frames
    silent: np.ndarray  # every frame zero


def buffers_of(timeline, frames):
    count = timeline.nbytes // 4
    first = np.concatenate(([0], np.cumsum(count)[:-1])).astype(np.int64)
    n = min(len(count), int(np.searchsorted(np.cumsum(count), len(frames), side="right")))
    count, first, arrival = count[:n], first[:n], timeline.arrival[:n]
    nonzero = np.any(frames != 0, axis=1).astype(np.int64)
    if n:
        per_buffer = np.add.reduceat(nonzero, first) if len(nonzero) else np.zeros(n)
        per_buffer[count == 0] = 0
    else:
        per_buffer = np.zeros(0)
    return BufferView(arrival, first, count, per_buffer == 0)


def bad_steps(values, data_frame):
    """Indexes j where the step from frame j to j + 1 is neither a copy's nor an interpolation's,
    between two frames of data buffers."""
    v = values.astype(np.int64)
    step = (v[1:] - v[:-1]) % RAMP_PERIOD
    suspect = np.nonzero((step > MAX_NORMAL_STEP) & data_frame[:-1] & data_frame[1:])[0]
    bad = []
    explained_until = -1
    for j in suspect:
        if j <= explained_until:
            continue
        # Interpolation across the wrap: a high frame, up to two frames anywhere, a low frame.
        crossing = None
        for i0 in range(max(0, j - 2), j + 1):
            if v[i0] < WRAP_TOP:
                continue
            for i1 in range(j + 1, min(len(v), i0 + 4)):
                if v[i1] <= WRAP_BOTTOM and (v[i1] - v[i0]) % RAMP_PERIOD <= WRAP_SPAN:
                    crossing = i1
                    break
            if crossing is not None:
                break
        if crossing is not None:
            explained_until = crossing - 1
        else:
            bad.append(int(j))
    return np.array(bad, dtype=np.int64)


@dataclass
class ClientResult:
    name: str
    line: int
    rc: int
    wav_seconds: float
    asked_seconds: float
    mismatched_channels: int = 0
    unlocated_buffers: int = 0
    first_data: float = math.nan
    delay_t: list = field(default_factory=list)   # arrival, for the timeline
    delay_ms: list = field(default_factory=list)  # arrival - written time of the buffer's last frame
    gaps: list = field(default_factory=list)      # (from, to) of silence outside fault windows
    discontinuities: list = field(default_factory=list)  # arrival times, outside fault windows
    inside_gaps: int = 0
    inside_discontinuities: int = 0
    slips: list = field(default_factory=list)  # (time, seconds fallen behind in SLIP_WINDOW_S)
    longest_interval_s: float = 0.0
    behind_at: np.ndarray = field(default_factory=lambda: np.zeros(0))  # arrivals SLIP_S behind
    machine_glitches: int = 0  # glitches outside faults while another line's clients were behind
    host_late_gaps: int = 0    # silences outside faults while the line's host wrote late
    failing_gaps: list = field(default_factory=list)  # the gaps and discontinuities that count
    failing_discontinuities: list = field(default_factory=list)
    backs: list = field(default_factory=list)     # per fault of the line
    handle_growth: int = 0
    private_growth: int = 0
    figures: list = field(default_factory=list)
    problems: list = field(default_factory=list)


def group_runs(times, silent_idx):
    """Consecutive buffer indexes grouped into (first time, last time) runs."""
    runs = []
    start = prev = None
    for i in silent_idx:
        if prev is not None and i == prev + 1:
            prev = i
            continue
        if start is not None:
            runs.append((float(times[start]), float(times[prev])))
        start = prev = i
    if start is not None:
        runs.append((float(times[start]), float(times[prev])))
    return runs


def window_of(arrival, windows):
    """Whether the time lies in one of the (from, to) windows."""
    return any(lo <= arrival <= hi for lo, hi in windows)


def growth(figures, column, baseline_s, window_s):
    """Largest value in the last window_s less the largest in the window_s after baseline_s.
    figures: (time, handles, private) of one client, the last one (after the graph stopped)
    left out."""
    if len(figures) < 3:
        return 0
    samples = figures[:-1]
    t0 = samples[0][0]
    base = [f[column] for f in samples if baseline_s <= f[0] - t0 <= baseline_s + window_s]
    end = samples[-1][0]
    last = [f[column] for f in samples if f[0] >= end - window_s and f[0] - t0 > baseline_s]
    if not base or not last:
        return 0
    return max(last) - max(base)


def slip_behind(arrival, count, rate):
    """Per buffer, how much later it arrived than SLIP_WINDOW_S before, beyond what the buffers
    in between last: how far the client fell behind in that time."""
    if len(arrival) == 0:
        return np.zeros(0)
    late = arrival - arrival[0] - np.concatenate(([0], np.cumsum(count)[:-1])) / rate
    start = np.searchsorted(arrival, arrival - SLIP_WINDOW_S)
    lowest = np.array([late[j:i + 1].min() for i, j in enumerate(start)])
    return late - lowest


def slip_episodes(arrival, behind, origin):
    """(time, most fallen behind) of each stretch of buffers at least SLIP_S behind."""
    episodes = []
    for i in np.nonzero((behind >= SLIP_S) & (arrival > origin))[0]:
        if episodes and arrival[i] - episodes[-1][2] <= SLIP_WINDOW_S:
            episodes[-1][1] = max(episodes[-1][1], float(behind[i]))
            episodes[-1][2] = float(arrival[i])
        else:
            episodes.append([float(arrival[i]), float(behind[i]), float(arrival[i])])
    return [(t, b) for t, b, _ in episodes]


def analyse_client(client, writing, faults, origin, baseline_s, window_s):
    rec = read_wav(client["wav"])
    timeline = read_timeline(client["timeline"])
    result = ClientResult(client["name"], client["line"], client["rc"],
                          len(rec.frames) / rec.rate if rec.rate else 0.0, client["seconds"])
    frames = rec.frames
    result.mismatched_channels = int(np.count_nonzero(frames[:, 0] != frames[:, 1]))
    view = buffers_of(timeline, frames)
    data_idx = np.nonzero(~view.silent)[0]
    if len(data_idx) == 0:
        result.problems.append("no audio at all")
        return result
    result.first_data = float(view.arrival[data_idx[0]])
    located = {}
    for i in data_idx:
        a = float(view.arrival[i])
        first = writing.locate(frames[view.first[i], 0], a)
        last = writing.locate(frames[view.first[i] + view.count[i] - 1, 0], a)
        if first is None or last is None:
            result.unlocated_buffers += 1
            continue
        located[int(i)] = last
        result.delay_t.append(a)
        result.delay_ms.append((a - writing.written_at(*last)) * 1000.0)

    # Fault windows: from the fault's beginning until audio is back in this client.
    windows = []
    for f in faults:
        back = None
        for i in np.nonzero(view.arrival >= f["resume"])[0]:
            if view.silent[i] or int(i) not in located:
                continue
            if f["new_instance"] is not None and located[int(i)][0] != f["new_instance"]:
                continue
            back = float(view.arrival[i])
            break
        entry = {"fault": f["id"], "back": back}
        if back is None:
            result.problems.append(f"fault {f['id']} ({f['kind']}): audio never came back")
            entry.update(latency=None, allowed=None)
            windows.append((f["begin"], math.inf))
        else:
            latency = back - f["resume"]
            expected = f["resume"]
            if latency > BACK_WITHIN_S and f["stall"] >= STALL_LET_GO_S - 0.1:
                expected = max(expected, f["begin"] + STALL_LET_GO_S + STALL_HOLD_OFF_S)
            entry.update(latency=latency, beyond_hold_off=back - expected)
            if back - expected > BACK_WITHIN_S:
                result.problems.append(f"fault {f['id']} ({f['kind']}): audio back "
                                       f"{back - expected:.3f} s late")
            windows.append((f["begin"], back + SETTLE_S))
        result.backs.append(entry)
    # Before the run's origin every client is still starting: its first cycles are not checked.
    windows.append((-math.inf, origin))

    data_frame = np.repeat(~view.silent, view.count)
    data_frame = np.concatenate((data_frame, np.zeros(len(frames) - len(data_frame), bool)))
    frame_buffer = np.repeat(np.arange(len(view.count)), view.count)
    for j in bad_steps(frames[:, 0], data_frame):
        a = float(view.arrival[frame_buffer[j + 1]])
        if window_of(a, windows):
            result.inside_discontinuities += 1
        else:
            result.discontinuities.append(a)
    silent_after_start = [int(i) for i in np.nonzero(view.silent)[0] if i > data_idx[0]]
    for lo, hi in group_runs(view.arrival, silent_after_start):
        if window_of(lo, windows) and window_of(hi, windows):
            result.inside_gaps += 1
        else:
            result.gaps.append((lo, hi))

    intervals = np.diff(view.arrival)
    after_origin = view.arrival[1:] > origin
    if len(intervals):
        result.longest_interval_s = float(np.max(intervals[after_origin], initial=0.0))
    behind = slip_behind(view.arrival, view.count, rec.rate)
    result.slips = slip_episodes(view.arrival, behind, origin)
    result.behind_at = view.arrival[behind >= SLIP_S]

    result.figures = timeline.stats
    result.handle_growth = growth(timeline.stats, 1, baseline_s, window_s)
    result.private_growth = growth(timeline.stats, 2, baseline_s, window_s)

    if result.rc != 0:
        result.problems.append(f"exit code {result.rc}")
    if abs(result.wav_seconds - result.asked_seconds) > WAV_LENGTH_TOLERANCE_S:
        result.problems.append(f"WAV holds {result.wav_seconds:.2f} s of {result.asked_seconds} s")
    if result.mismatched_channels:
        result.problems.append(f"{result.mismatched_channels} frames with unlike channels")
    if result.unlocated_buffers:
        result.problems.append(f"{result.unlocated_buffers} buffers hold values the host did "
                               f"not write lately")
    if result.handle_growth > 0:
        result.problems.append(f"handle count grew by {result.handle_growth}")
    if result.private_growth > PRIVATE_GROWTH_LIMIT:
        result.problems.append(f"private bytes grew by {result.private_growth}")
    return result


# ----------------------------------------------------------------------------- the run

def first_event(events, name, after, values=None):
    for e in events:
        if e.name == name and e.time >= after - 0.001 and all(
                e.values.get(k) == v for k, v in (values or {}).items()):
            return e
    return None


def fault_times(fault, events_of):
    """begin, resume and stall of a fault from the driver's actions and the host's events."""
    kind = fault["kind"]
    ev = events_of(fault["instance"])
    if kind in ("kill-restart", "kill-wait"):
        begin = fault["killed"]
        new = events_of(fault["new_instance"]) if fault["new_instance"] is not None else []
        published = next((e for e in new if e.name == "published"), None)
        resume = float(published.values["start"]) if published else math.inf
        return begin, resume, resume - begin
    names = {"freeze": ("freeze", "resume"), "unready": ("unready", "ready"),
             "version": ("version-begin", "version")}[kind]
    b = first_event(ev, names[0], fault["sent"][0])
    if kind == "version":
        r = first_event(ev, "version", fault["sent"][1], {"value": "230"})
    else:
        r = first_event(ev, names[1], fault["sent"][1])
    begin = b.time if b else fault["sent"][0]
    resume = r.time if r else math.inf
    return begin, resume, (resume - begin) if kind == "freeze" else 0.0


def header_checks(run, events_of):
    """Each report the driver asked for: readers and client name as expected."""
    checks = []
    for host in run["hosts"]:
        for e in events_of(host["index"]):
            if e.name != "report":
                continue
            final = e.time >= run["clients_ended"]
            want_readers = 0 if final else run["clients_per_line"]
            want_client = "" if final else "obcapture.exe"
            ok = (int(e.values.get("readers", -1)) == want_readers
                  and e.values.get("client") == want_client)
            checks.append({"line": host["line"], "time": e.time, "final": final, "ok": ok,
                           "readers": int(e.values.get("readers", -1)),
                           "client": e.values.get("client")})
    return checks


def analyse(run):
    events = {h["index"]: read_events(h["events"]) for h in run["hosts"]}

    def events_of(index):
        return events.get(index, [])

    faults = []
    for f in run["faults"]:
        begin, resume, stall = fault_times(f, events_of)
        faults.append(dict(f, begin=begin, resume=resume, stall=stall))
    writing = {}
    for line in {h["line"] for h in run["hosts"]}:
        instances = []
        for h in run["hosts"]:
            if h["line"] == line:
                inst = instance_segments(h["index"], events_of(h["index"]), h.get("killed"))
                if inst is not None:
                    instances.append(inst)
        writing[line] = LineWriting(instances)
    seconds = run["seconds"]
    baseline_s = min(60.0, seconds / 3)
    window_s = min(30.0, seconds / 6)
    clients = [analyse_client(c, writing[c["line"]],
                              [f for f in faults if f["line"] == c["line"]], run["origin"],
                              baseline_s, window_s)
               for c in run["clients"]]
    late = {}
    for h in run["hosts"]:
        late.setdefault(h["line"], []).extend(
            (e.time, float(e.values.get("gap_ms", 0)) / 1000) for e in events_of(h["index"])
            if e.name == "late")
    judge_glitches(clients, late)
    headers = header_checks(run, events_of)
    return faults, clients, headers


def judge_glitches(clients, host_late):
    """Silences and discontinuities outside faults fail the soak unless clients of another line
    had fallen behind at the same time, or (silences) the line's host wrote late."""
    before, after = HOST_LATE_MARGIN_S
    for c in clients:
        others = [o.behind_at for o in clients if o.line != c.line]
        def machine(t):
            return any(np.any(np.abs(b - t) <= MACHINE_SLIP_S) for b in others)
        def host_was_late(t):
            return any(when - gap - before <= t <= when + after
                       for when, gap in host_late.get(c.line, []))
        gaps = [g for g in c.gaps if not machine(g[0])]
        disc = [t for t in c.discontinuities if not machine(t)]
        c.machine_glitches = len(c.gaps) - len(gaps) + len(c.discontinuities) - len(disc)
        c.host_late_gaps = sum(1 for g in gaps if host_was_late(g[0]))
        gaps = [g for g in gaps if not host_was_late(g[0])]
        c.failing_gaps, c.failing_discontinuities = gaps, disc
        if gaps:
            c.problems.append(f"{len(gaps)} silences outside faults")
        if disc:
            c.problems.append(f"{len(disc)} discontinuities outside faults")


def summarise(run, faults, clients, headers):
    kinds = {}
    for f in faults:
        kinds[f["kind"]] = kinds.get(f["kind"], 0) + 1
    backs = [b for c in clients for b in c.backs if b.get("latency") is not None]
    latency_max = max((b["beyond_hold_off"] for b in backs), default=0.0) + 0.0
    latency_raw = max((b["latency"] for b in backs), default=0.0)
    gaps = sum(len(c.gaps) for c in clients)
    disc = sum(len(c.discontinuities) for c in clients)
    foreign = sum(c.mismatched_channels + c.unlocated_buffers for c in clients)
    machine = sum(c.machine_glitches for c in clients)
    host_late = sum(c.host_late_gaps for c in clients)
    slips = sum(len(c.slips) for c in clients)
    worst_slip = max((b for c in clients for _, b in c.slips), default=0.0)
    longest = max((c.longest_interval_s for c in clients), default=0.0)
    handles = max((c.handle_growth for c in clients), default=0)
    private = max((c.private_growth for c in clients), default=0)
    headers_ok = sum(1 for h in headers if h["ok"])
    problems = [f"{c.name}: {p}" for c in clients for p in c.problems]
    problems += [f"line {h['line']}: header at {h['time']:.3f}: readers {h['readers']}, client "
                 f"\"{h['client']}\"" for h in headers if not h["ok"]]
    delays = [d for c in clients for d in c.delay_ms]
    passed = not problems
    kind_text = ", ".join(f"{k} {n}" for k, n in kinds.items())
    line = (f"soak {'PASS' if passed else 'FAIL'}: {run['seconds'] / 60:g} min, "
            f"{run['lines']} lines x {run['clients_per_line']} clients, seed {run['seed']}, "
            f"{'load on every core' if run['load'] else 'idle'}: faults {len(faults)} "
            f"({kind_text}); resume latency max {latency_max * 1000:.0f} ms after the host "
            f"writes again ({latency_raw:.2f} s with the 5-s freeze hold-off); outside faults: "
            f"gaps {gaps}, discontinuities {disc}, of them {machine} while the machine held "
            f"clients of several lines up (clients {SLIP_S * 1000:.0f} ms or more behind within "
            f"{SLIP_WINDOW_S:g} s: {slips} times, at most {worst_slip * 1000:.0f} ms; longest "
            f"wait for a buffer {longest * 1000:.0f} ms) and {host_late} silences while the "
            f"host wrote late; foreign frames {foreign}; header checks "
            f"{headers_ok}/{len(headers)}; growth after the first minute: handles {handles:+d}, "
            f"private bytes {private / 1024:+.0f} KiB")
    report = {
        "passed": passed,
        "summary": line,
        "problems": problems,
        "faults_by_kind": kinds,
        "resume_latency_max_s": latency_max,
        "resume_latency_raw_max_s": latency_raw,
        "gaps_outside_faults": gaps,
        "discontinuities_outside_faults": disc,
        "glitches_while_machine_held_clients_up": machine,
        "silences_while_host_wrote_late": host_late,
        "client_slips": slips,
        "client_slip_max_s": worst_slip,
        "longest_buffer_interval_s": longest,
        "foreign_frames": foreign,
        "header_checks": {"ok": headers_ok, "total": len(headers)},
        "handle_growth_max": handles,
        "private_bytes_growth_max": private,
        "delay_ms": ({"median": statistics.median(delays),
                      "p99": float(np.percentile(delays, 99)), "max": max(delays)}
                     if delays else None),
        "faults": [{k: (None if isinstance(v, float) and math.isinf(v) else v)
                    for k, v in f.items()} for f in faults],
        "clients": [{"name": c.name, "line": c.line, "rc": c.rc, "wav_seconds": c.wav_seconds,
                     "mismatched_channels": c.mismatched_channels,
                     "unlocated_buffers": c.unlocated_buffers, "gaps": c.gaps,
                     "discontinuities": c.discontinuities, "inside_gaps": c.inside_gaps,
                     "inside_discontinuities": c.inside_discontinuities, "backs": c.backs,
                     "slips": c.slips, "longest_interval_s": c.longest_interval_s,
                     "machine_glitches": c.machine_glitches,
                     "host_late_gaps": c.host_late_gaps,
                     "handle_growth": c.handle_growth, "private_growth": c.private_growth,
                     "delay_ms_median": statistics.median(c.delay_ms) if c.delay_ms else None,
                     "problems": c.problems} for c in clients],
        "headers": headers,
    }
    return line, report
