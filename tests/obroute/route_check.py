#!/usr/bin/env python3
"""The test signal of the route tests, and the check of what came back through a line.

  route_check.py make OUT.wav SECONDS
      48 kHz 16-bit stereo: the left channel counts frames (a ramp that wraps every 65536 frames),
      the right one carries noise fixed by the frame's count. Each frame thus says where in the
      signal it comes from, and whether it arrived unaltered.
  route_check.py scan REC.wav [--settle S] [--min-exact F] [--no-gap] [--one-gap MIN MAX]
                    [--buffer-frames N] [--max-muon M] [--timeline FILE]
                    [--events FILE --returned-at T]
      aligns every recorded frame with the signal by its count, confirmed by its noise value,
      and says what was heard after the settling time S (default 1 s after the first sound):
      silent runs, jumps of the count (audio lost or repeated), and of the recording's buffers
      (N frames, default 480: 10 ms) those that arrived bit-exact, those the line stretched to
      follow its source (it then interpolates), and those altered otherwise (a fault). F is the
      share of bit-exact buffers asked for; up to M single silent buffers are told, not failed.
      --timeline FILE (obcapture's) excuses, with a note, a jump or a short silence that follows
      a stall of the capture application; with --events FILE (obroute's) and --returned-at T
      (the performance counter's time when the source came back), the one gap's end is checked
      against the route's return. Exits 1 when a check fails, saying which.
"""
import array
import sys
import wave

PERIOD = 65536
# A gap between two buffers' arrivals longer than this is the capture application held up.
HELD_UP_S = 0.03
# How long after a source returns from a gap its burst may make the line resync.
RESETTLE_S = 0.5
RATE = 48000
# A silent run shorter than this (1 ms) is not a gap; the signal itself never gives (0, 0).
MIN_GAP_FRAMES = 48


def noise(k):
    v = ((k * 2654435761 + 40503) >> 7) & 0xFFFF
    v -= 32768
    return v if v != 0 else 1


NOISE = [noise(k) for k in range(PERIOD)]


def make(path, seconds):
    frames = int(seconds * RATE)
    a = array.array("h")
    for i in range(frames):
        k = i % PERIOD
        a.append(k - 32768)
        a.append(NOISE[k])
    if sys.byteorder != "little":
        a.byteswap()
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(a.tobytes())


def read(path):
    with wave.open(path, "rb") as w:
        if w.getnchannels() != 2 or w.getsampwidth() != 2:
            raise SystemExit("FAIL: %s is not 16-bit stereo" % path)
        rate = w.getframerate()
        a = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder != "little":
        a.byteswap()
    return rate, a


