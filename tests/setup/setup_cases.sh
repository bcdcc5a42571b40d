#!/usr/bin/env bash
# The setup program and its uninstaller under Wine, in a prefix this test creates afresh: silent
# install, the device listed and recording, a line 2 added through the control interface, a
# reinstall that keeps an edited settings file, silent uninstalls that leave nothing of the
# module in the registry, and a damaged module that fails the install cleanly.
#   setup_cases.sh WINE_RUN PREFIX SETUP STAGE OBCAPTURE OBHOST ADD_LINE WORKDIR
set -u
WINE_RUN=$1 PREFIX=$2 SETUP=$3 STAGE=$4 OBCAPTURE=$5 OBHOST=$6 ADD_LINE=$7 WORK=$8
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
    [ ! -e "$1/uninstall.exe" ] && ! "$WINE_RUN" "$PREFIX" reg query "$key" >/dev/null 2>&1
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
run "the uninstall entry" reg query "$key"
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

# The entry's own quiet command, as a script reads it from the registry.
run "the quiet uninstall command" reg query "$key" /v QuietUninstallString
quiet=$(reg_value QuietUninstallString)
program=${quiet#\"}
program=${program%%\"*}
run "silent uninstall" "$program" ${quiet##*\" }
expect_rc 0
wait_for "the uninstall" uninstalled "$dir"
expect_no_installed_files "$dir"
grep -q '^; my note' "$dir/ObAudioCapture.ini" || fail "the silent uninstall removed the edited settings"
expect_registry_clean
run "no line after uninstalling" "$OBCAPTURE" --list
expect_text "Lines not registered: 1, 2, 3, 4"
rm -rf "$dir"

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
run "its uninstall entry" reg query "$key" /v InstallLocation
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
cp -r "$STAGE" damaged
printf 'not a module' >damaged/ObAudioCapture64.ax
bash "$root/tools/package/package.sh" --setup damaged damaged-setup.exe >/dev/null || fail "no damaged setup"
run "install a damaged module" ./damaged-setup.exe /S
expect_rc 3
expect_text "Windows could not load ObAudioCapture64.ax, so it could not be registered."
expect_text "Nothing was installed."
gone "$dir" || fail "the failed install left $dir: $(ls "$dir")"
expect_registry_clean
finish
