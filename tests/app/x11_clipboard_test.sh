#!/bin/bash
# Runs the real program on an X server against another program that uses the CLIPBOARD
# selection: text pasted in passes the code page, text copied out arrives as the characters shown,
# as plain text only, a no-break space stays one, an empty selection leaves the clipboard alone
# and a picture changes nothing. Usage: x11_clipboard_test.sh <irka> (inside tools/with-xvfb).
set -u
irka=$1
failures=0
check() { # check <what> <actual> <expected>
    if [ "$2" == "$3" ]; then echo "ok: $1"; else echo "FAIL: $1: got '$2', expected '$3'"; failures=$((failures + 1)); fi
}
for tool in xdotool xclip xprop; do
    command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

wait_until() { # wait_until <command...>: polls for up to 5 s
    for _ in $(seq 100); do "$@" && return 0; sleep 0.05; done
    return 1
}

clipboard() { xclip -selection clipboard -o 2>/dev/null; }
clipboard_is() { [ "$(clipboard)" == "$1" ]; }
offer() { # offer <type> <bytes>: another program takes the clipboard
    printf "$2" | xclip -selection clipboard -t "$1" -i
}
keys() { xdotool key --clearmodifiers "$@"; }
# Copies the whole text out, so the test can read what the text area holds.
text_of_area() { keys ctrl+a ctrl+c; sleep 0.2; clipboard; }

"$irka" &
pid=$!
win=
for _ in $(seq 200); do
    win=$(xdotool search --onlyvisible --name '^Form1$' 2>/dev/null | head -1)
    [ -n "$win" ] && break
    sleep 0.05
done
[ -n "$win" ] || { echo "FAIL: no window"; kill $pid; exit 1; }
xdotool windowactivate --sync "$win" >/dev/null 2>&1
wait_until test "$(xdotool getwindowfocus)" == "$win"

offer UTF8_STRING 'tűzőr 日\nmásodik'
keys ctrl+v
keys ctrl+a ctrl+c
wait_until clipboard_is $'tűzőr ?\nmásodik'
check "pasted through the code page, copied out as shown" "$(clipboard)" $'tűzőr ?\nmásodik'
targets=$(xclip -selection clipboard -t TARGETS -o | sort | tr '\n' ' ')
echo "targets: $targets"
check "offered as plain text" "$(grep -c 'UTF8_STRING' <<<"$targets")" 1
check "offered as plain text only" "$(grep -Ec 'html|image|uri' <<<"$targets")" 0

offer UTF8_STRING 'a\xc2\xa0b'
keys ctrl+a ctrl+v
keys ctrl+a ctrl+c
wait_until test "$(clipboard | od -An -tx1 | tr -d ' \n')" == "61c2a062"
check "a no-break space comes back as one" "$(clipboard | od -An -tx1 | tr -d ' \n')" "61c2a062"

offer UTF8_STRING 'előző'
keys ctrl+End ctrl+c ctrl+x
sleep 0.3
check "an empty selection leaves the clipboard" "$(clipboard)" "előző"

keys ctrl+a ctrl+x
wait_until clipboard_is $'a\u00a0b'
check "cut puts the selection on the clipboard" "$(clipboard)" $'a\u00a0b'
keys ctrl+v ctrl+v
check "the cut text is gone and pastes back" "$(text_of_area)" $'a\u00a0ba\u00a0b'

offer image/png '\x89PNG\r\n\x1a\n'
keys ctrl+End ctrl+v
check "a picture on the clipboard changes nothing" "$(text_of_area)" $'a\u00a0ba\u00a0b'

kill -TERM $pid
wait $pid
[ $failures -eq 0 ]
