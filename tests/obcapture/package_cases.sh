#!/usr/bin/env bash
# The Windows package's install.cmd and uninstall.cmd run by Wine's cmd in a prefix of their
# own: registration, the messages for each outcome, and the rights check.
#   package_cases.sh WINE_RUN PREFIX OBCAPTURE MODULE WORKDIR
set -u
WINE_RUN=$1 PREFIX=$2 OBCAPTURE=$3 MODULE=$4 WORK=$5
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$(dirname "$0")/wine_case.sh"
rm -rf "$WORK"
mkdir -p "$WORK"
# The package's own layout, as package.sh lays it out for the zip.
OB_MODULE="$MODULE" bash "$root/tools/package/package.sh" --stage "$WORK/pkg" || exit 1
cd "$WORK/pkg" || exit 1
for f in install.cmd uninstall.cmd ObAudioCapture.ini README-Windows.txt; do
    grep -q $'\r$' "$f" || { echo "FAIL: $f has no CRLF line ends"; failures=$((failures + 1)); }
done

run "uninstall leftovers" cmd /c uninstall.cmd /nopause

OB_PRETEND_NOT_ADMIN=1 run "install without administrator rights" cmd /c install.cmd /nopause
expect_rc 2
expect_text "This script needs administrator rights, and it does not have them."
expect_text "Nothing was changed."
run "nothing registered after the refusal" "$OBCAPTURE" --list
expect_text "Lines not registered: 1, 2, 3, 4"

run "install" cmd /c install.cmd /nopause
expect_rc 0
expect_text 'Installation done. "Obrisk Audio Capture x64" is now an audio input device.'
run "line 1 is a device after installing" "$OBCAPTURE" --list
expect_text "  line 1  Obrisk Audio Capture x64"
expect_text "Lines not registered: 2, 3, 4"

# The sample settings file is read by a filter as it is, and keeps its comments.
run "a line reads the sample settings" "$OBCAPTURE" --formats --line 1
expect_text "current: 48000 Hz, 2 ch, 16 bit"
grep -q '^; iDebugLog: 1 writes a diagnostic log' ObAudioCapture.ini ||
    { echo "FAIL: the settings file lost its comments"; failures=$((failures + 1)); }

OB_PRETEND_NOT_ADMIN=1 run "uninstall without administrator rights" cmd /c uninstall.cmd /nopause
expect_rc 2
expect_text "needs administrator rights"

run "uninstall" cmd /c uninstall.cmd /nopause
expect_rc 0
expect_text "Removal done."
run "no line after uninstalling" "$OBCAPTURE" --list
expect_text "Lines not registered: 1, 2, 3, 4"

run "uninstall twice" cmd /c uninstall.cmd /nopause
expect_no_text "Removal done."
expect_text "Removal FAILED"

# A folder without the module, and a damaged module.
mkdir -p "$WORK/empty" "$WORK/damaged"
cp install.cmd uninstall.cmd "$WORK/empty/"
cp install.cmd "$WORK/damaged/"
printf 'not a module' >"$WORK/damaged/ObAudioCapture64.ax"
cd "$WORK/empty" || exit 1
run "install without the module" cmd /c install.cmd /nopause
expect_rc 3
expect_text "ObAudioCapture64.ax was not found beside install.cmd"
cd "$WORK/damaged" || exit 1
run "install a damaged module" cmd /c install.cmd /nopause
expect_rc 3
expect_text "Windows could not load ObAudioCapture64.ax"
expect_text "Installation FAILED (code 3)."
finish
