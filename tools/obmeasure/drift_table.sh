#!/usr/bin/env bash
# The drift correction's table: obmeasure.exe --tone under Wine for both modes, tones of 1 kHz
# and 10 kHz, host drifts from -2 % to +2 %, four runs at a time (lines 1 to 4, each with its
# own host). One Markdown row per run on standard output; each run's windows in OUT/.
#   tools/obmeasure/drift_table.sh [SECONDS] [OUT]     (20 s, build/drift-table)
#   BUILD=dir   build folder (build); the Wine prefix is the Windows build's own.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=${BUILD:-build}
[[ $build = /* ]] || build="$root/$build"
seconds=${1:-20}
out=${2:-$build/drift-table}
mkdir -p "$out"
exe=$build/win/tools/obmeasure/obmeasure.exe
[ -f "$exe" ] || { echo "drift_table: $exe is missing (make win first)" >&2; exit 1; }

run_one() { # line tone ppm mode
    local name="$out/t$2-d$3-m$4"
    "$root/cmake/wine-run.sh" "$build/win/wineprefix" "$exe" --line "$1" --tone "$2" \
        --drift-ppm "$3" --drift-correction "$4" --seconds "$seconds" --settle 2 \
        --windows "$(winepath_of "$name.windows")" </dev/null 2>&1 | tr -d '\r' >"$name.txt" || true
}
winepath_of() { echo "Z:${1//\//\\}"; }

jobs=()
for tone in 1000 10000; do
    for ppm in 0 100 -100 500 -500 5000 -5000 10000 -10000 20000 -20000; do
        for mode in 0 1; do
            jobs+=("$tone $ppm $mode")
        done
    done
done
i=0
while [ $i -lt ${#jobs[@]} ]; do
    for line in 1 2 3 4; do
        [ $i -lt ${#jobs[@]} ] || break
        set -- ${jobs[$i]}
        run_one "$line" "$1" "$2" "$3" &
        i=$((i + 1))
    done
    wait
done

echo "| tone | host drift | mode | windows >= 85 dB | SNR p0.1 | SNR median | pitch within 0.5 cent | cents p99 | lag p50 | lag p99 | muon buffers | resyncs | CPU |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
for job in "${jobs[@]}"; do
    set -- $job
    f="$out/t$1-d$2-m$3.txt"
    snr=$(sed -n 's/.*>= 85 dB in \([0-9.]*\) %, p0.1 \([-0-9.]*\) dB, p1 [-0-9.]* dB, median \([-0-9.]*\) dB/\1 % | \2 dB | \3 dB/p' "$f")
    pitch=$(sed -n 's/^pitch within 0.5 cent in \([0-9.]*\) % of the windows, |cents| p99 \([0-9.e+]*\)/\1 % | \2/p' "$f")
    lag=$(sed -n 's/^lag ms: p50 \([0-9.]*\)  p99 \([0-9.]*\); windows with a muon buffer \([0-9]*\), with a resync \([0-9]*\)/\1 ms | \2 ms | \3 | \4/p' "$f")
    cpu=$(sed -n 's/^cpu: \([0-9.]*\) % of one core.*/\1 %/p' "$f")
    mode=$([ "$3" = 1 ] && echo continuous || echo stepped)
    printf '| %s Hz | %s ppm | %s | %s | %s | %s | %s |\n' "$1" "$2" "$mode" "${snr:-? | ? | ?}" \
        "${pitch:-? | ?}" "${lag:-? | ? | ? | ?}" "${cpu:-?}"
done
