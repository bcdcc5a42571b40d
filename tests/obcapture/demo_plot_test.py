"""Tests of the demo's log parser and summary (tools/demo/plot.py), on log lines written with
the module's own formats."""
import importlib.util
import os
import struct
import sys
import tempfile
import unittest
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
plot_source = importlib.util.spec_from_file_location(
    "plot", os.path.join(HERE, "..", "..", "tools", "demo", "plot.py"))
plot = importlib.util.module_from_spec(plot_source)
plot_source.loader.exec_module(plot)

HEADER = [
    "APP Name : Obrisk Audio Capture Ver4.11",
    "Date     : (20261218-120000)",
    "Clock    : Stream Time",
    "Sample         : 48000",
    "Ch             : 2",
    "Bit            : 16",
    "AvgTimePerFrame: 100000",
    "allocator_size : 1920",
    "delay_ms       : 100",
]


def cycle(t, w, r, delay_ms, percent=100, src=1920, muon=0, late=0.0, sep="."):
    line = ("%3.0f(%4.1f : %4.1f):w=%6d, r=%6d, delay=%5d(%3dms), percent=%3d, dst_size=%4d,"
            " src_size=%4d, muon=%d" % (t, 10.0, late, w, r, delay_ms * 192, delay_ms, percent,
                                        1920, src, muon))
    return line.replace(".", sep) if sep != "." else line


def unlinked(t):
    return cycle(t, 0, 0, 0, src=0)


class ParseLog(unittest.TestCase):
    def test_reads_every_field_of_a_cycle_line(self):
        runs = plot.parse_log(HEADER + [cycle(1234, 5760, 0, 30, percent=101, src=1936,
                                              late=0.4)])
        self.assertEqual(len(runs), 1)
        header, cycles = runs[0]
        self.assertEqual(header["delay_ms"], "100")
        self.assertEqual(header["Clock"], "Stream Time")
        c = cycles[0]
        self.assertEqual((c.time_ms, c.interval_ms, c.late_ms), (1234.0, 10.0, 0.4))
        self.assertEqual((c.w, c.r, c.delay, c.delay_ms), (5760, 0, 5760, 30))
        self.assertEqual((c.percent, c.dst_size, c.src_size, c.muon), (101, 1920, 1936, 0))

    def test_comma_separator_wait_lines_and_crlf(self):
        lines = [l + "\r\n" for l in HEADER + ["12 ,state=1", cycle(20, 0, 0, 0, src=0,
                                                                    late=1.5, sep=",")]]
        (header, cycles), = plot.parse_log(lines)
        self.assertEqual(len(cycles), 1)
        self.assertEqual(cycles[0].late_ms, 1.5)

    def test_two_runs_in_one_file_are_kept_apart(self):
        lines = HEADER + [unlinked(10)] + HEADER + [unlinked(10), unlinked(20)]
        runs = plot.parse_log(lines)
        self.assertEqual([len(c) for _, c in runs], [1, 2])


class Summarize(unittest.TestCase):
    def test_link_muon_resync_and_delay_figures(self):
        lines = HEADER + [unlinked(10 * (i + 1)) for i in range(3)]
        delays = [30] * 96 + [40, 40, 150, 60]  # one resync (150 ms > 100 ms)
        for i, d in enumerate(delays):
            lines.append(cycle(40 + 10 * i, 1000, 0, d))
        lines.append(cycle(2000, 1000, 0, 0, src=0, muon=1))
        (header, cycles), = plot.parse_log(lines)
        s = plot.summarize(header, cycles)
        self.assertTrue(s["linked"])
        self.assertEqual(s["link_cycle"], 3)
        self.assertEqual(s["link_ms"], 30.0)
        self.assertEqual(s["muon_after_link"], 1)
        self.assertEqual(s["resyncs_after_link"], 1)
        self.assertEqual(s["delay_median_ms"], 30)
        self.assertEqual(s["delay_p99_ms"], 60)
        text = plot.summary_text(header, s)
        self.assertIn("time to link: 30 ms after the first buffer", text)
        self.assertIn("1 muon (silent) buffers, 1 resyncs", text)
        self.assertIn("median 30 ms, p99 60 ms", text)

    def test_lateness_figures_count_whole_buffers_late_as_schedule_resets(self):
        lateness = [0.5] * 97 + [2.0, 9.9, 10.0]  # 10 ms buffers: only the last one resets
        lines = HEADER + [cycle(10 * i, 1000, 0, 30, late=v) for i, v in enumerate(lateness)]
        (header, cycles), = plot.parse_log(lines)
        s = plot.summarize(header, cycles)
        text = plot.summary_text(header, s)
        self.assertIn("lateness:     median 0.50 ms, p99 9.9 ms, max 10.0 ms, 1 schedule resets",
                      text)

    def test_a_run_that_never_links(self):
        (header, cycles), = plot.parse_log(HEADER + [unlinked(10), unlinked(20)])
        s = plot.summarize(header, cycles)
        self.assertFalse(s["linked"])
        self.assertIn("never linked", plot.summary_text(header, s))


class Picture(unittest.TestCase):
    def test_draws_a_png_from_a_log_and_a_wav(self):
        try:
            import matplotlib  # noqa: F401
        except ImportError:
            self.skipTest("python3-matplotlib is not installed")
        with tempfile.TemporaryDirectory() as d:
            log = os.path.join(d, "ObAudioCap(20261218-120000).txt")
            with open(log, "w", newline="") as f:
                f.write("\r\n".join(HEADER + [cycle(10 * i, 100, 0, 30) for i in range(200)]))
            wav = os.path.join(d, "capture.wav")
            with wave.open(wav, "wb") as w:
                w.setnchannels(2)
                w.setsampwidth(2)
                w.setframerate(48000)
                w.writeframes(struct.pack("<hh", 1000, -1000) * 48000)
            png = os.path.join(d, "demo.png")
            self.assertEqual(plot.main(["--log", log, "--wav", wav, "--png", png]), 0)
            with open(png, "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")


if __name__ == "__main__":
    unittest.main()
