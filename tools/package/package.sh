#!/usr/bin/env bash
# Builds the Windows package: dist/ObAudioCapture64-<version>.zip with the module, the install
# and uninstall scripts, the sample settings file and the README for Windows users.
#   package.sh                 uses $BUILD/win (BUILD defaults to build), writes dist/
#   package.sh --stage DIR     only lays the package's files out in DIR (used by the tests)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-build}
[[ $build = /* ]] || build="$root/$build"
# OB_MODULE names another module file (the tests pass the one their build made).
module=${OB_MODULE:-"$build/win/filter/ObAudioCapture64.ax"}

stage_only=""
if [ "${1:-}" = "--stage" ]; then
    stage_only=${2:?"--stage needs a folder"}
fi

version=$(sed -n 's/.*kProductVersion = "\([0-9.]*\)".*/\1/p' "$root/include/obaudio/product.h")
[ -n "$version" ] || { echo "package: no product version in include/obaudio/product.h" >&2; exit 1; }
if [ ! -f "$module" ]; then
    echo "package: $module is missing; run 'make win' first" >&2
    exit 1
fi

# Windows text files: CRLF line ends (cmd.exe mis-reads labels in files with LF alone).
to_crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }

stage() {
    local dir=$1
    mkdir -p "$dir"
    cp "$module" "$dir/ObAudioCapture64.ax"
    # The build keeps debug information for the tests; users get the module without it.
    x86_64-w64-mingw32-strip --strip-debug "$dir/ObAudioCapture64.ax"
    for f in install.cmd uninstall.cmd ObAudioCapture.ini README-Windows.txt; do
        to_crlf "$root/packaging/$f" "$dir/$f"
    done
}

if [ -n "$stage_only" ]; then
    stage "$stage_only"
    exit 0
fi

name="ObAudioCapture64-$version"
work="$build/package"
rm -rf "$work"
stage "$work/$name"
mkdir -p "$root/dist"
zipfile="$root/dist/$name.zip"
rm -f "$zipfile"
(cd "$work" && zip -q -X -r "$zipfile" "$name")
echo "package: $zipfile"
unzip -l "$zipfile"
