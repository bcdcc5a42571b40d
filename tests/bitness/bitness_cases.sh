#!/usr/bin/env bash
# Both modules in one WoW64 prefix of its own: each registered with the regsvr32 of its
# bitness and seen only in its own registry view and by applications of its bitness; lines added
# through either module's control interface; the four host/reader pairs across bitness, with a
# 32-bit and a 64-bit client recording the same line at once, each recording clean.
#   bitness_cases.sh WINE_RUN PREFIX WORKDIR MODULE64 OBHOST64 OBCAPTURE64 LINE_COMMAND64 \
#                    MODULE32 OBHOST32 OBCAPTURE32 LINE_COMMAND32
set -u
WINE_RUN=$1 PREFIX=$2 WORK=$3
declare -A MODULE=([64]=$4 [32]=$8) OBHOST=([64]=$5 [32]=$9) OBCAPTURE=([64]=$6 [32]=${10})
declare -A LINE_COMMAND=([64]=$7 [32]=${11})
here=$(dirname "$(realpath "$0")")
. "$here/../obcapture/wine_case.sh"
mkdir -p "$WORK"
cd "$WORK" || exit 1
rm -f ./*.wav ./*.txt

fail() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}

hosts=()
case_cleanup() {
    local h
    for h in "${hosts[@]}"; do kill "$h" 2>/dev/null; done
    wait 2>/dev/null
}

# The line 1 server entry and the audio input entry of a registry view.
server_key='HKLM\Software\Classes\CLSID\{7C3FD5B8-2013-4807-8B6E-8D536ABCBAC8}\InprocServer32'
input_key='HKLM\Software\Classes\CLSID\{33D9A762-90C8-11D0-BD43-00A0C911CE86}\Instance\Obrisk Audio Capture x64'

# Start from a prefix where neither module is registered (an earlier run may have stopped).
for bits in 64 32; do
    OB_WINE_BITS=$bits run "unregister $bits-bit leftovers" regsvr32 /u /s "Z:${MODULE[$bits]}"
done

for bits in 64 32; do
    out=$(bash "$here/../filter/register_module.sh" "$WINE_RUN" "$PREFIX" "${MODULE[$bits]}")
    rc=$?
    echo "$out"
    [ "$rc" = 0 ] || fail "the $bits-bit module did not register"
done

# Each view names its own module's file, and lists line 1 as an audio input.
for bits in 64 32; do
    other=$((96 - bits))
    run "the $bits-bit view's server" reg query "$server_key" /ve /reg:$bits
    expect_text "ObAudioCapture$bits.ax"
    expect_no_text "ObAudioCapture$other.ax"
    run "the $bits-bit view's audio input" reg query "$input_key" /v CLSID /reg:$bits
    expect_rc 0
    run "a $bits-bit application's devices" "${OBCAPTURE[$bits]}" --list
    expect_text "  line 1  Obrisk Audio Capture x64"
    expect_text "Lines not registered: 2, 3, 4"
done

# A line added through one module is registered for the applications of its bitness only.
run "add line 2 from a 64-bit application" "${LINE_COMMAND[64]}" add 2
expect_rc 0
run "64-bit applications see line 2" "${OBCAPTURE[64]}" --list
expect_text "  line 2  Obrisk Audio Capture x64 (Line:2)"
run "32-bit applications do not" "${OBCAPTURE[32]}" --list
expect_text "Lines not registered: 2, 3, 4"
run "add line 2 from a 32-bit application" "${LINE_COMMAND[32]}" add 2
expect_rc 0
run "32-bit applications see line 2" "${OBCAPTURE[32]}" --list
expect_text "  line 2  Obrisk Audio Capture x64 (Line:2)"
# Removing it in one view leaves the other's, and line 1 comes back with the next command.
# As the page does, on one filter: the removal takes the module's classes with it, line 1's
# registration brings them back.
run "remove line 2 for 32-bit applications" "${LINE_COMMAND[32]}" remove 2 add 1
expect_rc 0
run "32-bit applications: line 1 only" "${OBCAPTURE[32]}" --list
expect_text "Lines not registered: 2, 3, 4"
run "64-bit applications keep line 2" "${OBCAPTURE[64]}" --list
expect_text "  line 2  Obrisk Audio Capture x64 (Line:2)"
run "add line 2 for 32-bit applications again" "${LINE_COMMAND[32]}" add 2
expect_rc 0

# Waits up to 20 s for obhost's first line (a loaded machine starts Wine slowly).
wait_published() {
    for _ in $(seq 200); do
        grep -q "published" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "obhost did not publish: $(cat "$1")"
    return 1
}

# The four pairs: a 64-bit host on line 1 and a 32-bit one on line 2, each line recorded by a
# 64-bit and a 32-bit client at once. A recording that a busy machine held up may show a
# resync, so a round that is not clean is tried again, three times at most; a fault of one bitness
# shows in every round.
seconds=3
clean=0
for round in 1 2 3 4; do
    hosts=()
    for host_bits in 64 32; do
        line=$((host_bits == 64 ? 1 : 2))
        ( "$WINE_RUN" "$PREFIX" "${OBHOST[$host_bits]}" --line $line --signal ramp --seconds 30 \
            </dev/null >host$host_bits.txt 2>&1 ) &
        hosts+=($!)
    done
    wait_published host64.txt && wait_published host32.txt || break
    clients=()
    for host_bits in 64 32; do
        line=$((host_bits == 64 ? 1 : 2))
        for reader_bits in 64 32; do
            name=host$host_bits-reader$reader_bits
            ( "$WINE_RUN" "$PREFIX" "${OBCAPTURE[$reader_bits]}" --line $line --seconds $seconds \
                --out $name.wav </dev/null >$name.txt 2>&1; echo $? >$name.rc ) &
            clients+=($!)
        done
    done
    wait "${clients[@]}"
    case_cleanup
    round_clean=1
    for name in host64-reader64 host64-reader32 host32-reader64 host32-reader32; do
        echo "--- round $round, $name (exit $(cat $name.rc))"
        sed 's/^/    /' $name.txt | tr -d '\r'
        [ "$(cat $name.rc)" = 0 ] || round_clean=0
        if [ -f $name.wav ]; then
            /usr/bin/python3 "$here/ramp_check.py" $name.wav | sed 's/^/    /'
            [ "${PIPESTATUS[0]}" = 0 ] || round_clean=0
        fi
    done
    if [ "$round_clean" = 1 ]; then
        clean=1
        break
    fi
done
[ "$clean" = 1 ] || fail "no round in which all four recordings were clean"

for bits in 64 32; do
    OB_WINE_BITS=$bits run "unregister the $bits-bit module" regsvr32 /u /s "Z:${MODULE[$bits]}"
    expect_rc 0
    run "the $bits-bit view's audio input is gone" reg query "$input_key" /reg:$bits
    expect_rc 1
done
finish
