#!/usr/bin/env bash
# Runs a Windows program under Wine on an X display, for tests that create windows.
#   run-on-display.sh PREFIX PROGRAM [ARGS...]
#   run-on-display.sh --stop PREFIX
# Wine binds its desktop to the display of the process that started it, so windowed programs
# get a prefix of their own (PREFIX-display) whose server and desktop start on a private Xvfb.
# The server and the Xvfb stay up between runs; --stop ends both (ctest does it last).
set -u
here=$(dirname "$(realpath "$0")")
runner="$here/../../cmake/wine-run.sh"

close_inherited() {
    local fd
    for fd in /proc/$BASHPID/fd/*; do
        fd=${fd##*/}
        [[ $fd =~ ^[0-9]+$ ]] && ((fd > 2)) && eval "exec $fd>&-"
    done
}

if [ "$1" = "--stop" ]; then
    prefix=$(realpath -m "$2")-display
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null
    if [ -s "$prefix.xvfb" ]; then
        read -r pid _ <"$prefix.xvfb"
        kill "$pid" 2>/dev/null
        rm -f "$prefix.xvfb"
    fi
    exit 0
fi

prefix=$(realpath -m "$1")-display
shift
command -v Xvfb >/dev/null || exec "$runner" "$prefix" "$@" # the tests then skip themselves
mkdir -p "$(dirname "$prefix")"

start_display() (
    close_inherited
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" </dev/null \
        >/dev/null 2>&1 &
    local pid=$! number=""
    read -r -t 10 number <"$fifo"
    rm -f "$fifo"
    [ -n "$number" ] && echo "$pid $number" >"$prefix.xvfb"
    # A server left from an earlier display would keep its desktop there.
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null
    if ! grep -qs '"Desktop"="Default"' "$prefix/user.reg"; then
        # One virtual desktop: without a window manager, Wine waits about 2 s for every
        # top-level window that it hides or destroys on the X display itself.
        DISPLAY=":$number" "$runner" "$prefix" reg add 'HKCU\Software\Wine\Explorer' \
            /v Desktop /d Default /f /reg:64
        DISPLAY=":$number" "$runner" "$prefix" reg add 'HKCU\Software\Wine\Explorer\Desktops' \
            /v Default /d 1024x768 /f /reg:64
        WINEPREFIX="$prefix" wineserver -k 2>/dev/null
    fi
    true
)

(
    flock 9
    pid=""
    [ -s "$prefix.xvfb" ] && read -r pid _ <"$prefix.xvfb"
    if [ -z "$pid" ] || ! kill -0 "$pid" 2>/dev/null; then
        start_display
    fi
) 9>"$prefix.display.lock"

number=""
[ -s "$prefix.xvfb" ] && read -r _ number <"$prefix.xvfb"
if [ -z "$number" ]; then
    echo "run-on-display.sh: could not start Xvfb" >&2
    exec "$runner" "$prefix" "$@"
fi
DISPLAY=":$number" exec "$runner" "$prefix" "$@"
