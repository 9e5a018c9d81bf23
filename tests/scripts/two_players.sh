#!/usr/bin/env bash
# The two-player example as a player runs it: host.zor and join.zor in two windows on a
# private X server, talking over loopback. An arrow key held in the joining window moves
# player 2 in both windows' titles; Escape ends each program.
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib/common.bash"
ROOT=$(cd "$HERE/../.." && pwd)

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>display.txt 2>/dev/null &
xvfb=$!
host= join=
trap 'kill $host $join 2>/dev/null; kill $xvfb 2>/dev/null; wait 2>/dev/null; rm -rf "$WORK"' EXIT
for _ in $(seq 100); do [ -s display.txt ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 display.txt)"
unset SDL_VIDEODRIVER
# The GL driver is unloaded at SDL_Quit; what it holds then cannot be attributed.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

cp -r "$ROOT/examples/two_players" game
cd game
# The programs' windows are found by their process ids (_NET_WM_PID): both titles read
# alike, and a window can be replaced while the display opens.
window_of() {
    local w
    for _ in $(seq 300); do  # generous: under the sanitizers on a busy machine
        w=$(xdotool search --all --onlyvisible --pid "$1" --name "player 1: " 2>/dev/null | tail -n1)
        [ -n "$w" ] && { echo "$w"; return; }
        sleep 0.1
    done
}
# Waits up to 30 s for a program to end; its status, or 124 when it had to be killed.
wait_for() {
    for _ in $(seq 300); do
        kill -0 "$1" 2>/dev/null || { wait "$1"; return; }
        sleep 0.1
    done
    kill "$1" 2>/dev/null
    wait "$1" 2>/dev/null
    return 124
}
"$RUNZOR" host.zor >host.out 2>&1 &
host=$!
# The host's window is up (and its server listening) before player 2 joins.
host_window=$(window_of $host)
"$RUNZOR" join.zor >join.out 2>&1 &
join=$!
join_window=$(window_of $join)
check "host window opened" test -n "$host_window"
check "join window opened" test -n "$join_window"

title() { xdotool getwindowname "$1" 2>/dev/null; }
check "titles start at the starting positions" same "$(title "$host_window")" "player 1: 100,100  player 2: 200,200"

# Keys are typed (XTest) into the window given the keyboard focus: without a window
# manager both windows open at the same place, so the pointer, which the focus would
# otherwise follow, cannot tell them apart. A key is held across a few frames, since
# the programs poll the keyboard once a frame.
press() {  # press WINDOW KEY SECONDS
    xdotool windowfocus "$1"
    sleep 0.2
    xdotool keydown "$2"
    sleep "$3"
    xdotool keyup "$2"
}
press "$join_window" Right 0.5
x2() { title "$1" | sed -n 's/.*player 2: \([0-9-]*\),.*/\1/p'; }
moved=""
for _ in $(seq 150); do
    h=$(x2 "$host_window") j=$(x2 "$join_window")
    [ -n "$h" ] && [ "$h" = "$j" ] && [ "$h" -gt 200 ] && { moved=$h; break; }
    sleep 0.1
done
check "player 2 moved right, the same in both windows" test -n "$moved" ||
    echo "  titles: '$(title "$host_window")' and '$(title "$join_window")'"
# At 60 frames a second half a second of key moves a few dozen frames' worth, 2 pixels each.
check "the move is paced by the frame rate" test "${moved:-0}" -lt 400
check "player 1 did not move" same "$(title "$host_window" | sed -n 's/player 1: \([0-9,]*\) .*/\1/p')" "100,100"

# Escape in each window ends that program with status 0.
press "$join_window" Escape 0.3
wait_for $join; join_status=$?
join=
press "$host_window" Escape 0.3
wait_for $host; host_status=$?
host=
check "join ended by Escape, status 0" same "$join_status" 0
check "host ended by Escape, status 0" same "$host_status" 0
check "nothing on the programs' output" same "$(cat host.out join.out)" ""

finish
