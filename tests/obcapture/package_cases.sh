#!/usr/bin/env bash
# The Windows package's install.cmd and uninstall.cmd run by Wine's cmd in a prefix of their
# own: registration of both modules, the messages for each outcome, and the rights check.
#   package_cases.sh WINE_RUN PREFIX OBCAPTURE MODULE WORKDIR MODULE32 OBCAPTURE32
set -u
WINE_RUN=$1 PREFIX=$2 MODULE=$4 WORK=$5 MODULE32=$6
declare -A OBCAPTURE=([64]=$3 [32]=$7)
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$(dirname "$0")/wine_case.sh"
rm -rf "$WORK"
mkdir -p "$WORK"
# The package's own layout, as package.sh lays it out for the zip.
OB_MODULE="$MODULE" OB_MODULE32="$MODULE32" bash "$root/tools/package/package.sh" --stage "$WORK/pkg" ||
    exit 1
cd "$WORK/pkg" || exit 1
for f in install.cmd uninstall.cmd ObAudioCapture.ini README-Windows.txt; do
    grep -q $'\r$' "$f" || { echo "FAIL: $f has no CRLF line ends"; failures=$((failures + 1)); }
done

run "uninstall leftovers" cmd /c uninstall.cmd /nopause

OB_PRETEND_NOT_ADMIN=1 run "install without administrator rights" cmd /c install.cmd /nopause
expect_rc 2
expect_text "This script needs administrator rights, and it does not have them."
expect_text "Nothing was changed."
run "nothing registered after the refusal" "${OBCAPTURE[64]}" --list
expect_text "Lines not registered: 1, 2, 3, 4"

run "install" cmd /c install.cmd /nopause
expect_rc 0
expect_text 'Installation done. "Obrisk Audio Capture x64" is now an audio input device for 64-bit'
for bits in 64 32; do
    run "line 1 is a device for $bits-bit applications after installing" "${OBCAPTURE[$bits]}" --list
    expect_text "  line 1  Obrisk Audio Capture x64"
    expect_text "Lines not registered: 2, 3, 4"
done

# The sample settings file is read by a filter as it is, and keeps its comments.
run "a line reads the sample settings" "${OBCAPTURE[64]}" --formats --line 1
expect_text "current: 48000 Hz, 2 ch, 16 bit"
grep -q '^; iDebugLog: 1 writes a diagnostic log' ObAudioCapture.ini ||
    { echo "FAIL: the settings file lost its comments"; failures=$((failures + 1)); }

OB_PRETEND_NOT_ADMIN=1 run "uninstall without administrator rights" cmd /c uninstall.cmd /nopause
expect_rc 2
expect_text "needs administrator rights"

run "uninstall" cmd /c uninstall.cmd /nopause
expect_rc 0
expect_text "Removal done."
for bits in 64 32; do
    run "no line for $bits-bit applications after uninstalling" "${OBCAPTURE[$bits]}" --list
    expect_text "Lines not registered: 1, 2, 3, 4"
done

run "uninstall twice" cmd /c uninstall.cmd /nopause
expect_no_text "Removal done."
expect_text "Removal FAILED"

# A folder without the modules, a damaged 64-bit module, and a damaged 32-bit one: the 64-bit
# module, registered by then, stays and says so, and uninstall.cmd removes it.
mkdir -p "$WORK/empty" "$WORK/damaged64" "$WORK/damaged32"
cp install.cmd uninstall.cmd "$WORK/empty/"
cp install.cmd "$MODULE32" "$WORK/damaged64/"
printf 'not a module' >"$WORK/damaged64/ObAudioCapture64.ax"
cp install.cmd uninstall.cmd "$MODULE" "$WORK/damaged32/"
printf 'not a module' >"$WORK/damaged32/ObAudioCapture32.ax"
cd "$WORK/empty" || exit 1
run "install without the modules" cmd /c install.cmd /nopause
expect_rc 3
expect_text "ObAudioCapture64.ax was not found beside install.cmd"
cd "$WORK/damaged64" || exit 1
run "install a damaged 64-bit module" cmd /c install.cmd /nopause
expect_rc 3
expect_text "Windows could not load ObAudioCapture64.ax"
expect_text "Installation FAILED (code 3)."
cd "$WORK/damaged32" || exit 1
run "install a damaged 32-bit module" cmd /c install.cmd /nopause
expect_rc 3
expect_text "Windows could not load ObAudioCapture32.ax"
expect_text "ObAudioCapture64.ax stays registered: 64-bit applications can use the device, 32-bit"
expect_text "Installation FAILED (code 3)."
run "64-bit applications have the device" "${OBCAPTURE[64]}" --list
expect_text "  line 1  Obrisk Audio Capture x64"
run "its uninstall.cmd" cmd /c uninstall.cmd /nopause
expect_rc 3
expect_text "Windows could not load ObAudioCapture32.ax, so nothing of it was removed."
run "the 64-bit module is gone" "${OBCAPTURE[64]}" --list
expect_text "Lines not registered: 1, 2, 3, 4"
finish
