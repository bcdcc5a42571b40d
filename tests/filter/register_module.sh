#!/usr/bin/env bash
# Registers a module with the regsvr32 of its own bitness, and checks that its classes landed in
# its own registry view; says what happened either way, so that a failure explains itself.
#   register_module.sh WINE_RUN PREFIX MODULE
set -u
WINE_RUN=$1 PREFIX=$2 MODULE=$3

# 32 or 64 from the PE header's machine field.
bits() {
    local offset machine
    offset=$(od -An -t u4 -j 60 -N 4 "$1" | tr -d ' ')
    machine=$(od -An -t x2 -j $((offset + 4)) -N 2 "$1" | tr -d ' ')
    case "$machine" in
    8664) echo 64 ;;
    014c) echo 32 ;;
    *) echo "unknown machine $machine" ;;
    esac
}

[ -f "$MODULE" ] || { echo "FAIL: no module at $MODULE"; exit 1; }
module_bits=$(bits "$MODULE")
case "$module_bits" in
32 | 64) ;;
*) echo "FAIL: $MODULE: $module_bits"; exit 1 ;;
esac

# Creating a prefix takes a while on a loaded machine; the runner holds its lock meanwhile.
start=$(date +%s)
out=$(OB_WINE_BITS=$module_bits "$WINE_RUN" "$PREFIX" regsvr32 "Z:$MODULE" </dev/null 2>&1)
rc=$?
echo "regsvr32 ($module_bits-bit) of $MODULE: exit $rc after $(($(date +%s) - start)) s"
echo "$out" | tr -d '\r' | sed 's/^/    /'
if [ "$rc" != 0 ]; then
    echo "FAIL: regsvr32 exit codes: 3 cannot load the module, 4 no DllRegisterServer, 5 it failed"
    [ -f "$PREFIX/.ob-ready" ] || echo "FAIL: the prefix $PREFIX was not set up"
    exit 1
fi

# Line 1's server entry in the module's own view names this file.
key='HKLM\Software\Classes\CLSID\{7C3FD5B8-2013-4807-8B6E-8D536ABCBAC8}\InprocServer32'
query=$("$WINE_RUN" "$PREFIX" reg query "$key" /ve /reg:"$module_bits" </dev/null 2>&1 | tr -d '\r')
want=$(basename "$MODULE")
if ! grep -qF "$want" <<<"$query"; then
    echo "FAIL: the $module_bits-bit view's $key does not name $want:"
    echo "$query" | sed 's/^/    /'
    exit 1
fi
echo "registered in the $module_bits-bit registry view"
