#!/bin/sh
# The checker against traces with one recorded value changed: it must fail at that step and name
# the trace, the step, the field and both values.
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

# A picture of another step of the same size (the size stands in bytes 16-23 of a PNG) in place
# of the first one that has such a twin.
cp "$fixtures/bytes.trace" "$out/bytes.trace"
size() { head -c 24 "$1" | tail -c 8 | od -An -tx1; }
swapped=
for shot in "$out"/bytes/*.png; do
    for other in "$out"/bytes/*.png; do
        if [ -z "$swapped" ] && [ "$other" != "$shot" ] && [ "$(size "$other")" = "$(size "$shot")" ] \
            && ! cmp -s "$other" "$shot"; then
            cp "$other" "$shot"
            swapped=$(basename "$shot")
        fi
    done
done
[ -n "$swapped" ] || { echo "no two pictures of the same size"; exit 1; }
expect_failure "the picture $swapped was swapped" "field shot ($swapped):" "pixels differ, the first at ("

# The start text made by code no longer matching the recorded one.
sed -i 's/^\(# trace bytes .* hash \).*/\10000000000000000/' "$out/bytes.trace"
expect_failure "the start text's hash was changed" "Compared values are not the same"
echo "every changed value was reported"
