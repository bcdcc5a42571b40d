"""Checks a recording of a host's ramp (obhost --signal ramp: frame n holds n mod 65536 on every
channel, 16-bit stereo): silence until the link, then no gap and no discontinuity.

  ramp_check.py FILE.wav

After the link every frame is the host's next frame (a step of +1) or, where the line absorbs a
change of its delay by copying at 99 to 102 percent, an interpolation between neighbours (a step
of 0 or 2; any value across the wrap from 32767 to -32768). How many frames came one for one is
printed, not judged: at drift 0 that is all of them on a quiet machine, while a busy one makes the
line correct more. Exit 0 when clean.
"""
import sys
import wave

import numpy as np


def check(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2 or w.getnchannels() != 2:
            return f"{path}: not 16-bit stereo"
        rate = w.getframerate()
        frames = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").reshape(-1, 2)
    if frames.size == 0:
        return f"{path}: empty"
    if not np.array_equal(frames[:, 0], frames[:, 1]):
        return f"{path}: the channels differ"
    ramp = frames[:, 0].astype(np.int64)
    linked = np.flatnonzero(ramp)
    if linked.size == 0:
        return f"{path}: silence only"
    start = int(linked[0])
    audio = ramp[start:]
    steps = np.diff(audio) % 65536
    near_wrap = (audio[:-1] >= 32764) | (audio[1:] <= -32765)
    bad = np.flatnonzero((steps > 2) & ~near_wrap)
    if bad.size:
        at = start + int(bad[0]) + 1
        return f"{path}: discontinuity at frame {at} ({audio[bad[0]]} -> {audio[bad[0] + 1]})"
    if audio.size < rate:
        return f"{path}: linked at frame {start}, less than a second of audio"
    share = np.count_nonzero(steps == 1) / steps.size
    print(f"{path}: linked at frame {start}, {100 * share:.2f} % of the steps +1")
    return None


def main():
    problem = check(sys.argv[1])
    print(problem or f"{sys.argv[1]}: clean")
    return 1 if problem else 0


if __name__ == "__main__":
    sys.exit(main())
