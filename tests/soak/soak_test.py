"""Tests of the soak's schedule and checks (soak_schedule.py, soak_analysis.py) on made-up
recordings: a ramp read as the fill cycle reads it (copies and 99 to 102 % stretches), with the
faults a host can have."""
import math
import os
import sys
import tempfile
import unittest
import wave

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import soak_analysis as A  # noqa: E402
import soak_recording as R  # noqa: E402
import soak_schedule as S  # noqa: E402


def ramp(first, count):
    return [((n + 32768) % 65536) - 32768 for n in range(first, first + count)]


def stretched(source, dst_frames):
    """What the fill cycle's stretch copy makes of source frames: linear interpolation in 12-bit
    fixed point, truncated toward zero, the last source frame copied."""
    if len(source) == dst_frames:
        return list(source)
    count = dst_frames - 1
    step = int((len(source) * 4096 - 4096) / count)
    out, pos = [], 0
    for _ in range(count):
        k, f = pos >> 12, pos & 4095
        value = f * source[k + 1] + (4096 - f) * source[k]
        out.append(int(value / 4096))
        pos += step
    return out + [source[-1]]


def read_as_the_cycle_does(first, buffers, dst_frames, percents):
    """Frames of consecutive buffers read from the ramp at the given speeds."""
    out, n = [], first
    for i in range(buffers):
        src_frames = dst_frames + int((percents[i % len(percents)] - 100) * dst_frames / 100.0)
        out += stretched(ramp(n, src_frames), dst_frames)
        n += src_frames
    return out


class Schedule(unittest.TestCase):
    def test_a_seed_gives_the_same_schedule(self):
        self.assertEqual(S.plan(7, 4, 600), S.plan(7, 4, 600))
        self.assertNotEqual(S.plan(7, 4, 600), S.plan(8, 4, 600))

    def test_every_line_gets_every_kind_with_normal_running_between(self):
        faults = S.plan(11, 4, 600)
        for line in range(1, 5):
            mine = [f for f in faults if f.line == line]
            self.assertEqual({f.kind for f in mine}, set(S.KINDS), line)
            self.assertGreaterEqual(mine[0].start_s, 8.0)
            for before, after in zip(mine, mine[1:]):
                running = after.start_s - before.expected_end_s()
                self.assertGreaterEqual(running, 8.0 - 1e-6)
                self.assertLessEqual(running, 14.0 + 1e-6)
            self.assertLessEqual(mine[-1].expected_end_s() + 4.0, 600)
        for f in faults:
            low, high = S.DURATION_S[f.kind]
            self.assertTrue(low <= f.duration_s <= high, f)
            if f.kind == "version":
                self.assertIn(f.version, (229, 231))

    def test_the_short_soak_of_two_lines_sees_every_kind(self):
        # make test's one-minute run uses seed 3.
        self.assertEqual({f.kind for f in S.plan(3, 2, 60)}, set(S.KINDS))

    def test_a_long_stall_is_planned_with_the_readers_hold_off(self):
        f = S.Fault(1, "freeze", 10.0, 6.0)
        self.assertAlmostEqual(f.expected_end_s(), 10.0 + 5.0 + 5.0 + S.RELINK_S)
        self.assertAlmostEqual(S.Fault(1, "freeze", 10.0, 2.0).expected_end_s(), 12.5)


