"""The soak's fault schedule: which host misbehaves how and when, drawn from a seed so that a run
can be repeated, and printed before the run starts.

Every line gets faults of five kinds in turn, each round of five in a shuffled order, with 8 to
14 s of normal running after the line is expected to be back:

  kill-restart  the host is killed hard and started again at once
  kill-wait     the host is killed hard and started again after 5 to 8 s
  freeze        the write position stands still for 0.5 to 12 s, the ready flag stays set
  unready       the ready flag is 0 for 0.5 to 5 s, the host goes on writing
  version       the host announces format version 229 or 231 for 0.5 to 5 s, then 230 again

Lines start their rounds at different places of the same shuffled order, so that a short run
of two lines still sees every kind once.
"""
import random
from dataclasses import asdict, dataclass

KINDS = ("kill-restart", "kill-wait", "freeze", "unready", "version")

NORMAL_RUNNING_S = (8.0, 14.0)
DURATION_S = {
    "kill-restart": (0.0, 0.0),
    "kill-wait": (5.0, 8.0),
    "freeze": (0.5, 12.0),
    "unready": (0.5, 5.0),
    "version": (0.5, 5.0),
}

# A reader lets go of a host whose write position has stood still for 5 s and then makes no
# attempt for another 5 s: after such a stall the line is back 10 s after it began at the
# earliest.
FREEZE_LET_GO_S = 5.0
FREEZE_HOLD_OFF_S = 5.0
# A killed host's replacement takes about a second to start under Wine; readers link again
# within 0.2 s of a usable header (their retry period) plus one buffer.
RESTART_S = 1.5
RELINK_S = 0.5


@dataclass
class Fault:
    line: int          # 1 to 4
    kind: str
    start_s: float     # after the schedule's origin (all clients recording)
    duration_s: float  # how long the host misbehaves: 0 for kill-restart
    version: int = 0   # for "version"

    def stall_s(self):
        """How long the write position stands still, as far as the schedule knows."""
        if self.kind in ("kill-restart", "kill-wait"):
            return self.duration_s + (RESTART_S if self.kind == "kill-restart" else 0.0)
        return self.duration_s if self.kind == "freeze" else 0.0

    def expected_end_s(self):
        """When the line should be back at the latest, as the schedule plans it."""
        end = self.start_s + self.duration_s + RELINK_S
        if self.kind in ("kill-restart", "kill-wait"):
            end += RESTART_S
        if self.stall_s() >= FREEZE_LET_GO_S - 0.1:
            end = max(end, self.start_s + FREEZE_LET_GO_S + FREEZE_HOLD_OFF_S + RELINK_S)
        return end

    def to_dict(self):
        return asdict(self)


def kind_order(rng):
    order = list(KINDS)
    rng.shuffle(order)
    return order


def plan(seed, lines, seconds, tail_s=4.0):
    """The faults of a run of `seconds` on lines 1 to `lines`, sorted by start time. Each fault
    ends (as planned) at least tail_s before the run's end."""
    rng = random.Random(seed)
    faults = []
    shift = -(-len(KINDS) // lines)  # lines start their rounds this many kinds apart
    rounds = []
    for line in range(1, lines + 1):
        t = rng.uniform(*NORMAL_RUNNING_S)
        n = 0
        while True:
            r, k = divmod(n, len(KINDS))
            while len(rounds) <= r:
                rounds.append(kind_order(rng))
            kind = rounds[r][(k + (line - 1) * shift) % len(KINDS)]
            low, high = DURATION_S[kind]
            fault = Fault(line, kind, round(t, 3), round(rng.uniform(low, high), 3))
            if kind == "version":
                fault.version = rng.choice((229, 231))
            if fault.expected_end_s() + tail_s > seconds:
                break
            faults.append(fault)
            n += 1
            t = fault.expected_end_s() + rng.uniform(*NORMAL_RUNNING_S)
    faults.sort(key=lambda f: (f.start_s, f.line))
    return faults


def describe(faults):
    """The printed schedule, one fault a line."""
    rows = []
    for f in faults:
        extra = f" version {f.version}" if f.kind == "version" else ""
        rows.append(f"  {f.start_s:8.3f} s  line {f.line}  {f.kind:<12} {f.duration_s:6.3f} s"
                    f"{extra}")
    return "\n".join(rows)


def count_by_kind(faults):
    return {k: sum(1 for f in faults if f.kind == k) for k in KINDS}
