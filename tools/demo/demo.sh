#!/usr/bin/env bash
# The demo: a host publishes a ramp on line 1 (obhost.exe), a reader links to it through the
# module's own link code and records it (obmonitor.exe), both under Wine. Shows that the reader
# linked (reader count 1, its client name in the header, a steady delay) and that the recording
# is exactly the ramp the host wrote. Everything lands in demo/.
#   BUILD=dir         build folder (default: build)
#   OB_DEMO_NO_BUILD=1 use the tools already built
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=${BUILD:-build}
win=$build/win
prefix=$root/$build/demo-prefix
out=$root/demo
host_seconds=9
monitor_seconds=6

if [ "${OB_DEMO_NO_BUILD:-0}" != 1 ]; then
    make --no-print-directory win BUILD="$build"
fi
obhost=$win/tools/obhost/obhost.exe
obmonitor=$win/tools/obmonitor/obmonitor.exe
for exe in "$obhost" "$obmonitor"; do
    [ -f "$exe" ] || { echo "demo: $exe is missing (build first)" >&2; exit 1; }
done

run() { cmake/wine-run.sh "$prefix" "$@"; }
stop_wine() { WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT

rm -rf "$out"
mkdir -p "$out"
echo "== preparing the Wine prefix $prefix"
run "$obhost" --help >/dev/null

echo "== obhost.exe --line 1 --signal ramp --seconds $host_seconds"
run "$obhost" --line 1 --signal ramp --seconds "$host_seconds" >"$out/obhost.txt" 2>&1 &
host_pid=$!
for _ in $(seq 100); do
    grep -q "published" "$out/obhost.txt" 2>/dev/null && break
    sleep 0.1
done
grep -q "published" "$out/obhost.txt" || { cat "$out/obhost.txt"; echo "demo: obhost did not start" >&2; exit 1; }

wav_windows="Z:$(echo "$out/monitor.wav" | tr / '\\')"
echo "== obmonitor.exe --line 1 --seconds $monitor_seconds --wav demo/monitor.wav"
set +e
run "$obmonitor" --line 1 --seconds "$monitor_seconds" --wav "$wav_windows" | tee "$out/obmonitor.txt"
monitor_rc=${PIPESTATUS[0]}
set -e
wait "$host_pid" || true
echo "-- host side:"
cat "$out/obhost.txt"

echo "== checks"
python3 - "$out" "$monitor_rc" <<'PY' | tee "$out/summary.txt"
import re, struct, sys, wave
out, monitor_rc = sys.argv[1], int(sys.argv[2])
ok = True
def check(passed, text):
    global ok
    ok &= passed
    print(("PASS " if passed else "FAIL ") + text)

check(monitor_rc == 0, f"obmonitor exit code {monitor_rc} (0: linked at the end)")
mon = open(f"{out}/obmonitor.txt").read().splitlines()
linked = [l for l in mon if " linked " in l and "not linked" not in l]
check(len(linked) >= 4, f"{len(linked)} status lines of the monitor say linked")
readers = {re.search(r"readers=(-?\d+)", l).group(1) for l in linked}
check(readers == {"1"}, f"reader count seen by the monitor: {sorted(readers)}")
clients = {re.search(r'client="([^"]*)"', l).group(1) for l in linked}
check(clients == {"obmonitor.exe"}, f"client name in the header: {sorted(clients)}")
delays = [int(re.search(r"delay=(\d+)ms", l).group(1)) for l in linked]
check(bool(delays) and max(delays) - min(delays) <= 15 and max(delays) < 100,
      f"delay behind the host, ms: {delays}")
host = open(f"{out}/obhost.txt").read()
check('readers=1 client="obmonitor.exe"' in host, "the host saw reader count 1 and the name")

w = wave.open(f"{out}/monitor.wav")
frames = w.getnframes()
data = w.readframes(frames)
check((w.getframerate(), w.getnchannels(), w.getsampwidth()) == (48000, 2, 2),
      f"recorded format {w.getframerate()} Hz, {w.getnchannels()} channels, "
      f"{8 * w.getsampwidth()} bits")
samples = struct.unpack(f"<{frames * 2}h", data)
left, right = samples[0::2], samples[1::2]
first = left[0] & 0xFFFF if frames else 0
mismatch = next((i for i in range(frames)
                 if (left[i] & 0xFFFF) != (first + i) & 0xFFFF or right[i] != left[i]), None)
check(frames >= 48000 * 4, f"{frames} frames recorded ({frames / 48000:.2f} s)")
check(mismatch is None,
      "the recording is the host's ramp, frame for frame" if mismatch is None else
      f"the recording departs from the ramp at frame {mismatch}")
print("demo: " + ("all checks passed" if ok else "some checks FAILED"))
sys.exit(0 if ok else 1)
PY
