#!/usr/bin/env bash
# oblatency.exe under Wine, in a prefix of its own with a copy of the module registered, so that
# the runs touch neither the tests' prefixes nor the settings file beside the built module.
#   tools/oblatency/latency.sh [OPTIONS...]   one run of oblatency.exe with these options
#   tools/oblatency/latency.sh --table [S]    the README's latency table: 2, 5, 10 and 20 ms
#                                             buffers at host drift 0, +0.5 % and -0.5 %, S
#                                             seconds each (60), one Markdown row per run
#   BUILD=dir                                 build folder (build); the prefix is
#                                             dir/latency-prefix. Build first (make win).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=${BUILD:-build}
[[ $build = /* ]] || build="$root/$build"
prefix=$build/latency-prefix
run_dir=$build/latency-run
module_built=$build/win/filter/ObAudioCapture64.ax
oblatency_built=$build/win/tools/oblatency/oblatency.exe
for f in "$module_built" "$oblatency_built"; do
    [ -f "$f" ] || { echo "latency: $f is missing (make win first)" >&2; exit 1; }
done

run() { "$root/cmake/wine-run.sh" "$prefix" "$@"; }
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true' EXIT

mkdir -p "$run_dir/module" "$run_dir/app"
cp "$module_built" "$run_dir/module/"
cp "$oblatency_built" "$run_dir/app/"
run regsvr32 /s "$run_dir/module/ObAudioCapture64.ax" || {
    echo "latency: regsvr32 failed" >&2
    exit 1
}
oblatency=$run_dir/app/oblatency.exe

if [ "${1:-}" != "--table" ]; then
    run "$oblatency" "$@" </dev/null | tr -d '\r'
    exit "${PIPESTATUS[0]}"
fi

seconds=${2:-60}
[[ $seconds =~ ^[0-9]{1,5}$ ]] || { echo "latency: --table takes whole seconds" >&2; exit 1; }
echo "| buffer | host drift | latency p50 | p99 | max | streaming thread CPU | resyncs / min | muon buffers / min | load (1, 5, 15 min) |"
echo "|---|---|---|---|---|---|---|---|---|"
for ms in 2 5 10 20; do
    for ppm in 0 5000 -5000; do
        load=$(cut -d' ' -f1-3 /proc/loadavg)
        text=$(run "$oblatency" --buffer-ms "$ms" --drift-ppm "$ppm" --seconds "$seconds" \
            </dev/null 2>&1 | tr -d '\r') || true
        figures=$(sed -n 's/^latency ms: p50 \([0-9.]*\)  p99 \([0-9.]*\)  max \([0-9.]*\).*/\1 ms | \2 ms | \3 ms/p' <<<"$text")
        cpu=$(sed -n 's/^cpu: streaming thread \([0-9.?]*\) %.*/\1 %/p' <<<"$text")
        rates=$(sed -n 's/.*resyncs [0-9]* (\([0-9.]*\) per minute), muon buffers [0-9]* (\([0-9.]*\) per minute).*/\1 | \2/p' <<<"$text")
        printf '| %d ms | %+.1f %% | %s | %s | %s | %s |\n' "$ms" "$(awk -v p="$ppm" 'BEGIN { print p / 10000 }')" \
            "${figures:-failed | | }" "${cpu:-?}" "${rates:-? | ?}" "$load"
        [ -n "$figures" ] || sed 's/^/    /' <<<"$text" >&2
    done
done
