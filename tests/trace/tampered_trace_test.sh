#!/bin/sh
# The checker against traces with one recorded value changed: it must fail at that step and name
# the trace, the step, the field and both values. (Pictures are compared by the format test.)
#   tampered_trace_test.sh TRACE_TESTS FIXTURE_DIR
set -eu
tests=$1
fixtures=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

expect_failure() {
    what=$1
    shift
    if IRKA_TRACE_OUT="$out" "$tests" replay:bytes >"$out/log" 2>&1; then
        echo "the replay passed although $what"
        exit 1
    fi
    for pattern in "$@"; do
        if ! grep -qF -- "$pattern" "$out/log"; then
            echo "the report of $what lacks \"$pattern\":"
            cat "$out/log"
            exit 1
        fi
    done
}

cp -r "$fixtures/bytes" "$fixtures/bytes.trace" "$out/"
# A caret recorded wrongly at step 12.
sed -i 's/^\(0012 .* caret=\)[0-9]*/\1987654/' "$out/bytes.trace"
expect_failure "step 12's caret was changed" "trace bytes, step 12 (" "field caret: expected 987654, actual"

cp "$fixtures/bytes.trace" "$out/bytes.trace"
# The start text made by code no longer matching the recorded one.
sed -i 's/^\(# trace bytes .* hash \).*/\10000000000000000/' "$out/bytes.trace"
expect_failure "the start text's hash was changed" "Compared values are not the same"
echo "every changed value was reported"
