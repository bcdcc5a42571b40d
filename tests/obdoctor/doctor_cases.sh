#!/usr/bin/env bash
# obdoctor.exe under Wine, in a prefix of its own, against a copy of the real module and
# obhost.exe as the host: each line of the checklist good and bad. With MODULE32, the 32-bit
# module is registered beside the 64-bit one, each in its own view.
#   doctor_cases.sh WINE_RUN PREFIX OBDOCTOR MODULE OBHOST OBCAPTURE WORKDIR [MODULE32]
set -u
WINE_RUN=$1 PREFIX=$2 OBDOCTOR=$3 MODULE=$4 OBHOST=$5 OBCAPTURE=$6 WORK=$7 MODULE32=${8-}
. "$(dirname "$0")/../obcapture/wine_case.sh"

# Files and folders Wine must not write. Running as root, Wine ignores permissions, so the
# immutable attribute is used where it can be set; elsewhere the write bits are taken away.
locked=()
lock() {
    chattr +i "$1" 2>/dev/null || chmod a-w "$1"
    locked+=("$1")
    [ ! -w "$1" ]
}
unlock_all() {
    local p
    for p in "${locked[@]}"; do
        chattr -i "$p" 2>/dev/null
        chmod u+w "$p" 2>/dev/null
    done
    locked=()
}
hosts=()
stop_hosts() {
    local h
    for h in "${hosts[@]}"; do
        kill "$h" 2>/dev/null
        wait "$h" 2>/dev/null
    done
    hosts=()
}
case_cleanup() {
    stop_hosts
    unlock_all
}

# A leftover lock of an earlier run that stopped half-way.
chattr -R -i "$WORK" 2>/dev/null
rm -rf "$WORK"
mkdir -p "$WORK/mod" "$WORK/app" || exit 1
cd "$WORK" || exit 1
cp "$MODULE" mod/ObAudioCapture64.ax
[ -z "$MODULE32" ] || cp "$MODULE32" mod/ObAudioCapture32.ax
cp "$OBCAPTURE" app/obcapture.exe
win() { echo "Z:${1//\//\\}"; }
mod_win=$(win "$WORK/mod/ObAudioCapture64.ax")
mod32_win=$(win "$WORK/mod/ObAudioCapture32.ax")
ini="$WORK/mod/ObAudioCapture.ini"
temp_dir="$PREFIX/drive_c/users/$(id -un)/Temp"

# Starts obhost.exe with the given options and waits up to 20 s for it to publish.
# Its output goes to $host_log.
host_count=0
start_host() {
    host_log="host$((host_count += 1)).txt"
    ("$WINE_RUN" "$PREFIX" "$OBHOST" --seconds 60 "$@" </dev/null >"$host_log" 2>&1) &
    hosts+=($!)
    for _ in $(seq 200); do
        grep -q "published" "$host_log" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "FAIL: obhost $* did not publish: $(cat "$host_log")"
    failures=$((failures + 1))
}

# expect_json PYTHON-EXPRESSION: the last output parsed as JSON (d) satisfies it.
expect_json() {
    if ! python3 -c "import json,sys; d=json.load(sys.stdin); c={x['name']: x for x in d['checks']}; sys.exit(0 if ($1) else 1)" <<<"$out"; then
        echo "FAIL: JSON does not satisfy: $1"
        failures=$((failures + 1))
    fi
}

run "unregister leftovers" regsvr32 /u /s "$WORK/mod/ObAudioCapture64.ax"
[ -z "$MODULE32" ] || run "unregister 32-bit leftovers" regsvr32 /u /s "$WORK/mod/ObAudioCapture32.ax"

run "nothing registered" "$OBDOCTOR"
expect_rc 1
expect_text "FAIL  module    not registered: line 1's class names no module file (InprocServer32)"
expect_text "-> register the module: run install.cmd as administrator"
expect_text "FAIL  lines     no line is listed among the audio input devices"
expect_text "WARN  settings  the module is not registered"
expect_text "OK    host 1    no host publishes line 1 (the line is not added)"
expect_text "WARN  module32  the 32-bit module is not registered: 32-bit applications see no line"
expect_text "OK    apps      64-bit applications see no line; 32-bit applications see no line"
expect_text "result: 2 FAIL, 2 WARN"

run "nothing registered, as JSON" "$OBDOCTOR" --json
expect_rc 1
expect_json "c['module']['status'] == 'FAIL' and c['module']['details']['registered'] is False and d['exit_code'] == 1 and len(d['checks']) == 10"

run "bad command line" "$OBDOCTOR" --app
expect_rc 2
expect_text "--app: missing value"