class Steps(unittest.TestCase):
    def check(self, values):
        v = np.array(values, dtype=np.int16)
        return list(A.bad_steps(v, np.ones(len(v), dtype=bool)))

    def test_copies_and_stretches_are_no_discontinuity(self):
        for first in (0, 32767 - 700, 65536 - 300, 65536 - 1000):
            for dst, percents in ((480, (100,)), (480, (99, 101, 102, 99)), (441, (102, 99))):
                frames = read_as_the_cycle_does(first, 8, dst, percents)
                self.assertEqual(self.check(frames), [], (first, dst, percents))

    def test_jumps_repeats_and_silence_inside_data_are_found(self):
        frames = ramp(1000, 100) + ramp(1400, 100)  # a resync forward
        self.assertEqual(self.check(frames), [99])
        frames = ramp(1000, 100) + ramp(1050, 100)  # a piece played twice
        self.assertEqual(self.check(frames), [99])
        frames = ramp(1000, 50) + [0] * 10 + ramp(1060, 50)
        self.assertEqual(self.check(frames), [49, 59])

    def test_only_data_next_to_data_is_checked(self):
        v = np.array(ramp(0, 10) + [0] * 10 + ramp(500, 10), dtype=np.int16)
        data = np.array([True] * 10 + [False] * 10 + [True] * 10)
        self.assertEqual(list(A.bad_steps(v, data)), [])


class Judge(unittest.TestCase):
    def client(self, line, gaps=(), disc=(), behind=()):
        c = A.ClientResult(f"line{line}", line, 0, 60.0, 60.0)
        c.gaps, c.discontinuities = list(gaps), list(disc)
        c.behind_at = np.array(behind, dtype=float)
        return c

    def test_glitches_fail_unless_another_lines_clients_fell_behind_too(self):
        alone = self.client(1, gaps=[(50.0, 50.0)], disc=[70.0], behind=[49.9, 69.95])
        same_line = self.client(1, behind=[50.0])
        other_line = self.client(2, behind=[70.5])
        A.judge_glitches([alone, same_line, other_line], {})
        self.assertEqual(alone.machine_glitches, 1)  # at 70 s, when line 2 was behind too
        self.assertEqual(alone.problems, ["1 silences outside faults"])


class Slips(unittest.TestCase):
    def test_falling_behind_is_measured_against_the_buffer_count(self):
        arrival = np.array([0.0, 0.01, 0.02, 0.09, 0.10, 0.105, 0.11, 4.0, 4.01])
        count = np.full(len(arrival), 480)
        behind = A.slip_behind(arrival, count, 48000)
        self.assertAlmostEqual(behind[3], 0.06)  # 60 ms late against the two seconds before
        self.assertAlmostEqual(behind[6], 0.05)  # partly made up by buffers in quick succession
        self.assertAlmostEqual(behind[7], 0.0)   # what happened over 2 s ago does not count
        self.assertEqual([round(b, 3) for _, b in A.slip_episodes(arrival, behind, 0.0)], [0.06])


class Locate(unittest.TestCase):
    def setUp(self):
        # One instance from t = 100 s at 48000 frames/s, frozen at frame 96000 (t = 102) and
        # resumed at t = 104 with frame 192000; killed at t = 110; the next from t = 110.5.
        first = [R.Event(100.0, "published", {"start": "100.0", "fps": "48000"}),
                 R.Event(102.0, "freeze", {"frame": "96000"}),
                 R.Event(104.0, "resume", {"frame": "192000"})]
        second = [R.Event(110.5, "published", {"start": "110.5", "fps": "48000"})]
        self.writing = A.LineWriting([A.instance_segments(0, first, 110.0),
                                      A.instance_segments(1, second, None)])

    def value(self, frame):
        return ramp(frame, 1)[0]

    def test_recent_frames_are_found_with_their_instance(self):
        self.assertEqual(self.writing.locate(self.value(48000 - 960), 101.0), (0, 48000 - 960))
        self.assertEqual(self.writing.locate(self.value(95990), 103.0), (0, 95990))
        self.assertEqual(self.writing.locate(self.value(192500), 104.02), (0, 192500))
        # The old ring's last frames after the next host started, and the next host's frames.
        self.assertEqual(self.writing.locate(self.value(479990), 110.51), (0, 479990))
        self.assertEqual(self.writing.locate(self.value(100), 110.51), (1, 100))

    def test_frames_never_written_stale_or_not_yet_written_are_not(self):
        self.assertIsNone(self.writing.locate(self.value(150000), 104.1))  # left out by the freeze
        self.assertIsNone(self.writing.locate(self.value(48000 - 24000), 101.0))  # 0.5 s old
        self.assertIsNone(self.writing.locate(self.value(48000 + 480), 101.0))  # 10 ms ahead
        self.assertIsNone(self.writing.locate(self.value(100), 110.4))  # before its host ran


