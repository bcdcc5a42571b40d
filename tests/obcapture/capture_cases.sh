#!/usr/bin/env bash
# obcapture.exe against the real module under Wine, in a prefix of its own: what it says for a
# line that is not registered, a format the line refuses, and a short recording with and
# without a host.
#   capture_cases.sh WINE_RUN PREFIX OBCAPTURE MODULE OBHOST WORKDIR
set -u
WINE_RUN=$1 PREFIX=$2 OBCAPTURE=$3 MODULE=$4 OBHOST=$5 WORK=$6
. "$(dirname "$0")/wine_case.sh"
mkdir -p "$WORK"
cd "$WORK" || exit 1
rm -f silence.wav sta.wav tone.wav refused.wav host.wav host.txt host2.txt

# Waits up to 20 s for obhost's first line (a loaded machine starts Wine slowly).
wait_published() {
    for _ in $(seq 200); do
        grep -q "published" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "FAIL: obhost did not publish: $(cat "$1")"
    failures=$((failures + 1))
}

# Start from a prefix where the module is not registered (an earlier run may have stopped).
run "unregister leftovers" regsvr32 /u /s "$MODULE"

run "nothing registered: line 3" "$OBCAPTURE" --line 3 --seconds 1
expect_rc 2
expect_text 'line 3 ("Obrisk Audio Capture x64 (Line:3)") is not registered as an audio input device'
expect_text "no line is registered"

run "nothing registered: line 1" "$OBCAPTURE" --line 1
expect_rc 2
expect_text "regsvr32 ObAudioCapture64.ax"

run "unknown device name" "$OBCAPTURE" --device "No Such Microphone"
expect_rc 2
expect_text 'no audio input device is named "No Such Microphone"'

run "formats with no line registered" "$OBCAPTURE" --formats
expect_rc 2

run "bad command line" "$OBCAPTURE" --line 9
expect_rc 1
expect_text "--line takes a line number from 1 to 4"

run "register the module" regsvr32 /s "$MODULE"
expect_rc 0

run "list" "$OBCAPTURE" --list
expect_rc 0
expect_text "  line 1  Obrisk Audio Capture x64"
expect_text "Lines not registered: 2, 3, 4"

run "line 2 not added" "$OBCAPTURE" --line 2 --seconds 1
expect_rc 2
expect_text "registered lines: 1"
expect_text "property page"

run "formats of line 1" "$OBCAPTURE" --formats --line 1
expect_rc 0
expect_text "  0: 48000 Hz, 2 ch, 16 bit"
expect_text "  1: 11025 Hz, 2 ch, 16 bit"
expect_text "  6: 192000 Hz, 2 ch, 16 bit"
expect_text "  current: 48000 Hz, 2 ch, 16 bit"

# 50 Hz gives no whole frame in a 10 ms buffer: the line refuses it.
run "refused rate" "$OBCAPTURE" --line 1 --rate 50 --seconds 1 --out refused.wav
expect_rc 3
expect_text 'line 1 ("Obrisk Audio Capture x64") refused 50 Hz: SetFormat'
[ ! -e refused.wav ] || { echo "FAIL: refused.wav was created"; failures=$((failures + 1)); }

run "record silence without a host" "$OBCAPTURE" --line 1 --rate 44100 --seconds 1 --out silence.wav
expect_rc 0
expect_text "44100 Hz, 2 ch, 16 bit"
size=$(stat -c %s silence.wav 2>/dev/null || echo 0)
[ "$size" = $((44 + 44100 * 4)) ] || { echo "FAIL: silence.wav has $size bytes"; failures=$((failures + 1)); }

run "record in a single-threaded apartment" "$OBCAPTURE" --sta --line 1 --seconds 1 --out sta.wav
expect_rc 0
size=$(stat -c %s sta.wav 2>/dev/null || echo 0)
[ "$size" = $((44 + 192000)) ] || { echo "FAIL: sta.wav has $size bytes"; failures=$((failures + 1)); }

# A host publishing a tone on line 1 while obcapture records it.
( "$WINE_RUN" "$PREFIX" "$OBHOST" --line 1 --seconds 20 </dev/null >host.txt 2>&1 ) &
host=$!
wait_published host.txt
run "record a tone from a host" "$OBCAPTURE" --line 1 --seconds 2 --out tone.wav
expect_rc 0
kill "$host" 2>/dev/null
wait "$host" 2>/dev/null
size=$(stat -c %s tone.wav 2>/dev/null || echo 0)
[ "$size" = $((44 + 2 * 192000)) ] || { echo "FAIL: tone.wav has $size bytes"; failures=$((failures + 1)); }
# The last half second must hold sound: the link is made within the first second.
nonzero=$(tail -c 96000 tone.wav | od -An -v -tx1 | tr -s ' ' '\n' | grep -vc '^00$\|^$')
[ "$nonzero" -gt 1000 ] || { echo "FAIL: tone.wav ends in silence ($nonzero bytes not zero)"; failures=$((failures + 1)); }

# A host that already runs when the line is created gives the line its format: a rate asked for
# is answered with success, the host's format stays, and the recording follows it.
( "$WINE_RUN" "$PREFIX" "$OBHOST" --line 1 --rate 44100 --seconds 20 </dev/null >host2.txt 2>&1 ) &
host=$!
wait_published host2.txt
run "the host's format stays" "$OBCAPTURE" --line 1 --rate 96000 --seconds 1 --out host.wav
expect_rc 0
expect_text 'note: line 1 ("Obrisk Audio Capture x64") kept 44100 Hz, 2 ch, 16 bit instead of 96000 Hz'
expect_text "44100 Hz, 2 ch, 16 bit -> host.wav"
kill "$host" 2>/dev/null
wait "$host" 2>/dev/null
size=$(stat -c %s host.wav 2>/dev/null || echo 0)
[ "$size" = $((44 + 44100 * 4)) ] || { echo "FAIL: host.wav has $size bytes"; failures=$((failures + 1)); }

run "unregister" regsvr32 /u /s "$MODULE"
run "list after unregistering" "$OBCAPTURE" --list
expect_text "Lines not registered: 1, 2, 3, 4"
finish