run "register the module" regsvr32 /s "$WORK/mod/ObAudioCapture64.ax"
expect_rc 0
run "64-bit module only" "$OBDOCTOR"
expect_text "OK    apps      64-bit applications see line 1; 32-bit applications see no line"
if [ -n "$MODULE32" ]; then
    # The runner starts regsvr32 on the module's bitness: the 32-bit one for this module.
    run "register the 32-bit module" regsvr32 /s "$WORK/mod/ObAudioCapture32.ax"
    expect_rc 0
    run "both modules" "$OBDOCTOR"
    expect_text "OK    module    registered as $mod_win (the file exists, x64 (64-bit), version 4.11)"
    expect_text "OK    module32  registered as $mod32_win (the file exists, x86 (32-bit), version 4.11)"
    expect_text "OK    apps      64-bit applications see line 1; 32-bit applications see line 1"
fi

# A buffer duration beyond the bounds, and no host.
printf '[General]\r\niDefaultAllocatorMS=5000\r\niDefaultDelayMS=100\r\niDebugLog=0\r\n' >"$ini"
cp "$ini" ini.before
run "registered, settings bounded, no host" "$OBDOCTOR"
expect_rc 0
expect_text "OK    module    registered as $mod_win (the file exists, x64 (64-bit), version 4.11)"
expect_text 'OK    lines     listed: line 1 "Obrisk Audio Capture x64"; not added: 2, 3, 4'
expect_text "WARN  settings  $(win "$ini"): readable, writable; in force: iDefaultAllocatorMS=1000, iDefaultDelayMS=100, iDebugLog=0; the file's iDefaultAllocatorMS=5000 is kept within 1 to 1000"
expect_text "-> write iDefaultAllocatorMS within 1 to 1000"
expect_text "WARN  host 1    no host publishes line 1: the line records silence"
expect_text "-> start the host application and let it publish line 1"
cmp -s "$ini" ini.before || { echo "FAIL: obdoctor changed the settings file"; failures=$((failures + 1)); }

# A ring of 2000 bytes is shorter than one and a half of the host's 10 ms buffers.
start_host --line 1 --ring-bytes 2000
run "a ring too short for a buffer and a half" "$OBDOCTOR"
expect_rc 1
expect_text "FAIL  host 1    header version 230, ready, 48000 Hz, 2 ch, 16 bit, ring 2000 bytes (10 ms), the write position moves"
expect_text ": the ring holds less than one and a half buffers"
expect_text "-> the host publishes a header the module cannot use"
stop_hosts

# Good settings, and a capture application reading the host.
start_host --line 1
printf '[General]\r\niDefaultAllocatorMS=10\r\niDefaultDelayMS=100\r\niDebugLog=0\r\n' >"$ini"
("$WINE_RUN" "$PREFIX" "$OBCAPTURE" --line 1 --seconds 8 --out reader.wav </dev/null >reader.txt 2>&1) &
reader=$!
# The host reports its reader count every second.
for _ in $(seq 200); do
    grep -q "readers=1" "$host_log" && break
    sleep 0.1
done
run "a host with a reader" "$OBDOCTOR" --json
expect_rc 0
expect_json "c['host 1']['status'] == 'OK' and c['host 1']['details']['reader_count'] == 1 and c['host 1']['details']['client_name'] == 'obcapture.exe' and c['host 1']['details']['write_position_moves'] is True and c['settings']['status'] == 'OK'"
run "a host with a reader, as text" "$OBDOCTOR"
expect_text 'OK    host 1    header version 230, ready, 48000 Hz, 2 ch, 16 bit, ring 192000 bytes (1000 ms), the write position moves ('
expect_text 'readers 1, client "obcapture.exe"'
if [ -n "$MODULE32" ]; then
    expect_text "result: every check is OK"
else
    expect_text "result: 0 FAIL, 1 WARN" # the 32-bit module is not there
fi
wait "$reader"
stop_hosts

# A frozen host on line 1, one with its ready flag off on line 2, an old header on line 3.
start_host --line 1 --freeze-after 0.3
start_host --line 2 --unready-after 0
start_host --line 3 --version 229
sleep 1
run "frozen, not ready, old version" "$OBDOCTOR"
expect_rc 1
expect_text "FAIL  host 1    header version 230, ready, 48000 Hz, 2 ch, 16 bit, ring 192000 bytes (1000 ms), the write position stands at"
expect_text "for 200 ms; readers 0, client \"\": the host has stopped writing (the line lets go after 5 s and records silence)"
expect_text "-> restart the host application or its audio output"
expect_text "WARN  host 2    header version 230, not ready,"
expect_text "FAIL  host 3    header version 229, ready,"
expect_text "the module reads header version 230 only"
expect_text "OK    host 4    no host publishes line 4 (the line is not added)"
stop_hosts

