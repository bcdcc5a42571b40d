#!/usr/bin/env bash
# The setup program and its uninstaller under Wine, in a prefix this test creates afresh: silent
# install of both modules, the device listed for 64-bit and 32-bit applications and recording, a
# line 2 added through the control interface of each, a reinstall that keeps an edited settings
# file, failed upgrades and a failed install into another folder that leave the installation as
# it was, uninstallers that leave the registration of a copy installed elsewhere alone, silent
# uninstalls that leave nothing of the modules in the registry, and a damaged module that fails
# a fresh install cleanly.
#   setup_cases.sh WINE_RUN PREFIX SETUP STAGE WORKDIR OBHOST OBCAPTURE OBCAPTURE32 \
#                  LINE_COMMAND LINE_COMMAND32 FAILING FAILING32
# LINE_COMMAND(32): a property page's commands from an application of that bitness; FAILING(32):
# a module of that bitness whose registration fails halfway.
set -u
WINE_RUN=$1 PREFIX=$2 SETUP=$3 STAGE=$4 WORK=$5 OBHOST=$6
declare -A OBCAPTURE=([64]=$7 [32]=$8) LINE_COMMAND=([64]=$9 [32]=${10})
declare -A FAILING=([64]=${11} [32]=${12})
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/obcapture/wine_case.sh"

version=$(sed -n 's/.*kProductVersion = "\([0-9.]*\)".*/\1/p' "$root/include/obaudio/product.h")
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ObriskAudioCapture64'
server_key='HKLM\Software\Classes\CLSID\{7C3FD5B8-2013-4807-8B6E-8D536ABCBAC8}\InprocServer32'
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

# Each registry view names its own module in the Windows folder given.
expect_servers() {
    local bits
    for bits in 64 32; do
        run "the $bits-bit view's server" reg query "$server_key" /ve /reg:$bits
        expect_value '(Default)' "$1\\ObAudioCapture$bits.ax"
    done
}

# Every key or value of the whole registry (both views) that names a module, its lines or its
# folder.
expect_registry_clean() {
    run "export the registry" regedit /E 'C:\registry.reg'
    local found
    found=$(iconv -f UTF-16 -t UTF-8 "$PREFIX/drive_c/registry.reg" | tr -d '\r' |
        grep -i -e 'obrisk' -e 'obaudiocapture')
    [ -z "$found" ] || fail "the registry still names the module: $found"
    rm -f "$PREFIX/drive_c/registry.reg"
}

# Our keys in both registry views as reg prints them: the five classes, the lines' entries in
# both categories, and the uninstall entry.
classes=({7C3FD5B8-2013-4807-8B6E-8D536ABCBAC8} {B299799F-E425-4C11-B7D5-7DEF3BFF2FF7}
    {295C008E-5848-4897-B1A3-0F45BC8FF642} {5E2298F8-BAD9-449F-B293-72B0AFAE24D1}
    {BD63492C-0564-44BE-94B5-DE5F53EEE4B7})
