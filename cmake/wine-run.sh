#!/usr/bin/env bash
# Runs a Windows program under Wine in the prefix of one build folder.
#   wine-run.sh PREFIX PROGRAM [ARGS...]
# The first caller creates the prefix; every caller makes sure a persistent wineserver runs, so a
# test costs a few hundredths of a second instead of half a second.
set -u
prefix=$(realpath -m "$1")
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
alsa_conf="$prefix.alsa.conf"
export ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$alsa_conf"

# ctest leaks a descriptor into its children; Wine's server and services inherit what they get
# and ctest then waits on the pipes until they exit.
close_inherited() {
    local fd
    for fd in /proc/$BASHPID/fd/*; do
        fd=${fd##*/}
        [[ $fd =~ ^[0-9]+$ ]] && ((fd > 2)) && eval "exec $fd>&-"
    done
}

start_helpers() (
    close_inherited
    exec </dev/null >/dev/null 2>&1
    if [ ! -f "$prefix/.ob-ready" ]; then
        mkdir -p "$prefix"
        printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$alsa_conf"
        wineboot -i
        wineserver -w
        # Debian's Wine does not load its own fonts; dialogs need Tahoma and MS Sans Serif.
        mkdir -p "$prefix/drive_c/windows/Fonts"
        cp -n /usr/share/wine/fonts/* "$prefix/drive_c/windows/Fonts/" 2>/dev/null
        touch "$prefix/.ob-ready"
    fi
    if wineserver -p 2>/dev/null; then
        wine wineboot
    fi
)

mkdir -p "$(dirname "$prefix")"
(
    flock 9
    start_helpers
) 9>"$prefix.lock"

close_inherited
exec wine "$@"