class Client(unittest.TestCase):
    """A recording of 4 s through one fault: the host clears its ready flag from 102.0 to 103.0,
    and the client hears silence from 102.01 until 103.1."""

    RATE = 48000
    START = 100.0

    def record(self, spoil=None):
        frames, lines, n = [], [], None
        for i in range(400):
            arrival = self.START + 0.03 + i * 0.01
            if 102.01 <= arrival < 103.1:
                values, n = [0] * 480, None
            else:
                if n is None:  # linked again: 15 ms behind the host
                    n = round((arrival - 0.015 - self.START) * self.RATE)
                values = ramp(n, 480)
                n += 480
            if spoil:
                values = spoil(arrival, values)
            frames += values
            lines.append(f"b {arrival:.7f} {i * 0.01:.7f} 1920\n")
        folder = tempfile.mkdtemp()
        wav, timeline = os.path.join(folder, "c.wav"), os.path.join(folder, "c.timeline")
        with wave.open(wav, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(self.RATE)
            w.writeframes(np.repeat(np.array(frames, dtype="<i2"), 2).tobytes())
        with open(timeline, "w") as f:
            f.write("# head\n" + "".join(lines))
            for k in range(5):
                f.write(f"s {self.START + k:.7f} 73 {14000000 + (4096 if k == 3 else 0)}\n")
        client = {"name": "c", "line": 1, "rc": 0, "wav": wav, "timeline": timeline,
                  "seconds": 4.0}
        writing = A.LineWriting([A.instance_segments(
            0, [R.Event(self.START, "published", {"start": str(self.START), "fps": "48000"})],
            None)])
        fault = {"id": 0, "kind": "unready", "begin": 102.0, "resume": 103.0,
                 "new_instance": None, "stall": 0.0}
        result = A.analyse_client(client, writing, [fault], self.START + 0.5, 1.0, 1.0)
        A.judge_glitches([result], {1: self.host_late})
        return result

    host_late = []

    def test_silence_inside_the_fault_and_audio_back_in_time_pass(self):
        r = self.record()
        self.assertEqual(r.problems, [])
        self.assertEqual(r.inside_gaps, 1)
        self.assertAlmostEqual(r.backs[0]["latency"], 0.1, places=3)
        self.assertEqual((r.handle_growth, r.private_growth), (0, 4096))
        self.assertTrue(all(0 < d < 50 for d in r.delay_ms))

    def test_silence_and_foreign_values_outside_faults_are_found(self):
        def spoil(arrival, values):
            if 101.0 <= arrival < 101.02:
                return [0] * 480
            if 103.7 <= arrival < 103.71:
                return [v ^ 0x4000 for v in values]
            return values
        r = self.record(spoil)
        self.assertEqual(len(r.gaps), 1)
        self.assertEqual(r.unlocated_buffers, 1)
        self.assertEqual(len(r.discontinuities), 2)  # into and out of the foreign buffer
        self.assertEqual(len(r.problems), 3)

    def test_a_silence_while_the_host_wrote_late_is_the_hosts(self):
        def spoil(arrival, values):
            return [0] * 480 if 101.0 <= arrival < 101.01 else values
        self.host_late = [(101.012, 0.015)]  # the host's loop paused from 100.997 to 101.012
        r = self.record(spoil)
        self.assertEqual((len(r.gaps), r.host_late_gaps, r.problems), (1, 1, []))
        self.host_late = [(101.5, 0.015)]
        self.assertEqual(self.record(spoil).problems, ["1 silences outside faults"])


if __name__ == "__main__":
    unittest.main()
