#!/usr/bin/env bash
# The setup program and its uninstaller under Wine, in a prefix this test creates afresh: silent
# install, the device listed and recording, a line 2 added through the control interface, a
# reinstall that keeps an edited settings file, failed upgrades and a failed install into another
# folder that leave the installation as it was, uninstallers that leave the registration of a
# copy installed elsewhere alone, silent uninstalls that leave nothing of the module in the
# registry, and a damaged module that fails the install cleanly.
#   setup_cases.sh WINE_RUN PREFIX SETUP STAGE OBCAPTURE OBHOST ADD_LINE FAILING_MODULE WORKDIR
# FAILING_MODULE: a module whose registration fails halfway.
set -u
WINE_RUN=$1 PREFIX=$2 SETUP=$3 STAGE=$4 OBCAPTURE=$5 OBHOST=$6 ADD_LINE=$7 FAILING=$8 WORK=$9
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/obcapture/wine_case.sh"

version=$(sed -n 's/.*kProductVersion = "\([0-9.]*\)".*/\1/p' "$root/include/obaudio/product.h")
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ObriskAudioCapture64'
dir="$PREFIX/drive_c/Program Files/Obrisk Audio Capture"
rm -rf "$WORK"
mkdir -p "$WORK"
cd "$WORK" || exit 1

fail() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}

# A value of the last `reg query` output: reg prints "    name    type    value".
reg_value() {
    sed -n "s/^ *$1  *REG_[A-Z_]*  *//p" <<<"$out"
}

expect_value() {
    local got
    got=$(reg_value "$1")
    [ "$got" = "$2" ] || fail "$1 is '$got', expected '$2'"
}

# Every key or value of the whole registry that names the module, its lines or its folder.
expect_registry_clean() {
    run "export the registry" regedit /E 'C:\registry.reg'
    local found
    found=$(iconv -f UTF-16 -t UTF-8 "$PREFIX/drive_c/registry.reg" | tr -d '\r' |
        grep -i -e 'obrisk' -e 'obaudiocapture')
    [ -z "$found" ] || fail "the registry still names the module: $found"
    rm -f "$PREFIX/drive_c/registry.reg"
}

# The uninstaller returns at once and finishes in a copy of itself in the temporary folder.
wait_for() {
    local what=$1
    shift
    for _ in $(seq 200); do
        "$@" && return 0
        sleep 0.1
    done
    fail "$what did not happen within 20 s"
}
uninstalled() {
    [ ! -e "$1/uninstall.exe" ] && ! "$WINE_RUN" "$PREFIX" reg query "$key" /reg:64 >/dev/null 2>&1
}
gone() { [ ! -e "$1" ]; }

expect_installed_files() {
    for f in ObAudioCapture64.ax ObAudioCapture.ini README-Windows.txt obmonitor.exe uninstall.exe; do
        [ -f "$1/$f" ] || fail "$f is not in $1"
    done
}

expect_no_installed_files() {
    for f in ObAudioCapture64.ax README-Windows.txt obmonitor.exe uninstall.exe; do
        [ ! -e "$1/$f" ] || fail "$f is still in $1"
    done
}

# Our keys in the 64-bit registry view as reg prints them: the five classes, the lines' entries
# in both categories and the uninstall entry.
classes=({7C3FD5B8-2013-4807-8B6E-8D536ABCBAC8} {B299799F-E425-4C11-B7D5-7DEF3BFF2FF7}
    {295C008E-5848-4897-B1A3-0F45BC8FF642} {5E2298F8-BAD9-449F-B293-72B0AFAE24D1}
    {BD63492C-0564-44BE-94B5-DE5F53EEE4B7})
registration_state() {
    local k queries=""
    # One cmd for all queries: a Wine program costs more to start than to run.
    for k in "${classes[@]}" '{083863F1-70DE-11D0-BD40-00A0C911CE86}\Instance' \
        '{33D9A762-90C8-11D0-BD43-00A0C911CE86}\Instance'; do
        queries+="reg query HKLM\\Software\\Classes\\CLSID\\$k /s /reg:64 & "
    done
    "$WINE_RUN" "$PREFIX" cmd /c "${queries}reg query $key /s /reg:64" 2>&1 </dev/null |
        tr -d '\r' | awk -v ids="$(IFS='|'; echo "${classes[*]}" | tr -d '{}')" \
        'BEGIN { RS = "" } tolower($0) ~ tolower("obrisk|" ids) { print $0 "\n" }'
}

# A recording of line 1 through the registered module: the tone of the host that runs.
expect_recording() {
    local nonzero
    rm -f rec.wav
    run "$1" "$OBCAPTURE" --line 1 --seconds 2 --out rec.wav
    expect_rc 0
    nonzero=$(tail -c 96000 rec.wav 2>/dev/null | od -An -v -tx1 | tr -s ' ' '\n' | grep -vc '^00$\|^$')
    [ "$nonzero" -gt 1000 ] || fail "$1: the recording ends in silence ($nonzero bytes not zero)"
}