registration_state() {
    local k bits queries=""
    # One cmd for all queries: a Wine program costs more to start than to run.
    for bits in 64 32; do
        for k in "${classes[@]}" '{083863F1-70DE-11D0-BD40-00A0C911CE86}\Instance' \
            '{33D9A762-90C8-11D0-BD43-00A0C911CE86}\Instance'; do
            queries+="echo view $bits & reg query HKLM\\Software\\Classes\\CLSID\\$k /s /reg:$bits & "
        done
    done
    "$WINE_RUN" "$PREFIX" cmd /c "${queries}reg query $key /s /reg:64" 2>&1 </dev/null |
        tr -d '\r' | awk -v ids="$(IFS='|'; echo "${classes[*]}" | tr -d '{}')" \
        'BEGIN { RS = "" } tolower($0) ~ tolower("^view|obrisk|" ids) { print $0 "\n" }'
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

installed_files=(ObAudioCapture64.ax ObAudioCapture32.ax README-Windows.txt obmonitor.exe uninstall.exe)
expect_installed_files() {
    for f in "${installed_files[@]}" ObAudioCapture.ini; do
        [ -f "$1/$f" ] || fail "$f is not in $1"
    done
}

expect_no_installed_files() {
    for f in "${installed_files[@]}"; do
        [ ! -e "$1/$f" ] || fail "$f is still in $1"
    done
}

# A recording of line 1 by a client of the given bitness through its module: the tone of the
# host that runs.
expect_recording() {
    local nonzero
    rm -f rec.wav
    run "$2" "${OBCAPTURE[$1]}" --line 1 --seconds 2 --out rec.wav
    expect_rc 0
    nonzero=$(tail -c 96000 rec.wav 2>/dev/null | od -An -v -tx1 | tr -s ' ' '\n' | grep -vc '^00$\|^$')
    [ "$nonzero" -gt 1000 ] || fail "$2: the recording ends in silence ($nonzero bytes not zero)"
}

# The installation as files-before.txt and registry-before.txt caught it, and recording.
expect_kept_installation() {
    (cd "$dir" && md5sum ./*) >files-after.txt
    diff files-before.txt files-after.txt >/dev/null ||
        fail "$1 changed the files in $dir: $(diff files-before.txt files-after.txt)"
    registration_state >registry-after.txt
    diff registry-before.txt registry-after.txt >/dev/null ||
        fail "$1 changed the registry: $(diff registry-before.txt registry-after.txt)"
    expect_recording 64 "a recording after $1"
}

# Setup programs that fail, built while the first cases run: NAME with MODULE in place of the
# BITS-bit module.
failing_setup() {
    cp -r "$STAGE" "$1"
    cp "$3" "$1/ObAudioCapture$2.ax"
    bash "$root/tools/package/package.sh" --setup "$1" "$1-setup.exe" >"$1.txt" 2>&1
}
printf 'not a module' >not-a-module.ax
builds=()
for bits in 64 32; do
    failing_setup damaged$bits $bits not-a-module.ax &
    builds+=($!)
    failing_setup failing$bits $bits "${FAILING[$bits]}" &
    builds+=($!)
done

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
expect_servers 'C:\Program Files\Obrisk Audio Capture'
# The installed checklist finds both modules, each in its own view.
run "the installed obdoctor" "$dir/obdoctor.exe"
declare -A doctor_line=([64]=module [32]=module32)
for bits in 64 32; do
    grep -qE "^OK +${doctor_line[$bits]} +registered as C:.Program Files.Obrisk Audio Capture.ObAudioCapture$bits.ax" \
        <<<"$out" || fail "obdoctor's ${doctor_line[$bits]} line is not OK"
done

for bits in 64 32; do
    run "line 1 is listed for $bits-bit applications" "${OBCAPTURE[$bits]}" --list
    expect_text "  line 1  Obrisk Audio Capture x64"
    expect_text "Lines not registered: 2, 3, 4"
done

# A capture from a host records; while it holds the module, a reinstall is refused and changes
# nothing.
("$WINE_RUN" "$PREFIX" "$OBHOST" --line 1 --seconds 30 </dev/null >host.txt 2>&1) &
host=$!
wait_for "obhost's publishing" grep -q published host.txt
("$WINE_RUN" "$PREFIX" "${OBCAPTURE[32]}" --line 1 --seconds 5 --out tone.wav </dev/null \
    >capture.txt 2>&1
    echo $? >capture.rc) &
capture=$!
wait_for "obcapture's start" grep -q Recording capture.txt
run "reinstall while a capture uses the 32-bit module" "$SETUP" /S
expect_rc 6
expect_text "ObAudioCapture32.ax in C:\Program Files\Obrisk Audio Capture is in use"
expect_text "Nothing was changed."
wait "$capture"
kill "$host" 2>/dev/null
wait "$host" 2>/dev/null
[ "$(cat capture.rc)" = 0 ] || fail "obcapture failed: $(cat capture.txt)"
nonzero=$(tail -c 96000 tone.wav | od -An -v -tx1 | tr -s ' ' '\n' | grep -vc '^00$\|^$')
[ "$nonzero" -gt 1000 ] || fail "tone.wav ends in silence ($nonzero bytes not zero)"
expect_installed_files "$dir"

for bits in 64 32; do
    run "add line 2 from a $bits-bit application" "${LINE_COMMAND[$bits]}" add 2
    expect_rc 0
    run "line 2 is listed for $bits-bit applications" "${OBCAPTURE[$bits]}" --list
    expect_text "  line 2  Obrisk Audio Capture x64 (Line:2)"
done

printf '; my note\r\n' >>"$dir/ObAudioCapture.ini"
run "reinstall" "$SETUP" /S
expect_rc 0
grep -q '^; my note' "$dir/ObAudioCapture.ini" || fail "the reinstall replaced the edited settings"

# A failed upgrade or a failed install into another folder puts back what it changed: the
# installation keeps its files byte for byte, both views' registration with line 2 and its
# entry, and records as before.
for b in "${builds[@]}"; do
    wait "$b" || fail "a failing setup program was not built: $(cat ./*.txt)"
done
(cd "$dir" && md5sum ./*) >files-before.txt
registration_state >registry-before.txt
[ "$(grep -c 'Instance\\Obrisk Audio Capture x64 (Line:2)$' registry-before.txt)" = 2 ] ||
    fail "line 2 is not in both views: $(cat registry-before.txt)"
rm -f host.txt
("$WINE_RUN" "$PREFIX" "$OBHOST" --line 1 --seconds 120 </dev/null >host.txt 2>&1) &
host=$!
wait_for "obhost's publishing" grep -q published host.txt
run "an upgrade whose 64-bit module Windows cannot load" ./damaged64-setup.exe /S
expect_rc 3
expect_text "Windows could not load ObAudioCapture64.ax"
expect_text "Nothing was installed."
expect_kept_installation "the upgrade with a damaged module"
run "an upgrade whose registration fails" ./failing64-setup.exe /S
expect_rc 5
expect_text "ObAudioCapture64.ax was loaded, but registering it failed"
expect_kept_installation "the upgrade whose registration failed"
# Here the 64-bit module registers into the other folder, then the 32-bit one fails halfway.
second="$PREFIX/drive_c/ObriskSecond"
run "an install into another folder whose 32-bit registration fails" ./failing32-setup.exe /S \
    '/D=C:\ObriskSecond'
expect_rc 5
expect_text "ObAudioCapture32.ax was loaded, but registering it failed"
gone "$second" || fail "the failed install left $second: $(ls "$second")"
expect_kept_installation "the failed install into another folder"
expect_recording 32 "a 32-bit recording after the failed install into another folder"
kill "$host" 2>/dev/null
wait "$host" 2>/dev/null

# A copy of the zip's files in another folder: its uninstall.cmd leaves the installed device
# alone; once its install.cmd registered it there, the setup program's uninstaller leaves its
# registration alone (lines 1 and 2 of both views, now served from there).
# (A folder name with blanks and parentheses, which cmd's blocks would trip over.)
zip="$PREFIX/drive_c/Obrisk Zip (copy)"
cp -r "$STAGE" "$zip"
cd "$zip" || exit 1
run "the zip copy's uninstall.cmd while the installed copy is registered" cmd /c uninstall.cmd /nopause
expect_rc 6
expect_text 'registered from another folder, as'
expect_text '"C:\Program Files\Obrisk Audio Capture\ObAudioCapture64.ax"'
expect_text '"C:\Program Files\Obrisk Audio Capture\ObAudioCapture32.ax"'
expect_text "so it was left alone"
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
expect_servers 'C:\Obrisk Zip (copy)'
for bits in 64 32; do
    run "lines 1 and 2 are still listed for $bits-bit applications" "${OBCAPTURE[$bits]}" --list
    expect_text "  line 1  Obrisk Audio Capture x64"
    expect_text "  line 2  Obrisk Audio Capture x64 (Line:2)"
done
run "line 1 opens from the zip copy" "${OBCAPTURE[64]}" --formats --line 1
expect_text "current: 48000 Hz, 2 ch, 16 bit"
cd "$zip" || exit 1
run "the zip copy's uninstall.cmd" cmd /c uninstall.cmd /nopause
expect_rc 0
cd "$WORK" || exit 1
expect_registry_clean
for bits in 64 32; do
    run "no line after uninstalling, for $bits-bit applications" "${OBCAPTURE[$bits]}" --list
    expect_text "Lines not registered: 1, 2, 3, 4"
done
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
expect_servers 'C:\ObriskTest'
run "line 1 is still listed" "${OBCAPTURE[64]}" --list
expect_text "  line 1  Obrisk Audio Capture x64"

# The modules deleted by hand before uninstalling still leave no registration behind in either
# view, and /REMOVESETTINGS removes an edited settings file too.
printf '; my note\r\n' >>"$own/ObAudioCapture.ini"
rm "$own/ObAudioCapture64.ax" "$own/ObAudioCapture32.ax"
run "silent uninstall without the modules, removing the settings" "$own/uninstall.exe" /S /REMOVESETTINGS
expect_rc 0
wait_for "the removal of $own" gone "$own"
expect_registry_clean

# A fresh install whose 32-bit module Windows cannot load: the 64-bit one, registered by then,
# goes too.
run "install a damaged 32-bit module" ./damaged32-setup.exe /S
expect_rc 3
expect_text "Windows could not load ObAudioCapture32.ax, so it could not be registered."
expect_text "Nothing was installed."
gone "$dir" || fail "the failed install left $dir: $(ls "$dir")"
expect_registry_clean
finish
