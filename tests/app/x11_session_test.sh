#!/bin/bash
# Runs the real program on an X server with a window manager: it comes up maximised as "Form1",
# restores to its designed outer frame, ignores its arguments and the signals of a failed write,
# and ends with exit code 0 on a close request and on SIGTERM.
# Usage: x11_session_test.sh <irka> (inside tools/with-xvfb).
set -u
irka=$1
failures=0
check() { # check <what> <actual> <expected>
    if [ "$2" == "$3" ]; then echo "ok: $1"; else echo "FAIL: $1: got '$2', expected '$3'"; failures=$((failures + 1)); fi
}
for tool in xdotool wmctrl xwininfo xprop; do
    command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

wait_for_window() { # prints the client window id of Form1 once it is mapped and managed
    for _ in $(seq 200); do
        local id
        id=$(xdotool search --onlyvisible --name '^Form1$' 2>/dev/null | head -1)
        if [ -n "$id" ] && xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; then echo "$id"; return 0; fi
        sleep 0.05
    done
    return 1
}

wait_until() { # wait_until <command...>: polls for up to 5 s
    for _ in $(seq 100); do "$@" && return 0; sleep 0.05; done
    return 1
}

outer_frame() { # prints WxH+X+Y of the window manager's frame around a client window
    local frame
    frame=$(xwininfo -id "$1" -children | awk '/Parent window id/ {print $4}')
    xwininfo -id "$frame" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h "+" x "+" y}'
}

# Qt's own options are ignored: -platform offscreen would otherwise keep the window off the screen.
"$irka" -platform offscreen -style windows /nonexistent &
pid=$!
win=$(wait_for_window) || { echo "FAIL: no window"; kill $pid; exit 1; }
check "maximised" "$(xprop -id "$win" _NET_WM_STATE | grep -c 'MAXIMIZED_VERT.*MAXIMIZED_HORZ\|MAXIMIZED_HORZ.*MAXIMIZED_VERT')" 1
check "window class" "$(xprop -id "$win" WM_CLASS | cut -d= -f2)" ' "irka", "irka"'

wmctrl -i -r "$win" -b remove,maximized_vert,maximized_horz
wait_until test "$(outer_frame "$win")" == "585x429+200+113"
check "restored outer frame" "$(outer_frame "$win")" "585x429+200+113"

wmctrl -i -c "$win"
wait $pid
check "exit code after a close request" $? 0

# Started with both at their defaults, the program ignores SIGPIPE (13) and SIGXFSZ (25) itself,
# so that a failed write is an error and never ends it.
env --default-signal=PIPE,XFSZ "$irka" &
pid=$!
wait_for_window >/dev/null || { echo "FAIL: no window"; kill $pid; exit 1; }
ignored=$(awk '/^SigIgn:/ {print $2}' /proc/$pid/status)
check "SIGPIPE ignored" $(( (0x$ignored >> 12) & 1 )) 1
check "SIGXFSZ ignored" $(( (0x$ignored >> 24) & 1 )) 1
kill -TERM $pid
wait $pid
check "exit code after SIGTERM" $? 0

[ $failures -eq 0 ]