def scan(path, settle, min_exact, no_gap, one_gap, buffer_frames, max_muon, timeline, events,
         returned_at):
    rate, a = read(path)
    frames = len(a) // 2
    first = next((i for i in range(frames) if a[2 * i] != 0 or a[2 * i + 1] != 0), None)
    print("%s: %d frames (%.2f s) at %d Hz" % (path, frames, frames / rate, rate))
    if first is None:
        print("FAIL: nothing but silence was heard")
        return 1
    settled = first + int(settle * rate)
    silent_runs = []  # (start, length) after the first sound
    run_start = None
    jumps = []  # (frame, frames lost (+) or repeated (-)) between bit-exact frames
    last_exact = None  # (frame, count) of the last bit-exact frame since a gap
    # Per buffer of the recording after the settling time: bit-exact, stretched by the line to
    # follow its source (some count steps of 0 or 2 and interpolated values), or altered some
    # other way (a fault in the conversion).
    exact_buffers = stretched_buffers = corrupt_buffers = 0
    buffer_start = (settled + buffer_frames - 1) // buffer_frames * buffer_frames
    buf_exact = True
    buf_uneven = False
    buf_silent = False
    prev_k = None
    for i in range(first, frames):
        if i >= buffer_start and (i - buffer_start) % buffer_frames == 0 and i > buffer_start:
            if not buf_silent:
                if buf_exact:
                    exact_buffers += 1
                elif buf_uneven:
                    stretched_buffers += 1
                else:
                    corrupt_buffers += 1
            buf_exact, buf_uneven, buf_silent = True, False, False
        left, right = a[2 * i], a[2 * i + 1]
        if left == 0 and right == 0:
            if run_start is None:
                run_start = i
            buf_silent = True
            prev_k = None
            continue
        if run_start is not None:
            if i - run_start >= MIN_GAP_FRAMES:
                silent_runs.append((run_start, i - run_start))
                last_exact = None  # the source may start again anywhere after a gap
            run_start = None
        k = (left + 32768) % PERIOD
        if prev_k is not None and (k - prev_k) % PERIOD != 1:
            buf_uneven = True
        prev_k = k
        if right != NOISE[k]:
            buf_exact = False
            continue
        if last_exact is not None and i >= settled:
            then, then_k = last_exact
            moved = (k - then_k) % PERIOD
            if moved >= PERIOD // 2:
                moved -= PERIOD
            # Each stretched buffer moves the count by at most 2 % against the frames.
            slack = 2 + (i - then) // 50
            if abs(moved - (i - then)) > slack:
                jumps.append((i, moved - (i - then)))
        last_exact = (i, k)
    if run_start is not None and frames - run_start >= MIN_GAP_FRAMES:
        silent_runs.append((run_start, frames - run_start))
    counted = exact_buffers + stretched_buffers + corrupt_buffers
    share = exact_buffers / counted if counted else 0
    print("  sound from %.3f s; after %.3f s, of %d buffers of %d frames: %d bit-exact (%.4f), "
          "%d stretched by the line, %d altered otherwise" %
          (first / rate, settled / rate, counted, buffer_frames, exact_buffers, share,
           stretched_buffers, corrupt_buffers))
    for start, length in silent_runs:
        print("  silence at %.3f s for %.3f s" % (start / rate, length / rate))
    for frame, lost in jumps[:10]:
        print("  jump at %.3f s: %+d frames" % (frame / rate, lost))
    if len(jumps) > 10:
        print("  ... %d jumps in all" % len(jumps))

    arrivals = read_timeline(timeline) if timeline else []

    def held_up(frame):
        # The capture application's thread held up (a busy machine), just before this frame:
        # the line then skips ahead or sends silence, which is none of the route's doing.
        n = frame // buffer_frames
        for j in range(max(1, n - 10), min(n + 1, len(arrivals))):
            if arrivals[j] - arrivals[j - 1] > HELD_UP_S:
                return arrivals[j] - arrivals[j - 1]
        return 0

    # A source that comes back after a gap may deliver what it held back in a burst: the line
    # then passes its delay and resyncs once, a jump that is the line's rule, not a fault.
    returns = [start + length for start, length in silent_runs if length >= rate // 2]
    kept = []
    for frame, lost in jumps:
        back = next((r for r in returns if r <= frame <= r + RESETTLE_S * rate), None)
        if back is not None:
            print("  note: the jump at %.3f s comes %.0f ms after the source returned from a "
                  "gap (the line's resync)" % (frame / rate, (frame - back) * 1000 / rate))
        else:
            kept.append((frame, lost))
    jumps = kept

    failures = []
    late_runs = [r for r in silent_runs if r[0] >= settled]
    if arrivals:
        kept = []
        for frame, lost in jumps:
            gap = held_up(frame)
            if gap:
                print("  note: the jump at %.3f s follows a %.0f-ms stall of the capture "
                      "application" % (frame / rate, gap * 1000))
            else:
                kept.append((frame, lost))
        jumps = kept
        kept = []
        for run in late_runs:
            gap = held_up(run[0])
            if gap and run[1] <= 3 * buffer_frames:
                print("  note: the silence at %.3f s follows a %.0f-ms stall of the capture "
                      "application" % (run[0] / rate, gap * 1000))
            else:
                kept.append(run)
        late_runs = kept
    # A single silent buffer is the line finding less than a buffer in the ring: its source's
    # packet came late. Up to max_muon of them are told, not failed.
    muon = [r for r in late_runs if r[1] <= buffer_frames]
    if muon and len(muon) <= max_muon:
        print("  note: %d single silent buffers (a source packet came late)" % len(muon))
        late_runs = [r for r in late_runs if r[1] > buffer_frames]
    if counted == 0:
        failures.append("no sound after the settling time")
    elif share < min_exact:
        failures.append("%.4f of the buffers bit-exact, below %.4f" % (share, min_exact))
    if corrupt_buffers:
        failures.append("%d buffers altered without a stretch" % corrupt_buffers)
    if jumps:
        failures.append("%d jumps of the signal (audio lost or repeated)" % len(jumps))
    if no_gap and late_runs:
        failures.append("%d silent runs once linked" % len(late_runs))
    if one_gap is not None:
        low, high = one_gap
        if len(late_runs) != 1:
            failures.append("%d silent runs, one expected" % len(late_runs))
        else:
            start, length = late_runs[0]
            if not low <= length / rate <= high:
                failures.append("the silence lasted %.3f s, not %.2f to %.2f s" %
                                (length / rate, low, high))
            if frames - (start + length) < rate:
                failures.append("less than a second of sound after the silence")
            if arrivals and events:
                failures += check_return(arrivals, read_events(events), start, length,
                                         buffer_frames, returned_at)
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


def read_timeline(path):
    # obcapture --timeline: "b ARRIVAL_S SAMPLE_S BYTES", one line per buffer.
    with open(path) as f:
        return [float(line.split()[1]) for line in f if line.startswith("b ")]


def read_events(path):
    # obroute --events: "SECONDS EVENT [line=N]".
    with open(path) as f:
        return [(float(p[0]), p[1]) for p in (line.split() for line in f) if len(p) >= 2]


def check_return(arrivals, events, start, length, buffer_frames, returned_at):
    # The silence's ends in the performance counter's time (CLOCK_MONOTONIC_RAW under Wine,
    # which the test's own clock reads too), against the route's events and the sink's return.
    failures = []
    end = start + length
    silence_end = arrivals[min(end // buffer_frames, len(arrivals) - 1)]
    back = [t for t, e in events if e == "back"]
    ready = [t for t, e in events if e == "ready"]
    if not back or not ready:
        return ["the route never said it was back (events: %s)" % events]
    print("  the sink returned at %.3f; the route reopened it %.3f s later and had its first "
          "packet %.3f s later; the sound was back in the recording %.3f s after that packet" %
          (returned_at, back[0] - returned_at, ready[0] - returned_at, silence_end - ready[0]))
    if returned_at > 0 and back[0] - returned_at > 1.0:
        failures.append("the route reopened the endpoint %.3f s after its return" %
                        (back[0] - returned_at))
    if silence_end - ready[0] > 1.0:
        failures.append("the sound came back %.3f s after the route published again" %
                        (silence_end - ready[0]))
    return failures


def main(argv):
    if len(argv) == 4 and argv[1] == "make":
        make(argv[2], float(argv[3]))
        return 0
    if len(argv) >= 3 and argv[1] == "scan":
        settle, min_exact, no_gap, one_gap, buffer_frames, max_muon = 1.0, 0.0, False, None, 480, 0
        timeline, events, returned_at = None, None, 0.0
        rest = argv[3:]
        while rest:
            opt = rest.pop(0)
            if opt == "--settle":
                settle = float(rest.pop(0))
            elif opt == "--min-exact":
                min_exact = float(rest.pop(0))
            elif opt == "--buffer-frames":
                buffer_frames = int(rest.pop(0))
            elif opt == "--timeline":
                timeline = rest.pop(0)
            elif opt == "--events":
                events = rest.pop(0)
            elif opt == "--returned-at":
                returned_at = float(rest.pop(0))
            elif opt == "--max-muon":
                max_muon = int(rest.pop(0))
            elif opt == "--no-gap":
                no_gap = True
            elif opt == "--one-gap":
                one_gap = (float(rest.pop(0)), float(rest.pop(0)))
            else:
                raise SystemExit("unknown option " + opt)
        return scan(argv[2], settle, min_exact, no_gap, one_gap, buffer_frames, max_muon,
                    timeline, events, returned_at)
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
