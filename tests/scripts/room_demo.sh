#!/usr/bin/env bash
# The room demo played through real X input on a private X server: without input its
# last frame is the same every run; an arrow key, the mouse or a click changes it;
# Escape ends it long before its frame limit. Its music and chime come out of the
# disk audio driver, and it runs the same, silently, when no sound device opens.
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib/common.bash"
ROOT=$(cd "$HERE/../.." && pwd)

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>display.txt 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$WORK"' EXIT
for _ in $(seq 100); do [ -s display.txt ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 display.txt)"
unset SDL_VIDEODRIVER
# SDL_Quit unloads the GL driver, so what it still holds at exit cannot be attributed
# under the leak checker; the in-process window tests check leaks with it kept loaded.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
cp -r "$ROOT/examples/room" room
FRAMES=60

# play NAME FRAMES [INPUT-COMMAND...]: runs the demo for FRAMES frames, leaving its last
# frame in NAME.png and its status in NAME.status; once its window is up, runs the
# input command (xdotool, which drives the X server through XTest).
play() {
    local name=$1 frames=$2
    shift 2
    ZOR_SCREENSHOT="$WORK/$name.png" "$RUNZOR" room/game.zor "$frames" 2>"$name.err" &
    local pid=$!
    if [ $# -gt 0 ]; then
        timeout 20 xdotool search --sync --name 'runzor - the room' >/dev/null
        "$@"
    fi
    wait $pid
    echo $? >"$name.status"
}

play base1 $FRAMES
play base2 $FRAMES
check "no input: status 0" same "$(cat base1.status)" 0
check "no input: a last frame" test -s base1.png
check "no input: the same last frame every run" cmp -s base1.png base2.png

differ() { ! cmp -s "$1" "$2"; }
# Keys and buttons are held down from the window's appearance to the end of the run: a
# press and release that both came before the demo's first frame (on a loaded machine)
# would be taken in one pump and leave no trace, as the demo's input rules have it.
play up $FRAMES xdotool keydown Up
xdotool keyup Up
check "arrow up: status 0" same "$(cat up.status)" 0
check "arrow up: the camera moved" differ base1.png up.png
play left $FRAMES xdotool keydown Left
xdotool keyup Left
check "arrow left: the camera turned" differ base1.png left.png
check "arrow left and up differ" differ up.png left.png

# The pointer is moved a little, again and again while the demo runs: the demo puts it
# back in the middle of the window at every frame.
wiggle() {
    while kill -0 "$pid" 2>/dev/null; do
        xdotool mousemove_relative 4 0
        sleep 0.05
    done &
}
play mouse $FRAMES wiggle
check "mouse: status 0" same "$(cat mouse.status)" 0
check "mouse: the camera turned" differ base1.png mouse.png

# A click on the box (under the crosshair from the start) sets it spinning; the camera
# goes on circling, so only the middle of the picture, where the box is, changes. The
# button is held down to the end: a press counts once, however long it is held, and
# a press and release that both come before the demo's first frame would be missed.
play click $FRAMES xdotool mousedown 1
xdotool mouseup 1
check "click: status 0" same "$(cat click.status)" 0
check "click: the box spins faster" differ base1.png click.png
# Pixels that differ between two PNG files of the same size: their bounding box.
changed_box() { python3 -c '
import struct, sys, zlib
def rows(name):
    d = open(name, "rb").read()
    pos, idat = 8, b""
    while pos < len(d):
        n, kind = struct.unpack(">I4s", d[pos:pos + 8])
        body = d[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, _, ct = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    bpp = 4 if ct == 6 else 3
    raw, out, prev = zlib.decompress(idat), [], bytearray(w * bpp)
    for y in range(h):
        f, line = raw[y * (w * bpp + 1)], bytearray(raw[y * (w * bpp + 1) + 1:(y + 1) * (w * bpp + 1)])
        for i in range(len(line)):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], (prev[i - bpp] if i >= bpp else 0)
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out.append(line)
        prev = line
    return w, bpp, out
w, bpp, a = rows(sys.argv[1])
_, _, b = rows(sys.argv[2])
xs, ys = [], []
for y, (ra, rb) in enumerate(zip(a, b)):
    for x in range(w):
        if ra[x * bpp:x * bpp + 3] != rb[x * bpp:x * bpp + 3]:
            xs.append(x)
            ys.append(y)
print("%d %d %d %d" % (min(xs), min(ys), max(xs), max(ys)) if xs else "none")' "$1" "$2"; }
box=$(changed_box base1.png click.png)
inside() {  # inside "X0 Y0 X1 Y1": the box lies within the window's middle 200 x 200
    set -- $1
    [ $# -eq 4 ] && [ "$1" -ge 220 ] && [ "$2" -ge 140 ] && [ "$3" -le 420 ] && [ "$4" -le 340 ]
}
check "click: only the middle, where the box is, changed ($box)" inside "$box"

# Escape ends a run of 100000 frames (half an hour at 60 a second) at once, status 0.
start=$(date +%s)
play escape 100000 xdotool keydown Escape
xdotool keyup Escape
check "escape: status 0" same "$(cat escape.status)" 0
check "escape: ended well before its frame limit" test $(($(date +%s) - start)) -lt 30

# Sound: the music plays from the start (the disk driver's output is not silent), and
# without any sound device the demo shows the same last frame.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/out.raw" play disk 60
check "disk audio: status 0" same "$(cat disk.status)" 0
peak=$(python3 -c '
import array, sys
a = array.array("h", open(sys.argv[1], "rb").read())
print(max((abs(x) for x in a), default=0))' out.raw)
check "disk audio: music came out (peak $peak)" test "$peak" -gt 1000
SDL_AUDIODRIVER=nosuchdriver play silent $FRAMES
check "no sound device: status 0" same "$(cat silent.status)" 0
check "no sound device: warned on standard error" grep -q "Couldn't set 44100 Hz 16-bit audio" silent.err
check "no sound device: the same last frame" cmp -s base1.png silent.png

# A Wii remote. With an empty device tree (no remote) the demo is as before. With the
# simulated remote holding its UP arrow the camera walks as with the Up key; the demo
# lights the remote's LED 1 while it runs and turns it off when it ends.
mkdir -p hid-empty hid
ZOR_HID_ROOT="$WORK/hid-empty" play noremote $FRAMES
check "no remote: status 0" same "$(cat noremote.status)" 0
check "no remote: the same last frame" cmp -s base1.png noremote.png
mkfifo sim.in
"$BUILD/zor-remote-sim" "$WORK/hid" --every 10 <sim.in >sim.out 2>sim.err &
sim=$!
exec 4>sim.in
for _ in $(seq 100); do [ -S hid/dev/hidraw0 ] && break; sleep 0.05; done
echo "buttons 0800" >&4
ZOR_HID_ROOT="$WORK/hid" play remote $FRAMES
echo outputs >&4
echo quit >&4
exec 4>&-
wait $sim
check "remote: status 0" same "$(cat remote.status)" 0
check "remote: the camera walked" differ base1.png remote.png
pad=" 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
check "remote: LED 1 lit" grep -qx "11 10$pad" sim.out
check "remote: LEDs off at the end" same "$(grep '^11 ' sim.out | tail -n1)" "11 00$pad"

finish