# Setup programs that fail, built while the first cases run: one whose module Windows cannot
# load, one whose module's registration fails halfway.
failing_setup() {
    cp -r "$STAGE" "$1"
    cp "$2" "$1/ObAudioCapture64.ax"
    bash "$root/tools/package/package.sh" --setup "$1" "$1-setup.exe" >"$1.txt" 2>&1
}
printf 'not a module' >not-a-module.ax
failing_setup damaged not-a-module.ax &
damaged_build=$!
failing_setup failing "$FAILING" &
failing_build=$!

# A fresh prefix: nothing of an earlier run, and no other test's registry.
WINEPREFIX="$PREFIX" wineserver -k 2>/dev/null
rm -rf "$PREFIX"
run "create the prefix" cmd /c echo ready

OB_PRETEND_NOT_ADMIN=1 run "install without administrator rights" "$SETUP" /S
expect_rc 2
expect_text "this program needs administrator rights, and it does not have them. Nothing was changed."
gone "$dir" || fail "the refused install created $dir"

run "silent install" "$SETUP" /S
expect_rc 0
expect_installed_files "$dir"
run "the uninstall entry" reg query "$key" /reg:64
expect_value DisplayName "Obrisk Audio Capture x64"
expect_value DisplayVersion "$version"
expect_value Publisher "Obrisk"
expect_value InstallLocation 'C:\Program Files\Obrisk Audio Capture'
expect_value UninstallString '"C:\Program Files\Obrisk Audio Capture\uninstall.exe"'
expect_value QuietUninstallString '"C:\Program Files\Obrisk Audio Capture\uninstall.exe" /S'
expect_value NoModify 0x1
expect_value NoRepair 0x1
size=$(($(reg_value EstimatedSize)))
[ "$size" -gt 500 ] || fail "EstimatedSize is $size KB"

run "line 1 is listed" "$OBCAPTURE" --list
expect_text "  line 1  Obrisk Audio Capture x64"
expect_text "Lines not registered: 2, 3, 4"

# A capture from a host records; while it holds the module, a reinstall is refused and changes
# nothing.
("$WINE_RUN" "$PREFIX" "$OBHOST" --line 1 --seconds 30 </dev/null >host.txt 2>&1) &
host=$!
wait_for "obhost's publishing" grep -q published host.txt
("$WINE_RUN" "$PREFIX" "$OBCAPTURE" --line 1 --seconds 5 --out tone.wav </dev/null >capture.txt 2>&1
    echo $? >capture.rc) &
capture=$!
wait_for "obcapture's start" grep -q Recording capture.txt
run "reinstall while a capture uses the module" "$SETUP" /S
expect_rc 6
expect_text "ObAudioCapture64.ax in C:\Program Files\Obrisk Audio Capture is in use"
expect_text "Nothing was changed."
wait "$capture"
kill "$host" 2>/dev/null
wait "$host" 2>/dev/null
[ "$(cat capture.rc)" = 0 ] || fail "obcapture failed: $(cat capture.txt)"
nonzero=$(tail -c 96000 tone.wav | od -An -v -tx1 | tr -s ' ' '\n' | grep -vc '^00$\|^$')
[ "$nonzero" -gt 1000 ] || fail "tone.wav ends in silence ($nonzero bytes not zero)"
expect_installed_files "$dir"

run "add line 2 through the control interface" "$ADD_LINE" 2
expect_rc 0
run "line 2 is listed" "$OBCAPTURE" --list
expect_text "  line 2  Obrisk Audio Capture x64 (Line:2)"

printf '; my note\r\n' >>"$dir/ObAudioCapture.ini"
run "reinstall" "$SETUP" /S
expect_rc 0
grep -q '^; my note' "$dir/ObAudioCapture.ini" || fail "the reinstall replaced the edited settings"

