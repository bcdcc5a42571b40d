#!/usr/bin/env bash
# Runs a Windows program under Wine in the prefix of one build folder.
#   wine-run.sh PREFIX PROGRAM [ARGS...]
# The first caller creates the prefix; every caller makes sure a persistent wineserver runs, so a
# test costs a few hundredths of a second instead of half a second.
# Each program starts on the loader of its own bitness, read from its PE header: with 32-bit
# Wine installed, /usr/bin/wine always starts the 32-bit loader, whose `reg` sees the 32-bit
# registry view and beside which 64-bit processes can vanish from Wine. Wine's own programs
# (reg, ...) named without a path start 64-bit, or 32-bit with OB_WINE_BITS=32; regsvr32 starts
# on the bitness of the module it is given.
set -u
prefix=$(realpath -m "$1")
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
alsa_conf="$prefix.alsa.conf"
# The prefix's own null device alone: with the system's alsa.conf as well, 32-bit processes
# print errors (no 32-bit plugin for its sound server hook).
export ALSA_CONFIG_PATH="$alsa_conf"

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
        "$wine64_loader" wineboot -i
        wineserver -w
        # Debian's Wine does not load its own fonts; dialogs need Tahoma and MS Sans Serif.
        mkdir -p "$prefix/drive_c/windows/Fonts"
        cp -n /usr/share/wine/fonts/* "$prefix/drive_c/windows/Fonts/" 2>/dev/null
        touch "$prefix/.ob-ready"
    fi
    if wineserver -p 2>/dev/null; then
        "$wine64_loader" wineboot
    fi
)

# 64 or 32 from the machine field of a PE file's header; nothing for anything else.
pe_bits() {
    [ -f "$1" ] || return 0
    local offset machine
    offset=$(od -An -t u4 -j 60 -N 4 "$1" 2>/dev/null | tr -d ' ')
    [ -n "$offset" ] || return 0
    machine=$(od -An -t x2 -j $((offset + 4)) -N 2 "$1" 2>/dev/null | tr -d ' ')
    case "$machine" in
    8664) echo 64 ;;
    014c) echo 32 ;;
    esac
}

# The loader for a bitness; plain `wine` where the package layout differs.
loader() {
    local path=/usr/lib/wine/wine
    [ "$1" = 64 ] && path=/usr/lib/wine/wine64
    if [ -x "$path" ]; then echo "$path"; else echo wine; fi
}

# Windows paths of the two drives the tests use, as Unix paths.
unix_path() {
    local p=${1//\\//}
    case "$p" in
    [Zz]:/*) p=${p:2} ;;
    [Cc]:/*) p="$prefix/drive_c/${p:3}" ;;
    esac
    echo "$p"
}
bits=$(pe_bits "$(unix_path "${1-}")")
# regsvr32 named without a path registers a module in the view of the module's own bitness, as
# Windows' regsvr32 does: the module named in its arguments chooses, unless OB_WINE_BITS does.
if [ -z "$bits" ] && [ -z "${OB_WINE_BITS-}" ] && [[ "${1-}" =~ ^[Rr][Ee][Gg][Ss][Vv][Rr]32(\.[Ee][Xx][Ee])?$ ]]; then
    for arg in "${@:2}"; do
        bits=$(pe_bits "$(unix_path "$arg")")
        [ -n "$bits" ] && break
    done
fi
[ -n "$bits" ] || bits=${OB_WINE_BITS:-64}
wine_loader=$(loader "$bits")
wine64_loader=$(loader 64)

mkdir -p "$(dirname "$prefix")"
(
    flock 9
    start_helpers
) 9>"$prefix.lock"

close_inherited
exec "$wine_loader" "$@"
