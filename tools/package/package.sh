#!/usr/bin/env bash
# Builds the Windows package: dist/ObAudioCapture64-<version>.zip with the two modules (for 64-bit
# and for 32-bit applications), the install and uninstall scripts, the sample settings file, the README for Windows users and the programs
# of packaging/programs.txt, and beside it dist/ObAudioCapture64-<version>-setup.exe, the setup
# program that installs the same files (packaging/setup.nsi, built with NSIS's makensis).
#   package.sh                    uses $BUILD/win and $BUILD/win32 (BUILD defaults to build),
#                                 writes dist/
#   package.sh --stage DIR        only lays the package's files out in DIR
#   package.sh --setup DIR EXE    only builds the setup program EXE from a folder laid out so
# OB_WIN_BUILD names another Windows build folder, OB_MODULE and OB_MODULE32 other module files
# (the tests and the build's own setup program pass theirs).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-build}
[[ $build = /* ]] || build="$root/$build"
win=${OB_WIN_BUILD:-"$build/win"}
module=${OB_MODULE:-"$win/filter/ObAudioCapture64.ax"}
module32=${OB_MODULE32:-"$build/win32/filter/ObAudioCapture32.ax"}

version=$(sed -n 's/.*kProductVersion = "\([0-9.]*\)".*/\1/p' "$root/include/obaudio/product.h")
[ -n "$version" ] || { echo "package: no product version in include/obaudio/product.h" >&2; exit 1; }
mapfile -t programs < <(grep -v '^#' "$root/packaging/programs.txt" | grep .)

# Windows text files: CRLF line ends (cmd.exe mis-reads labels in files with LF alone).
to_crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }

stage() {
    local dir=$1 p f needed=("$module" "$module32")
    for p in "${programs[@]}"; do
        needed+=("$win/tools/$p/$p.exe")
    done
    for f in "${needed[@]}"; do
        if [ ! -f "$f" ]; then
            echo "package: $f is missing; run 'make win' first" >&2
            exit 1
        fi
    done
    mkdir -p "$dir"
    cp "$module" "$dir/ObAudioCapture64.ax"
    cp "$module32" "$dir/ObAudioCapture32.ax"
    # The builds keep debug information for the tests; users get the files without it.
    x86_64-w64-mingw32-strip --strip-debug "$dir/ObAudioCapture64.ax"
    i686-w64-mingw32-strip --strip-debug "$dir/ObAudioCapture32.ax"
    for p in "${programs[@]}"; do
        cp "$win/tools/$p/$p.exe" "$dir/$p.exe"
        x86_64-w64-mingw32-strip --strip-debug "$dir/$p.exe"
    done
    for f in install.cmd uninstall.cmd ObAudioCapture.ini README-Windows.txt; do
        to_crlf "$root/packaging/$f" "$dir/$f"
    done
}

# The setup program from a staged folder. The files it copies as they are come from one list,
# so that a program added to packaging/programs.txt is installed and uninstalled with the rest.
setup() {
    local dir exe list p
    dir=$(realpath "$1")
    exe=$(realpath -m "$2")
    list="$exe.files.nsh"
    mkdir -p "$(dirname "$exe")"
    {
        echo '!macro OB_PLAIN_FILES ACTION'
        echo '    !insertmacro ${ACTION} "README-Windows.txt"'
        for p in "${programs[@]}"; do
            echo "    !insertmacro \${ACTION} \"$p.exe\""
        done
        echo '!macroend'
    } >"$list"
    makensis -V2 -NOCD "-DOB_VERSION=$version" "-DOB_STAGE=$dir" "-DOB_FILE_LIST=$list" \
        "-DOB_OUTFILE=$exe" "$root/packaging/setup.nsi"
    rm -f "$list"
}

case "${1:-}" in
--stage)
    stage "${2:?"--stage needs a folder"}"
    exit 0
    ;;
--setup)
    setup "${2:?"--setup needs the staged folder"}" "${3:?"--setup needs the program's path"}"
    exit 0
    ;;
"") ;;
*)
    echo "package: unknown option $1 (see the head of $0)" >&2
    exit 1
    ;;
esac

name="ObAudioCapture64-$version"
work="$build/package"
rm -rf "$work"
stage "$work/$name"
mkdir -p "$root/dist"
zipfile="$root/dist/$name.zip"
rm -f "$zipfile"
(cd "$work" && zip -q -X -r "$zipfile" "$name")
setupfile="$root/dist/$name-setup.exe"
setup "$work/$name" "$setupfile"
echo "package: $zipfile"
unzip -l "$zipfile"
echo "package: $setupfile ($(stat -c %s "$setupfile") bytes)"