# A failed upgrade or a failed install into another folder puts back what it changed: the
# installation keeps its files byte for byte, its registration with line 2 and its entry, and
# records as before.
wait "$damaged_build" || fail "no damaged setup program: $(cat damaged.txt)"
wait "$failing_build" || fail "no failing setup program: $(cat failing.txt)"
(cd "$dir" && md5sum ./*) >files-before.txt
registration_state >registry-before.txt
grep -q 'Obrisk Audio Capture x64 (Line:2)' registry-before.txt || fail "no line 2 in: $(cat registry-before.txt)"
expect_kept_installation() {
    (cd "$dir" && md5sum ./*) >files-after.txt
    diff files-before.txt files-after.txt >/dev/null ||
        fail "$1 changed the files in $dir: $(diff files-before.txt files-after.txt)"
    registration_state >registry-after.txt
    diff registry-before.txt registry-after.txt >/dev/null ||
        fail "$1 changed the registry: $(diff registry-before.txt registry-after.txt)"
    expect_recording "a recording after $1"
}
rm -f host.txt
("$WINE_RUN" "$PREFIX" "$OBHOST" --line 1 --seconds 120 </dev/null >host.txt 2>&1) &
host=$!
wait_for "obhost's publishing" grep -q published host.txt
run "an upgrade whose module Windows cannot load" ./damaged-setup.exe /S
expect_rc 3
expect_text "Nothing was installed."
expect_kept_installation "the upgrade with a damaged module"
run "an upgrade whose registration fails" ./failing-setup.exe /S
expect_rc 5
expect_text "registering it failed"
expect_kept_installation "the upgrade whose registration failed"
second="$PREFIX/drive_c/ObriskSecond"
run "an install into another folder whose registration fails" ./failing-setup.exe /S '/D=C:\ObriskSecond'
expect_rc 5
gone "$second" || fail "the failed install left $second: $(ls "$second")"
expect_kept_installation "the failed install into another folder"
kill "$host" 2>/dev/null
wait "$host" 2>/dev/null

# A copy of the zip's files in another folder: its uninstall.cmd leaves the installed device
# alone; once its install.cmd registered it there, the setup program's uninstaller leaves its
# registration alone (lines 1 and 2, now served from there).
zip="$PREFIX/drive_c/ObriskZip"
cp -r "$STAGE" "$zip"
cd "$zip" || exit 1
run "the zip copy's uninstall.cmd while the installed copy is registered" cmd /c uninstall.cmd /nopause
expect_rc 6
expect_text 'registered from another folder, as'
expect_text '"C:\Program Files\Obrisk Audio Capture\ObAudioCapture64.ax"'
expect_text "nothing was changed"
cd "$WORK" || exit 1
registration_state >registry-after.txt
diff registry-before.txt registry-after.txt >/dev/null ||
    fail "uninstall.cmd of another copy changed the registry: $(diff registry-before.txt registry-after.txt)"
cd "$zip" || exit 1
run "the zip copy's install.cmd" cmd /c install.cmd /nopause
expect_rc 0
cd "$WORK" || exit 1

# The entry's own quiet command, as a script reads it from the registry.
run "the quiet uninstall command" reg query "$key" /v QuietUninstallString /reg:64
quiet=$(reg_value QuietUninstallString)
program=${quiet#\"}
program=${program%%\"*}
run "silent uninstall" "$program" ${quiet##*\" }
expect_rc 0
wait_for "the uninstall" uninstalled "$dir"
expect_no_installed_files "$dir"
grep -q '^; my note' "$dir/ObAudioCapture.ini" || fail "the silent uninstall removed the edited settings"
run "the zip copy's registration after the uninstall" reg query \
    'HKLM\Software\Classes\CLSID\{7C3FD5B8-2013-4807-8B6E-8D536ABCBAC8}\InprocServer32' /ve /reg:64
expect_value '(Default)' 'C:\ObriskZip\ObAudioCapture64.ax'
run "lines 1 and 2 are still listed" "$OBCAPTURE" --list
expect_text "  line 1  Obrisk Audio Capture x64"
expect_text "  line 2  Obrisk Audio Capture x64 (Line:2)"
run "line 1 opens from the zip copy" "$OBCAPTURE" --formats --line 1
expect_text "current: 48000 Hz, 2 ch, 16 bit"
cd "$zip" || exit 1
run "the zip copy's uninstall.cmd" cmd /c uninstall.cmd /nopause
expect_rc 0
cd "$WORK" || exit 1
expect_registry_clean
run "no line after uninstalling" "$OBCAPTURE" --list
expect_text "Lines not registered: 1, 2, 3, 4"
rm -rf "$dir" "$zip"

# A reinstall into a folder of one's own: the uninstaller left in the first folder then
# removes only the files there.
own="$PREFIX/drive_c/ObriskTest"
run "install again" "$SETUP" /S
expect_rc 0
run "reinstall into a chosen folder" "$SETUP" /S '/D=C:\ObriskTest'
expect_rc 0
expect_installed_files "$own"
run "the earlier folder's uninstaller" "$dir/uninstall.exe" /S
wait_for "the removal of $dir" gone "$dir"
run "its uninstall entry" reg query "$key" /v InstallLocation /reg:64
expect_value InstallLocation 'C:\ObriskTest'
run "line 1 is still listed" "$OBCAPTURE" --list
expect_text "  line 1  Obrisk Audio Capture x64"

# The module deleted by hand before uninstalling still leaves no registration behind, and
# /REMOVESETTINGS removes an edited settings file too.
printf '; my note\r\n' >>"$own/ObAudioCapture.ini"
rm "$own/ObAudioCapture64.ax"
run "silent uninstall without the module, removing the settings" "$own/uninstall.exe" /S /REMOVESETTINGS
expect_rc 0
wait_for "the removal of $own" gone "$own"
expect_registry_clean

# A setup program whose module Windows cannot load.
run "install a damaged module" ./damaged-setup.exe /S
expect_rc 3
expect_text "Windows could not load ObAudioCapture64.ax, so it could not be registered."
expect_text "Nothing was installed."
gone "$dir" || fail "the failed install left $dir: $(ls "$dir")"
expect_registry_clean
finish
