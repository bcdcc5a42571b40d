# Helpers for the Windows script tests: run a program under Wine in one prefix, keep its
# output and exit code, and check them. Sourced by the *_cases.sh scripts.
#   PREFIX, WINE_RUN must be set by the caller.
failures=0
out=""
rc=0

# run NAME CMD...: runs CMD under Wine, keeps its combined output in $out and its exit code in
# $rc (through a file: a command substitution loses the pipeline's status).
rc_file=$(mktemp)
# The prefix's wineserver stops with the script, on every path; a script that defines
# case_cleanup has it run first.
trap 'declare -F case_cleanup >/dev/null && case_cleanup; rm -f "$rc_file"
      WINEPREFIX="$PREFIX" wineserver -k 2>/dev/null || true' EXIT
run() {
    local name=$1
    shift
    out=$( ("$WINE_RUN" "$PREFIX" "$@" </dev/null 2>&1; echo $? >"$rc_file") | tr -d '\r')
    rc=$(cat "$rc_file")
    echo "--- $name (exit $rc)"
    echo "$out" | sed 's/^/    /'
}

expect_rc() {
    if [ "$rc" != "$1" ]; then
        echo "FAIL: expected exit $1, got $rc"
        failures=$((failures + 1))
    fi
}

expect_text() {
    if ! grep -qF -- "$1" <<<"$out"; then
        echo "FAIL: expected output to contain: $1"
        failures=$((failures + 1))
    fi
}

expect_no_text() {
    if grep -qF -- "$1" <<<"$out"; then
        echo "FAIL: expected output not to contain: $1"
        failures=$((failures + 1))
    fi
}

finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed"
        exit 1
    fi
    echo "all checks passed"
}
