#!/usr/bin/env bash
# Opens the line registration page in the system's property frame under a private Xvfb, once in
# English and once in Japanese, and saves a PNG of each.
#   tests/page/screenshot.sh [WIN_BUILD_DIR]    (default build/win; PNGs go into that folder)
set -eu
here=$(dirname "$(realpath "$0")")
root=$(realpath "$here/../..")
build=$(realpath "${1:-$root/build/win}")
runner="$root/cmake/wine-run.sh"
prefix="$build/screenshot-prefix"
module="$build/filter/ObAudioCapture64.ax"
tool="$build/tests/page/page_frame.exe"
for f in "$module" "$tool"; do
    [ -f "$f" ] || { echo "screenshot.sh: build $f first" >&2; exit 1; }
done

fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" </dev/null >/dev/null 2>&1 &
xvfb=$!
read -r -t 10 number <"$fifo"
rm -f "$fifo"
export DISPLAY=":$number"
stop() {
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
}
trap stop EXIT

wine_reg() { "$runner" "$prefix" reg "$@" >/dev/null; }
subst='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'

# The fonts: Wine's own (Tahoma, MS Sans Serif) and IPA Gothic for the Japanese texts.
"$runner" "$prefix" cmd /c exit >/dev/null
mkdir -p "$prefix/drive_c/windows/Fonts"
cp -n /usr/share/wine/fonts/* "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
cp -n /usr/share/fonts/opentype/ipafont-gothic/*.ttf "$prefix/drive_c/windows/Fonts/" 2>/dev/null ||
    true
# One virtual desktop, so that the frame gets its caption without a window manager.
wine_reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f /reg:64
wine_reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 640x480 /f /reg:64

shoot() { # NAME [LC_ALL]
    local name=$1 locale=${2:-}
    local ready="$build/page-$name.ready" done="$build/page-$name.done"
    rm -f "$ready" "$done"
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true # fonts and desktop are read afresh
    if [ -n "$locale" ]; then
        LC_ALL=$locale "$runner" "$prefix" "$tool" "Z:$module" "Z:$ready" "Z:$done" &
    else
        "$runner" "$prefix" "$tool" "Z:$module" "Z:$ready" "Z:$done" &
    fi
    local pid=$!
    for _ in $(seq 100); do
        [ -f "$ready" ] && break
        sleep 0.2
    done
    [ -f "$ready" ] || { echo "screenshot.sh: the frame did not come up ($name)" >&2; }
    import -window root -crop 640x480+0+0 "$build/page-$name.png"
    touch "$done"
    wait "$pid" || true
    rm -f "$ready" "$done"
    echo "$build/page-$name.png"
}

# English: "Microsoft Sans Serif" drawn with Tahoma as on Windows.
wine_reg add "$subst" /v "Microsoft Sans Serif" /d Tahoma /f /reg:64
shoot english
# Japanese: without that substitute, or the CJK glyphs are missing.
wine_reg delete "$subst" /v "Microsoft Sans Serif" /f /reg:64
shoot japanese ja_JP.UTF-8
