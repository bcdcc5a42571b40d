"""What the soak's processes leave behind, read back: the clients' WAV files and timelines and the
hosts' event files (tools/obhost --events, tools/obcapture --timeline). Every time is the
performance counter's reading in seconds, the same clock in every Wine process of the machine
(and CLOCK_MONOTONIC_RAW on the Linux side)."""
import wave
from dataclasses import dataclass, field

import numpy as np


@dataclass
class Recording:
    rate: int
    frames: np.ndarray  # int16, shape (n, 2)


def read_wav(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2 or w.getnchannels() != 2:
            raise ValueError(f"{path}: not 16-bit stereo")
        data = w.readframes(w.getnframes())
        rate = w.getframerate()
    return Recording(rate, np.frombuffer(data, dtype="<i2").reshape(-1, 2))


@dataclass
class Timeline:
    arrival: np.ndarray  # per buffer written into the WAV file
    sample: np.ndarray
    nbytes: np.ndarray
    stats: list = field(default_factory=list)  # (time, handles, private bytes)


def read_timeline(path):
    arrival, sample, nbytes, stats = [], [], [], []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if not parts or parts[0].startswith("#"):
                continue
            if parts[0] == "b" and len(parts) == 4:
                arrival.append(float(parts[1]))
                sample.append(float(parts[2]))
                nbytes.append(int(parts[3]))
            elif parts[0] == "s" and len(parts) == 4:
                stats.append((float(parts[1]), int(parts[2]), int(parts[3])))
    return Timeline(np.array(arrival), np.array(sample), np.array(nbytes, dtype=np.int64), stats)


@dataclass
class Event:
    time: float
    name: str
    values: dict


def parse_event(line):
    """'2173.7341118 report readers=2 client="obcapture.exe"' -> Event."""
    head, _, rest = line.strip().partition(" ")
    name, _, rest = rest.partition(" ")
    values = {}
    while rest:
        rest = rest.lstrip()
        key, eq, rest = rest.partition("=")
        if not eq:
            break
        if rest.startswith('"'):
            value, _, rest = rest[1:].partition('"')
        else:
            value, _, rest = rest.partition(" ")
        values[key] = value
    return Event(float(head), name, values)


def read_events(path):
    try:
        with open(path) as f:
            return [parse_event(line) for line in f if line.strip()]
    except FileNotFoundError:
        return []
