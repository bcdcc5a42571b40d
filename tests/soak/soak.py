#!/usr/bin/python3
"""The soak: hosts that misbehave on a seeded schedule while capture clients record every line
through the registered module, all under Wine in a prefix of the soak's own.

  soak.py --win build/win --out build/soak/idle [--minutes 10] [--lines 4] [--seed N] [--load]

Each line has one obhost.exe (a ramp, a drift of its own) and two obcapture.exe clients, one of
them in a single-threaded apartment. The driver starts them, kills and restarts hosts and tells
them to freeze, clear their ready flag or change their format version (obhost --control), asks
each host for its reader count and client name before every fault and after the clients have
ended, then checks what the clients recorded (soak_analysis.py). It leaves in the output folder
every process's files, run.json (what it did), report.json, timeline.png and the one-line
summary it prints. The exit code is 0 when every check passed.

Times: the driver reads CLOCK_MONOTONIC_RAW, which is the clock of Wine's performance counter;
every file the processes write carries that counter's readings in seconds.

The clients write their recordings into a folder in memory (/dev/shm) while they record, and
the driver moves them into the output folder afterwards: a client writes from the streaming
thread's callback, and the kernel's writeback of a gigabyte of WAV files to disk stalls those
writes for tens of milliseconds at a time, which is the disk's doing, not the line's.
"""
import argparse
import fcntl
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import soak_analysis  # noqa: E402
import soak_schedule  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
WINE_RUN = os.path.join(ROOT, "cmake", "wine-run.sh")
# Line rates and host drifts: both built-in rates and drifts that make the reader stretch both
# ways, all well inside what a line absorbs.
LINE_RATES = (48000, 44100, 48000, 44100)
LINE_DRIFT_PPM = (0, 500, -500, 1000)
CLIENTS_PER_LINE = 2
REPORT_BEFORE_S = 1.0
RESTART_TRIES = 20
CLOCK_AGREEMENT_S = 0.05
LOAD_SAMPLE_S = 5.0
MEMORY_FOLDER = "/dev/shm"


def now():
    return time.clock_gettime(time.CLOCK_MONOTONIC_RAW)


