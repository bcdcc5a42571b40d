#!/usr/bin/env bash
# A host killed while obcapture.exe records through the registered module, and started again at
# once; host_restart_case.exe runs the processes and checks the recording.
#   restart_case.sh WINE_RUN PREFIX MODULE HARNESS WORKDIR
set -u
WINE_RUN=$1 PREFIX=$2 MODULE=$3 HARNESS=$4 WORK=$5
. "$(dirname "$0")/wine_case.sh"
mkdir -p "$WORK"
cd "$WORK" || exit 1

run "register the module" regsvr32 /s "$MODULE"
expect_rc 0
# The folder in Wine's form: drive Z: is the root of the file system.
run "kill and restart the host" "$HARNESS" "Z:${WORK//\//\\}"
expect_rc 0
run "unregister" regsvr32 /u /s "$MODULE"
finish
