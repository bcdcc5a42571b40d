#!/usr/bin/env bash
# make demo: the whole chain on one machine. A host (obhost.exe) publishes a tone with a small
# clock drift on line 1; the registered module streams it into a real capture graph that
# obcapture.exe builds from the system's device enumerator, graph manager and capture graph
# builder; the WAV file, the module's diagnostic log and a picture land in demo/. Then
# oblatency.exe measures the end-to-end latency at the same buffer duration for a few seconds.
# Works on a fresh Debian 12 machine: it installs what is missing and builds first.
#   BUILD=dir                build folder (default: build); the demo's Wine prefix is
#                            dir/demo-prefix, kept between runs
#   OB_DEMO_NO_BUILD=1       use what is already built
#   OB_DEMO_DRIFT_PPM=N      the host's clock drift (default 500 ppm: the host runs fast)
#   OB_DEMO_SECONDS=S        recording length (default 10)
#   OB_DEMO_BUFFER_MS=N      buffer duration, 1 to 1000 ms, in the settings file and the host's
#                            header (default 10)
#   OB_DEMO_LATENCY_SECONDS=S  length of the latency measurement (default 5)
#   OB_DEMO_DRIFT_CORRECTION=1 the continuous drift correction (iDriftCorrection=1) instead of
#                            the stepped copy (default 0)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=${BUILD:-build}
[[ $build = /* ]] || build="$root/$build"
win=$build/win
prefix=$build/demo-prefix
run_dir=$build/demo-run
out=$root/demo
seconds=${OB_DEMO_SECONDS:-10}
drift_ppm=${OB_DEMO_DRIFT_PPM:-500}
buffer_ms=${OB_DEMO_BUFFER_MS:-10}
latency_seconds=${OB_DEMO_LATENCY_SECONDS:-5}
drift_correction=${OB_DEMO_DRIFT_CORRECTION:-0}

step() { printf '\n== %s\n' "$*"; }
fail() {
    echo "demo: $*" >&2
    exit 1
}

# The buffer duration goes into the settings file: only a plain number in the module's range.
[[ $buffer_ms =~ ^[0-9]{1,4}$ ]] && ((10#$buffer_ms >= 1 && 10#$buffer_ms <= 1000)) ||
    fail "OB_DEMO_BUFFER_MS must be a whole number of milliseconds from 1 to 1000 (got \"$buffer_ms\")"
buffer_ms=$((10#$buffer_ms))
[[ $latency_seconds =~ ^[0-9]{1,5}(\.[0-9]+)?$ ]] ||
    fail "OB_DEMO_LATENCY_SECONDS must be a number of seconds (got \"$latency_seconds\")"

if [ "${OB_DEMO_NO_BUILD:-0}" != 1 ]; then
    step "Installing what is missing and building the Windows build (make win)"
    bash cmake/install-deps.sh
    make --no-print-directory win BUILD="$build"
fi
module_built=$win/filter/ObAudioCapture64.ax
obhost=$win/tools/obhost/obhost.exe
obcapture_built=$win/tools/obcapture/obcapture.exe
oblatency_built=$win/tools/oblatency/oblatency.exe
for f in "$module_built" "$obhost" "$obcapture_built" "$oblatency_built"; do
    [ -f "$f" ] || fail "$f is missing (build first)"
done

run() { "$root/cmake/wine-run.sh" "$prefix" "$@"; }
host_pid=""
cleanup() {
    if [ -n "$host_pid" ]; then
        kill "$host_pid" 2>/dev/null || true
        wait "$host_pid" 2>/dev/null || true
    fi
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

# The module and the capture client run from folders of their own: the settings file belongs
# beside the module, and the log lands beside the executable that records.
rm -rf "$run_dir" "$out"
mkdir -p "$run_dir/module" "$run_dir/app" "$run_dir/latency" "$out"
cp "$module_built" "$run_dir/module/"
cp "$obcapture_built" "$run_dir/app/"
# In a folder of its own, so that its run's diagnostic log stays apart from the recording's.
cp "$oblatency_built" "$run_dir/latency/"
module=$run_dir/module/ObAudioCapture64.ax
obcapture=$run_dir/app/obcapture.exe
oblatency=$run_dir/latency/oblatency.exe
[[ $drift_correction =~ ^-?[0-9]{1,9}$ ]] ||
    fail "OB_DEMO_DRIFT_CORRECTION must be a whole number (got \"$drift_correction\")"
printf '[General]\r\niDefaultAllocatorMS=%d\r\niDefaultDelayMS=100\r\niDebugLog=1\r\niDriftCorrection=%d\r\n' \
    "$buffer_ms" "$drift_correction" >"$run_dir/module/ObAudioCapture.ini"

step "Registering the module in the demo's Wine prefix ($prefix)"
rc=0
run regsvr32 /s "$module" || rc=$?
[ "$rc" = 0 ] || fail "wine regsvr32 failed with code $rc"
run "$obcapture" --list | tr -d '\r' | tee "$out/devices.txt"
grep -q "line 1  Obrisk Audio Capture x64" "$out/devices.txt" || fail "line 1 is not an audio input device"

step "Starting obhost.exe: a tone on line 1 with a clock drift of $drift_ppm ppm, $buffer_ms-ms buffers"
# Started directly, so that its pid is the host's own and killing it ends the host.
"$root/cmake/wine-run.sh" "$prefix" "$obhost" --line 1 --drift-ppm "$drift_ppm" \
    --buffer-ms "$buffer_ms" --seconds $((seconds + 20)) </dev/null >"$out/obhost.txt" 2>&1 &
host_pid=$!
for _ in $(seq 100); do
    grep -q "published" "$out/obhost.txt" 2>/dev/null && break
    sleep 0.1
done
grep -q "published" "$out/obhost.txt" || { cat "$out/obhost.txt"; fail "obhost did not start"; }
head -n 1 "$out/obhost.txt"

step "Recording $seconds seconds from line 1 with obcapture.exe"
rc=0
# Every tenth progress line (they come every 200 ms), and every other line as it is.
(cd "$run_dir/app" && run "$obcapture" --line 1 --seconds "$seconds" --out capture.wav 2>&1) |
    tr '\r' '\n' | awk '/dBFS$/ { if (n++ % 10 == 0) print; next } NF' | tee "$out/obcapture.txt" ||
    rc=$?
[ "$rc" = 0 ] || fail "obcapture.exe failed with code $rc"
sleep 1.5 # one more status line of the host, with the reader still counted
kill "$host_pid" 2>/dev/null || true
wait "$host_pid" 2>/dev/null || true
host_pid=""

step "Measuring the end-to-end latency for $latency_seconds s with oblatency.exe"
rc=0
run "$oblatency" --buffer-ms "$buffer_ms" --drift-ppm "$drift_ppm" --seconds "$latency_seconds" \
    </dev/null 2>&1 | tr -d '\r' | tee "$out/oblatency.txt" || rc=$?
[ "$rc" = 0 ] || fail "oblatency.exe failed with code $rc"

log=$(ls -t "$run_dir/app"/ObAudioCap*.txt 2>/dev/null | head -n 1 || true)
[ -n "$log" ] || fail "no diagnostic log beside obcapture.exe"
cp "$run_dir/app/capture.wav" "$log" "$out/"
log_name=$(basename "$log")

step "Summary"
{
    grep -q 'client="obcapture.exe"' "$out/obhost.txt" &&
        echo "host side:    the host saw obcapture.exe as the line's client" ||
        echo "host side:    the host never saw obcapture.exe as its client"
    /usr/bin/python3 tools/demo/plot.py --log "$out/$log_name" --wav "$out/capture.wav" \
        --png "$out/demo.png"
    sed -n "s/^latency ms: p50 \([0-9.]*\)  p99 \([0-9.]*\)  max \([0-9.]*\).*/latency:      end to end (host's write position to the application) p50 \1 ms, p99 \2 ms, max \3 ms,/p" \
        "$out/oblatency.txt"
    sed -n "s/^clicks: \([0-9]*\) published, \([0-9]*\) heard.*/              over \2 clicks in $latency_seconds s (oblatency.exe; demo\/oblatency.txt)/p" \
        "$out/oblatency.txt"
} | tee "$out/summary.txt"
grep -q "never linked" "$out/summary.txt" && fail "the stream never linked to the host"
echo
echo "In demo/: capture.wav, $log_name, demo.png (and the tools' output: obhost.txt,"
echo "obcapture.txt, oblatency.txt, devices.txt, summary.txt)"