# A settings file that cannot be written, then none at all (which obdoctor must not create).
if lock "$ini"; then
    run "unwritable settings file" "$OBDOCTOR"
    expect_text "WARN  settings  $(win "$ini"): readable, not writable; in force: iDefaultAllocatorMS=10"
    expect_text "-> to change a setting, edit the file as administrator"
    unlock_all
else
    echo "SKIP: no way to make a file unwritable for Wine here"
fi
rm -f "$ini"
run "no settings file" "$OBDOCTOR"
expect_text "OK    settings  $(win "$ini"): not there yet (the module writes it with the defaults when a line is first created); in force: iDefaultAllocatorMS=10, iDefaultDelayMS=100, iDebugLog=0"
[ ! -e "$ini" ] || { echo "FAIL: obdoctor created the settings file"; failures=$((failures + 1)); }

# The log: beside an application whose folder can be written, and in the temporary folder
# when the application's "folder" is a file or cannot be written.
app_win=$(win "$WORK/app/obcapture.exe")
run "log beside a writable application" "$OBDOCTOR" --app "$app_win"
expect_text "OK    log       a log of $app_win lands in its folder $(win "$WORK/app") (as ObAudioCap("
expect_text "the log is off (iDebugLog=1 in the settings file turns it on)"
: >not-a-folder
run "log of an application whose folder is a file" "$OBDOCTOR" --app "$(win "$WORK/not-a-folder/app.exe")"
expect_text "the application's folder $(win "$WORK/not-a-folder") cannot be written (not a folder), so its log lands in the temporary folder C:\\users\\$(id -un)\\Temp (as ObAudioCap("
ls "$WORK"/app | grep -q "obdoctor" && { echo "FAIL: a probe file was left behind"; failures=$((failures + 1)); }

# The module itself, recording from an application in a folder that cannot be written.
printf '[General]\r\niDefaultAllocatorMS=10\r\niDefaultDelayMS=100\r\niDebugLog=1\r\n' >"$ini"
if lock "$WORK/app"; then
    touch marker
    run "record from an unwritable folder with the log on" "$WORK/app/obcapture.exe" --line 1 --seconds 1 --out "$WORK/locked.wav"
    expect_rc 0
    ls "$WORK"/app | grep -q "ObAudioCap" && { echo "FAIL: a log landed in the unwritable folder"; failures=$((failures + 1)); }
    logs=$(find "$temp_dir" -maxdepth 1 -name 'ObAudioCap(*).txt' -newer marker)
    if [ -z "$logs" ] || ! grep -q "^APP Name : Obrisk Audio Capture Ver4.11" $logs; then
        echo "FAIL: no log in the temporary folder $temp_dir"
        failures=$((failures + 1))
    fi
    rm -f $logs
    run "log of an application in an unwritable folder" "$OBDOCTOR" --app "$app_win"
    expect_text "OK    log       the application's folder $(win "$WORK/app") cannot be written (access denied), so its log lands in the temporary folder C:\\users\\$(id -un)\\Temp (as ObAudioCap("
    expect_no_text "the log is off"
    unlock_all
else
    echo "SKIP: no way to make a folder unwritable for Wine here"
fi
rm -f "$ini"

# The module file removed after registration, then replaced by one marked 32-bit.
mv mod/ObAudioCapture64.ax module.keep
run "module file removed" "$OBDOCTOR"
expect_rc 1
expect_text "FAIL  module    registered as $mod_win, but that file does not exist"
expect_text "-> the module was moved or deleted after it was registered"
cp module.keep mod/ObAudioCapture64.ax
pe=$(od -An -tu4 -j60 -N4 mod/ObAudioCapture64.ax | tr -d ' ')
printf '\x4c\x01' | dd of=mod/ObAudioCapture64.ax bs=1 seek=$((pe + 4)) conv=notrunc status=none
run "module marked 32-bit" "$OBDOCTOR" --json
expect_rc 1
expect_json "c['module']['status'] == 'FAIL' and c['module']['details']['is_64_bit'] is False and '64-bit applications cannot load it' in c['module']['fact']"
cp module.keep mod/ObAudioCapture64.ax

run "unregister" regsvr32 /u /s "$WORK/mod/ObAudioCapture64.ax"
[ -z "$MODULE32" ] || run "unregister the 32-bit module" regsvr32 /u /s "$WORK/mod/ObAudioCapture32.ax"
run "nothing registered again" "$OBDOCTOR"
expect_text "FAIL  module    not registered"
finish
