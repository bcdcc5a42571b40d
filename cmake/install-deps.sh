#!/usr/bin/env bash
# Installs the Debian packages the builds, tests and demo need; only what is missing.
set -eu
packages=(cmake ninja-build clang libclang-rt-14-dev googletest libgtest-dev libbenchmark-dev
    mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64 wine32:i386
    fonts-wine fonts-ipafont-gothic
    xvfb xauth x11-apps imagemagick python3 python3-matplotlib python3-numpy zip unzip util-linux nsis stress-ng
    pulseaudio pulseaudio-utils)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
echo "Installing: ${missing[*]}"
# 32-bit Wine (for the 32-bit module's tests) comes from the i386 architecture.
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
