#!/usr/bin/env bash
# obroute.exe under Wine with a real sound server: a private PulseAudio daemon with a null sink,
# Wine's PulseAudio driver and the registered module, in a Wine prefix of its own (its Audio=pulse
# setting stays out of the other tests' prefix). What is routed is recorded through the module by
# obcapture and checked frame by frame (route_check.py).
#   route_cases.sh WINE_RUN PREFIX OBROUTE OBCAPTURE MODULE OBHOST SOAK_LINES WORKDIR
set -u
WINE_RUN=$1 PREFIX=$2 OBROUTE=$3 OBCAPTURE=$4 MODULE=$5 OBHOST=$6 SOAK_LINES=$7 WORK=$8
HERE=$(cd "$(dirname "$0")" && pwd)
CHECK="/usr/bin/python3 $HERE/route_check.py"
. "$HERE/../obcapture/wine_case.sh"
. "$HERE/pulse_daemon.sh"
mkdir -p "$WORK"
cd "$WORK" || exit 1
rm -f ./*.wav ./*.txt
background=()

case_cleanup() {
    local p
    pulse_stop
    for p in "${background[@]}"; do
        kill "$p" 2>/dev/null
    done
    wait 2>/dev/null
}

fail() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}

# start NAME OUT CMD...: a Windows program in the background, its output in OUT; its pid in $pid.
start() {
    local out=$1
    shift
    "$WINE_RUN" "$PREFIX" "$@" </dev/null >"$out" 2>&1 &
    pid=$!
    background+=("$pid")
}

# Waits up to 30 s (Wine starts slowly on a loaded machine) for TEXT in FILE.
wait_text() {
    for _ in $(seq 300); do
        grep -qF -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "no \"$2\" in $1: $(tr -d '\r' <"$1")"
    return 1
}

expect_file_text() {
    grep -qF -- "$2" "$1" || fail "no \"$2\" in $1"
}

# The performance counter's reading under Wine: CLOCK_MONOTONIC_RAW in seconds.
counter_seconds() {
    /usr/bin/python3 -c 'import time; print("%.6f" % time.clock_gettime(time.CLOCK_MONOTONIC_RAW))'
}

# check NAME REC.wav OPTIONS...: what route_check.py heard in a recording.
check() {
    local name=$1
    shift
    echo "--- $name (at ${SECONDS} s)"
    if ! $CHECK scan "$@" | sed 's/^/    /'; then
        :
    fi
    [ "${PIPESTATUS[0]}" = 0 ] || fail "$name: the recording does not carry the signal (see above)"
}

pulse_start "$WORK/pulse" || exit 1
$CHECK make ramp.wav 40
printf 'just some text, no RIFF header\n' >text.wav

run "Wine speaks to the sound server" reg add 'HKCU\Software\Wine\Drivers' /v Audio /t REG_SZ /d pulse /f /reg:64
expect_rc 0
run "register the module" regsvr32 /s "$MODULE"
expect_rc 0
run "register line 2" "$SOAK_LINES" 2
expect_rc 0

run "list" "$OBROUTE" --list
expect_rc 0
expect_text '"Monitor of Null Output"  active, mix format 48000 Hz, 2 ch'
expect_text '"Null Output"  active, mix format 48000 Hz, 2 ch'
expect_text '"Null Output": --capture "Monitor of Null Output"'
expect_text "line 1  free"

run "the default capture endpoint, for a second" "$OBROUTE" --line 4 --capture default --seconds 1 --stats
expect_rc 0
expect_text 'line 4 (capture "default"): "'
expect_text "converted by the system, into 48000 Hz, 2 ch, 16 bit"
expect_text "stopped; every line's ready flag is cleared"

run "bad command line" "$OBROUTE" --line 5 --file ramp.wav
expect_rc 1
expect_text '--line: a line number from 1 to 4, got "5"'

run "unknown endpoint" "$OBROUTE" --line 1 --capture "No Such Microphone"
expect_rc 2
expect_text 'line 1 (capture "No Such Microphone"): no active capture endpoint is named "No Such Microphone"; the capture endpoints are:'
expect_text '  "Monitor of Null Output"'

run "ambiguous endpoint" "$OBROUTE" --line 1 --capture u
expect_rc 2
expect_text '"u" is part of several capture endpoint names'

run "loopback, which Wine 8 cannot capture" "$OBROUTE" --line 2 --loopback "Null Output"
expect_rc 2
expect_text "this system cannot capture what a render endpoint plays"
expect_text "AUDCLNT_E_WRONG_ENDPOINT_TYPE"
expect_text 'use --capture "Monitor of Null Output"'

run "a file that is not a WAV" "$OBROUTE" --line 1 --file text.wav
expect_rc 2
expect_text 'line 1 (file "text.wav"): not a playable WAV file: it is not a WAV file (no RIFF/WAVE header); convert it to a PCM or float WAV file'

run "a file that is not there" "$OBROUTE" --line 1 --file missing.wav
expect_rc 2
expect_text 'line 1 (file "missing.wav"): cannot open the file'

start host.txt "$OBHOST" --line 3 --seconds 60
host=$pid
wait_text host.txt "published"
run "a line another host publishes" "$OBROUTE" --line 3 --file ramp.wav
expect_rc 2
expect_text 'line 3 (file "ramp.wav"): line already published by another host that is still running: stop that host, or route into another line'
run "list with a host" "$OBROUTE" --list
expect_text "line 3  published by a running host: ready, 48000 Hz, 2 ch, 16 bit"
kill "$host" 2>/dev/null
wait "$host" 2>/dev/null

# A file, routed into line 1 and recorded through the module: every buffer the line does not
# stretch (it stretches to hold its distance behind the host) comes out as in the file, with no
# gap and no jump once linked.
start file-route.txt "$OBROUTE" --line 1 --file ramp.wav --seconds 8 --stats
route=$pid
wait_text file-route.txt "routing"
run "record the file route" "$OBCAPTURE" --line 1 --seconds 5 --out file.wav --timeline file.tl
expect_rc 0
check "the file route, bit-exact" file.wav --settle 1 --min-exact 0.05 --no-gap --timeline file.tl
wait "$route" || fail "the file route ended with $?"
expect_file_text file-route.txt "stopped; every line's ready flag is cleared"
run "the line is free once the route ends" "$OBROUTE" --list
expect_text "line 1  free"

# The null sink's monitor, with the signal played into the sink, routed into line 1 while a file
# goes into line 2. Nothing resamples on the way, so the frames arrive bit-exact where the line
# does not stretch a buffer.
pulse_hold_low
paplay -d "$PULSE_SINK" ramp.wav &
player=$!
background+=("$player")
start two-routes.txt "$OBROUTE" --line 1 --capture "Monitor of Null Output" --line 2 --file ramp.wav --loop --stats --seconds 45 --events events.txt
route=$pid
wait_text two-routes.txt "routing"
start line2.txt "$OBCAPTURE" --line 2 --seconds 5 --out line2.wav --timeline line2.tl
line2=$pid
run "record the monitor route" "$OBCAPTURE" --line 1 --seconds 5 --out monitor.wav --timeline monitor.tl
expect_rc 0
wait "$line2" || fail "recording line 2 failed: $(tr -d '\r' <line2.txt)"
check "the monitor route" monitor.wav --settle 1 --min-exact 0.05 --no-gap --max-muon 5 --timeline monitor.tl
check "line 2 beside it" line2.wav --settle 1 --min-exact 0.05 --no-gap --timeline line2.tl

# The sink unloaded mid-recording, as when a device is pulled out, and loaded again 2 s later:
# the line is silent meanwhile (and replays nothing from before), and the audio comes back.
start unplug.txt "$OBCAPTURE" --line 1 --seconds 9 --out unplug.wav --timeline unplug.tl
capture=$pid
sleep 3.5
pactl unload-module "$(pulse_sink_module)"
kill "$player" 2>/dev/null
sleep 2
pactl load-module module-null-sink $PULSE_SINK_ARGS >/dev/null
returned=$(counter_seconds)
pulse_hold_low
paplay -d "$PULSE_SINK" ramp.wav &
background+=("$!")
wait "$capture" || fail "the recording across the unplugging failed: $(tr -d '\r' <unplug.txt)"
wait "$route"
check "the sink unloaded and loaded again" unplug.wav --settle 1 --one-gap 1.5 5.0 --max-muon 5 \
    --timeline unplug.tl --events events.txt --returned-at "$returned"
expect_file_text two-routes.txt 'lost "Monitor of Null Output"'
expect_file_text two-routes.txt 'AUDCLNT_E_DEVICE_INVALIDATED'
expect_file_text two-routes.txt 'back on "Monitor of Null Output"'
echo "--- two routes' output"; tr -d '\r' <two-routes.txt | sed 's/^/    /'

run "unregister" regsvr32 /u /s "$MODULE"
finish
