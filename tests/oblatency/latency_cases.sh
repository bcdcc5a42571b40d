#!/usr/bin/env bash
# oblatency.exe against the real module under Wine, in the capture tests' prefix: it refuses a
# line that is not registered and a bad command line; with the module registered it measures a
# few seconds at 5-ms buffers, reports sane figures and leaves the settings file beside the
# module as it was (or absent when it was absent).
#   latency_cases.sh WINE_RUN PREFIX OBLATENCY MODULE WORKDIR
set -u
WINE_RUN=$1 PREFIX=$2 OBLATENCY=$3 MODULE_BUILT=$4 WORK=$5
. "$(dirname "$0")/../obcapture/wine_case.sh"
rm -rf "$WORK"
mkdir -p "$WORK/module"
cd "$WORK" || exit 1
# A copy of the module in a folder of its own, so that its settings file is this test's.
cp "$MODULE_BUILT" module/
MODULE=$WORK/module/ObAudioCapture64.ax
INI=module/ObAudioCapture.ini

check() { # check DESCRIPTION CONDITION...
    local what=$1
    shift
    "$@" || { echo "FAIL: $what"; failures=$((failures + 1)); }
}

run "unregister leftovers" regsvr32 /u /s "$MODULE"
run "not registered" "$OBLATENCY" --seconds 2
expect_rc 2
expect_text "line 1 is not registered as an audio input device"

run "bad command line" "$OBLATENCY" --buffer-ms 0
expect_rc 1
expect_text "--buffer-ms: whole milliseconds from 1 to 1000"

run "register the module" regsvr32 /s "$MODULE"
expect_rc 0

printf '; kept as it is\r\n[General]\r\niDefaultAllocatorMS=20\r\niDebugLog=0\r\n' >"$INI"
cp "$INI" before.ini
run "measure 5-ms buffers" "$OBLATENCY" --buffer-ms 5 --seconds 4 --clicks
expect_rc 0
expect_text "line 1, 5-ms buffers at 48000 Hz"
expect_text "settings: iDefaultAllocatorMS=5 in "
expect_text "buffers of 960 bytes"
expect_text "0 unreadable"
check "the settings file is back as it was" cmp -s "$INI" before.ini
# Clicks come every 250 ms: at least 10 in the 4 s, each between 1 and 200 ms late; no resync
# in so short a run of a steady host.
heard=$(sed -n 's/.* published, \([0-9]*\) heard.*/\1/p' <<<"$out")
check "at least 10 clicks heard (got ${heard:-none})" test "${heard:-0}" -ge 10
p50=$(sed -n 's/^latency ms: p50 \([0-9.]*\) .*/\1/p' <<<"$out")
check "a median latency between 1 and 200 ms (got ${p50:-none})" \
    awk -v v="${p50:-0}" 'BEGIN { exit !(v >= 1 && v <= 200) }'
expect_text "click at "

rm -f "$INI"
run "measure with no settings file" "$OBLATENCY" --buffer-ms 10 --seconds 2
expect_rc 0
expect_text "buffers of 1920 bytes"
check "no settings file is left behind" test ! -e "$INI"

run "unregister" regsvr32 /u /s "$MODULE"
finish
