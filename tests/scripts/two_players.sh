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
timeout 60 "$RUNZOR" host.zor >host.out 2>&1 &
host=$!
# Both programs title their windows alike: the host's is the one there before player 2
# joins (and the host's server is listening by then).
windows() { xdotool search --name "player 1: " 2>/dev/null; }
host_window=
for _ in $(seq 100); do
    host_window=$(windows | head -n1)
    [ -n "$host_window" ] && break
    sleep 0.1
done
timeout 60 "$RUNZOR" join.zor >join.out 2>&1 &
join=$!
join_window=
for _ in $(seq 100); do
    join_window=$(windows | grep -vx "$host_window" | head -n1)
    [ -n "$join_window" ] && break
    sleep 0.1
done
check "host window opened" test -n "$host_window"
check "join window opened" test -n "$join_window"

title() { xdotool getwindowname "$1" 2>/dev/null; }
check "titles start at the starting positions" same "$(title "$host_window")" "player 1: 100,100  player 2: 200,200"

# Without a window manager the keyboard focus follows the pointer.
xdotool mousemove --window "$join_window" 100 100
sleep 0.3
xdotool keydown Right
sleep 0.5
xdotool keyup Right
x2() { title "$1" | sed -n 's/.*player 2: \([0-9-]*\),.*/\1/p'; }
moved=""
for _ in $(seq 50); do
    h=$(x2 "$host_window") j=$(x2 "$join_window")
    [ -n "$h" ] && [ "$h" = "$j" ] && [ "$h" -gt 200 ] && { moved=$h; break; }
    sleep 0.1
done
check "player 2 moved right, the same in both windows" test -n "$moved"
# At 60 frames a second half a second of key moves a few dozen frames' worth, 2 pixels each.
check "the move is paced by the frame rate" test "${moved:-0}" -lt 400
check "player 1 did not move" same "$(title "$host_window" | sed -n 's/player 1: \([0-9,]*\) .*/\1/p')" "100,100"

# Escape in each window ends that program with status 0.
xdotool mousemove --window "$join_window" 100 100
sleep 0.2
xdotool key Escape
wait $join; join_status=$?
join=
xdotool mousemove --window "$host_window" 100 100
sleep 0.2
xdotool key Escape
wait $host; host_status=$?
host=
check "join ended by Escape, status 0" same "$join_status" 0
check "host ended by Escape, status 0" same "$host_status" 0
check "nothing on the programs' output" same "$(cat host.out join.out)" ""

finish