class Run:
    """The processes of one soak and what was done to them."""

    def __init__(self, args):
        self.args = args
        self.out = os.path.abspath(args.out)
        self.prefix = os.path.abspath(args.prefix)
        self.hosts = []    # {"line", "index", "events", "process", "spawned", "killed", "rc"}
        self.clients = []  # {"line", "name", "sta", "wav", "timeline", "process", "rc"}
        self.actions = []
        self.load = []  # (time, 1-minute load average)
        self.stress = None
        self.env = dict(os.environ)
        self.scratch = self.out
        if os.path.isdir(MEMORY_FOLDER) and os.access(MEMORY_FOLDER, os.W_OK):
            self.scratch = os.path.join(MEMORY_FOLDER, f"obsoak-{os.getpid()}")

    def exe(self, *parts):
        return os.path.join(os.path.abspath(self.args.win), *parts)

    def wine(self, program, *args, stdin=None, stdout=None, stderr=None):
        return subprocess.Popen([WINE_RUN, self.prefix, program, *map(str, args)], cwd=self.out,
                                stdin=stdin, stdout=stdout, stderr=stderr, env=self.env)

    def wine_checked(self, what, program, *args):
        p = self.wine(program, *args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        text = p.communicate(timeout=300)[0].decode(errors="replace")
        if p.returncode != 0:
            raise SystemExit(f"soak: {what} failed ({p.returncode}): {text.strip()}")

    def log(self, what, **values):
        self.actions.append(dict(time=now(), what=what, **values))

    # -------------------------------------------------------------------- hosts

    def start_host(self, line):
        index = len(self.hosts)
        events = os.path.join(self.out, f"host-{line}-{index}.events")
        out = open(os.path.join(self.out, f"host-{line}-{index}.txt"), "w")
        p = self.wine(self.exe("tools", "obhost", "obhost.exe"), "--line", line, "--rate",
                      LINE_RATES[line - 1], "--drift-ppm", LINE_DRIFT_PPM[line - 1], "--signal",
                      "ramp", "--control", "--events", os.path.basename(events), "--seconds",
                      int(self.args.minutes * 60 + 600), stdin=subprocess.PIPE, stdout=out,
                      stderr=subprocess.STDOUT)
        out.close()
        host = {"line": line, "index": index, "events": events, "process": p,
                "spawned": now(), "killed": None, "rc": None}
        self.hosts.append(host)
        self.log("start-host", line=line, index=index)
        return host

    def wait_published(self, host, timeout_s=60.0):
        """The published start, or None when the host ended first (a refused line)."""
        limit = now() + timeout_s
        while now() < limit:
            for e in soak_analysis.read_events(host["events"]):
                if e.name == "published":
                    return float(e.values["start"])
            if host["process"].poll() is not None:
                host["rc"] = host["process"].returncode
                return None
            time.sleep(0.01)
        raise SystemExit(f"soak: host {host['index']} of line {host['line']} did not publish")

    def start_published_host(self, line):
        """Starts a host and waits until it publishes; a line still claimed by a host killed an
        instant ago is tried again."""
        for _ in range(RESTART_TRIES):
            host = self.start_host(line)
            start = self.wait_published(host)
            if start is not None:
                if not host["spawned"] - CLOCK_AGREEMENT_S <= start <= now() + CLOCK_AGREEMENT_S:
                    raise SystemExit("soak: Wine's performance counter does not read "
                                     "CLOCK_MONOTONIC_RAW; the recordings cannot be lined up")
                return host
            self.log("host-refused", line=line, index=host["index"])
            time.sleep(0.05)
        raise SystemExit(f"soak: line {line} refused {RESTART_TRIES} hosts")

    def current_host(self, line):
        live = [h for h in self.hosts if h["line"] == line and h["rc"] is None]
        if not live:
            raise SystemExit(f"soak: no host runs on line {line}")
        return live[-1]

    def send(self, host, command):
        try:
            host["process"].stdin.write((command + "\n").encode())
            host["process"].stdin.flush()
        except (BrokenPipeError, OSError):
            pass
        self.log("send", line=host["line"], index=host["index"], command=command)
        return now()

    def kill(self, host):
        host["process"].send_signal(signal.SIGKILL)
        host["process"].wait()
        host["killed"] = now()
        host["rc"] = host["process"].returncode
        self.log("kill", line=host["line"], index=host["index"])
        return host["killed"]

    # -------------------------------------------------------------------- clients

    def start_client(self, line, sta):
        name = f"line{line}-{'sta' if sta else 'mta'}"
        out = open(os.path.join(self.out, name + ".txt"), "w")
        wav, timeline = (os.path.join(self.scratch, name + x) for x in (".wav", ".timeline"))
        args = ["--line", line, "--rate", LINE_RATES[line - 1], "--seconds",
                f"{self.args.minutes * 60:g}", "--out", windows_path(wav), "--timeline",
                windows_path(timeline)]
        if sta:
            args.append("--sta")
        p = self.wine(self.exe("tools", "obcapture", "obcapture.exe"), *args, stdout=out,
                      stderr=subprocess.DEVNULL)
        out.close()
        self.clients.append({"line": line, "name": name, "sta": sta, "process": p, "rc": None,
                             "wav": wav, "timeline": timeline,
                             "seconds": self.args.minutes * 60})

    def wait_recording(self, timeout_s=120.0):
        limit = now() + timeout_s
        waiting = list(self.clients)
        while waiting and now() < limit:
            for c in list(waiting):
                with open(os.path.join(self.out, c["name"] + ".txt")) as f:
                    if "Recording" in f.read():
                        waiting.remove(c)
                if c["process"].poll() is not None and c in waiting:
                    raise SystemExit(f"soak: {c['name']} ended before recording "
                                     f"({c['process'].returncode})")
            time.sleep(0.05)
        if waiting:
            raise SystemExit("soak: the clients did not start recording")

    # -------------------------------------------------------------------- the run

    def prepare(self):
        os.makedirs(self.out, exist_ok=True)
        os.makedirs(self.scratch, exist_ok=True)
        for name in os.listdir(self.out):
            if name.endswith((".wav", ".timeline", ".events", ".txt", ".json", ".png")):
                os.remove(os.path.join(self.out, name))
        self.wine_checked("registering the module", "regsvr32", "/s",
                          self.exe("filter", "ObAudioCapture64.ax"))
        self.wine_checked("registering the lines", self.exe("tests", "soak", "soak_lines.exe"),
                          self.args.lines)

    def start_load(self):
        seconds = int(self.args.minutes * 60 + 300)
        self.stress = subprocess.Popen(["stress-ng", "--cpu", "0", "--timeout", f"{seconds}s",
                                        "--quiet"], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, start_new_session=True)
        self.log("load", cpus=os.cpu_count(), timeout_s=seconds)

    def stop_load(self):
        if self.stress is not None and self.stress.poll() is None:
            os.killpg(self.stress.pid, signal.SIGTERM)
            try:
                self.stress.wait(timeout=20)
            except subprocess.TimeoutExpired:
                os.killpg(self.stress.pid, signal.SIGKILL)
                self.stress.wait()

    def plan_actions(self, faults, origin):
        """(time, order, callable) for each step of each fault."""
        steps = []
        for fid, f in enumerate(faults):
            record = {"id": fid, **f.to_dict(), "instance": None, "new_instance": None,
                      "killed": None, "sent": [None, None]}
            self.fault_records.append(record)
            t = origin + f.start_s
            steps.append((t - REPORT_BEFORE_S, 0, lambda f=f: self.send(
                self.current_host(f.line), "report")))
            if f.kind in ("kill-restart", "kill-wait"):
                steps.append((t, 1, lambda f=f, r=record: self.kill_step(f, r)))
                steps.append((t + f.duration_s, 2, lambda f=f, r=record: self.restart_step(f, r)))
            else:
                begin, end = {"freeze": ("freeze", "resume"), "unready": ("unready", "ready"),
                              "version": (f"version {f.version}", "version 230")}[f.kind]
                steps.append((t, 1, lambda r=record, f=f, c=begin: self.command_step(f, r, c, 0)))
                steps.append((t + f.duration_s, 2,
                              lambda r=record, f=f, c=end: self.command_step(f, r, c, 1)))
        steps.sort(key=lambda s: (s[0], s[1]))
        return steps

    def sleep_until(self, t):
        while True:
            self.load.append((now(), os.getloadavg()[0]))
            delay = t - now()
            if delay <= 0:
                return
            time.sleep(min(delay, LOAD_SAMPLE_S))

    def kill_step(self, f, record):
        host = self.current_host(f.line)
        record["instance"] = host["index"]
        record["killed"] = self.kill(host)

    def restart_step(self, f, record):
        record["new_instance"] = self.start_published_host(f.line)["index"]

    def command_step(self, f, record, command, which):
        host = self.current_host(f.line)
        record["instance"] = host["index"]
        record["sent"][which] = self.send(host, command)

    def execute(self):
        args = self.args
        seconds = args.minutes * 60
        faults = soak_schedule.plan(args.seed, args.lines, seconds)
        print(f"soak: {args.minutes:g} min, {args.lines} lines, seed {args.seed}, "
              f"{'load on every core' if args.load else 'idle'}; schedule "
              f"(s after every client records):")
        print(soak_schedule.describe(faults), flush=True)
        self.fault_records = []
        self.prepare()
        if args.load:
            self.start_load()
        for line in range(1, args.lines + 1):
            self.start_published_host(line)
        for line in range(1, args.lines + 1):
            for sta in (False, True)[:CLIENTS_PER_LINE]:
                self.start_client(line, sta)
        self.wait_recording()
        origin = now() + 0.5
        self.log("origin")
        for t, _, step in self.plan_actions(faults, origin):
            self.sleep_until(t)
            step()
        for c in self.clients:
            try:
                c["rc"] = c["process"].wait(timeout=max(60.0, origin + seconds + 120 - now()))
            except subprocess.TimeoutExpired:
                c["process"].kill()
                c["rc"] = c["process"].wait()
        self.clients_ended = now()
        self.log("clients-ended")
        for line in range(1, args.lines + 1):
            self.send(self.current_host(line), "report")
        time.sleep(0.5)
        for line in range(1, args.lines + 1):
            host = self.current_host(line)
            self.send(host, "quit")
            try:
                host["rc"] = host["process"].wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.kill(host)
        self.stop_load()
        return origin

    def cleanup(self):
        for p in [h["process"] for h in self.hosts] + [c["process"] for c in self.clients]:
            if p.poll() is None:
                p.kill()
                p.wait()
        self.stop_load()
        if self.scratch != self.out and os.path.isdir(self.scratch):
            for c in self.clients:
                for key in ("wav", "timeline"):
                    if os.path.exists(c[key]):
                        moved = os.path.join(self.out, os.path.basename(c[key]))
                        shutil.move(c[key], moved)
                        c[key] = moved
            shutil.rmtree(self.scratch, ignore_errors=True)
        subprocess.run(["wineserver", "-k"], env=dict(self.env, WINEPREFIX=self.prefix),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def record(self, origin):
        return {
            "seed": self.args.seed, "seconds": self.args.minutes * 60, "lines": self.args.lines,
            "load": self.args.load, "origin": origin, "clients_per_line": CLIENTS_PER_LINE,
            "clients_ended": self.clients_ended,
            "line_rates": list(LINE_RATES[:self.args.lines]),
            "line_drift_ppm": list(LINE_DRIFT_PPM[:self.args.lines]),
            "faults": self.fault_records,
            "hosts": [{k: v for k, v in h.items() if k != "process"} for h in self.hosts],
            "clients": [{k: v for k, v in c.items() if k != "process"} for c in self.clients],
            "actions": self.actions,
            "load_1min": self.load,
        }


def windows_path(path):
    """The path as a Wine program names it: drive Z: is the root of the file system."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def report(run, out):
    faults, clients, headers = soak_analysis.analyse(run)
    line, rep = soak_analysis.summarise(run, faults, clients, headers)
    with open(os.path.join(out, "report.json"), "w") as f:
        json.dump(rep, f, indent=1)
    try:
        import soak_plot
        soak_plot.draw(run, faults, clients, os.path.join(out, "timeline.png"))
    except ImportError as e:
        print(f"soak: no timeline picture ({e})")
    return line, rep


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--win", default=os.path.join(ROOT, "build", "win"))
    parser.add_argument("--out", default=os.path.join(ROOT, "build", "soak", "idle"))
    parser.add_argument("--prefix", help="Wine prefix (default: OUT/../wineprefix)")
    parser.add_argument("--minutes", type=float, default=10.0)
    parser.add_argument("--lines", type=int, default=4, choices=range(1, 5))
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--load", action="store_true", help="keep every core busy (stress-ng)")
    parser.add_argument("--analyse", metavar="RUN_JSON", help="check an earlier run again")
    args = parser.parse_args()
    if args.analyse:
        with open(args.analyse) as f:
            run = json.load(f)
        line, rep = report(run, os.path.dirname(os.path.abspath(args.analyse)))
        print(line)
        return 0 if rep["passed"] else 1
    if args.seed is None:
        args.seed = random.SystemRandom().randrange(1, 1 << 31)
    if args.prefix is None:
        args.prefix = os.path.join(os.path.dirname(os.path.abspath(args.out)), "wineprefix")
    if args.minutes <= 0 or args.minutes > 60:
        parser.error("--minutes: from more than 0 to 60")
    os.makedirs(os.path.dirname(args.prefix), exist_ok=True)
    with open(args.prefix + ".soak.lock", "w") as lock:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            parser.error(f"another soak runs in {args.prefix}")
        soak = Run(args)
        try:
            origin = soak.execute()
        finally:
            soak.cleanup()
    run = soak.record(origin)
    with open(os.path.join(soak.out, "run.json"), "w") as f:
        json.dump(run, f, indent=1)
    line, rep = report(run, soak.out)
    for p in rep["problems"][:40]:
        print(f"  {p}")
    print(line, flush=True)
    return 0 if rep["passed"] else 1


if __name__ == "__main__":
    sys.exit(main())
