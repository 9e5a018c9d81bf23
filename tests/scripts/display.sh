#!/usr/bin/env bash
# The window as real processes: SET_DISPLAY without a display, and on a private X
# server the frame ZOR_SCREENSHOT leaves; the room demo's run script.
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib/common.bash"
ROOT=$(cd "$HERE/../.." && pwd)

# Without a display the window cannot open: the message on standard error, status 0,
# and nothing after SET_DISPLAY runs.
pack nodisplay '<SET_DISPLAY 320, 240, "WINDOW"><INT a><SAVE_VAR a, "after.sav"><EXIT>'
env -u DISPLAY SDL_VIDEODRIVER=dummy ./nodisplay 2>nodisplay.err; status=$?
check "no display: status 0" same "$status" 0
check "no display: message on stderr" same "$(cat nodisplay.err)" 'Video mode set failed: OpenGL not available'
check "no display: the script stopped" test ! -e after.sav

# A private X server for the rest.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>display.txt 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$WORK"' EXIT
for _ in $(seq 100); do [ -s display.txt ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 display.txt)"
unset SDL_VIDEODRIVER

# PNG signature, then IHDR width and height as big-endian numbers.
png_size() { python3 -c '
import struct, sys
d = open(sys.argv[1], "rb").read(24)
print("%d %d" % struct.unpack(">II", d[16:24]) if d[:8] == b"\x89PNG\r\n\x1a\n" else "not a PNG")' "$1"; }

pack shot '<SET_DISPLAY 200, 100, "WINDOW"><SET_BACKGROUND_COLOR 1, 0, 0><CLEAR><RENDER><EXIT>'
ZOR_SCREENSHOT="$WORK/frame.png" ./shot; status=$?
check "screenshot run: status 0" same "$status" 0
check "screenshot is a PNG of the window's size" same "$(png_size frame.png)" "200 100"
rm frame.png
./shot
check "no picture is written without the variable" same "$(find "$WORK" -name '*.png' | wc -l)" 0

pack badmode '<SET_DISPLAY 200, 100, "WINDOWED"><EXIT>'
ZOR_ERROR_LOG="$WORK/bad.log" ./badmode; status=$?
check "bad mode word: status 0" same "$status" 0
check "bad mode word: logged" same "$(head -1 bad.log)" 'Error: SET_DISPLAY accepts only WINDOW and FULLSCREEN parameters'

# The demo's run script without a display leaves its last frame.
cp -r "$ROOT/examples/room" room
# SDL_Quit unloads the GL driver, so what it still holds at exit cannot be attributed
# under the leak checker; the in-process window tests check leaks with it kept loaded.
out=$(env -u DISPLAY ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  RUNZOR="$RUNZOR" bash room/run 2>room.err); status=$?
check "room demo: status 0" same "$status" 0
check "room demo: says where the frame is" same "$out" "room: the last frame is in $WORK/room/last-frame.png"
check "room demo: 640x480 frame" same "$(png_size room/last-frame.png)" "640 480"
# The heads-up display's light text (no channel below 217): the title at the top left,
# the counter at the top right; the middle of the top edge between them shows only the
# night sky, whose brightest star the courtyard's glow lifts to 184.
light_pixels() { python3 - "$@" <<'PY'
import struct, sys, zlib
path, x0, y0, x1, y1 = sys.argv[1], *map(int, sys.argv[2:6])
d = open(path, "rb").read()
w, h, depth, kind = struct.unpack(">IIBB", d[16:26])
raw, p = b"", 8
while p < len(d):
    n, t = struct.unpack(">I4s", d[p:p + 8])
    if t == b"IDAT":
        raw += d[p + 8:p + 8 + n]
    p += 12 + n
px = {2: 3, 6: 4}[kind]
data, stride, rows, prev = zlib.decompress(raw), w * px, [], bytearray(w * px)
for y in range(h):
    f, line = data[y * (stride + 1)], bytearray(data[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - px] if i >= px else 0
        b, c = prev[i], prev[i - px] if i >= px else 0
        pr = a + b - c
        pred = [0, a, b, (a + b) // 2, a if abs(pr - a) <= abs(pr - b) and abs(pr - a) <= abs(pr - c) else (b if abs(pr - b) <= abs(pr - c) else c)][f]
        line[i] = (line[i] + pred) & 255
    rows.append(line)
    prev = line
print(sum(1 for y in range(y0, y1) for x in range(x0, x1) if min(rows[y][x * px:x * px + 3]) > 200))
PY
}
check "room demo: the title is drawn" test "$(light_pixels room/last-frame.png 10 8 130 38)" -gt 40
check "room demo: the frame counter is drawn" test "$(light_pixels room/last-frame.png 518 10 620 32)" -gt 20
check "room demo: no text between them" same "$(light_pixels room/last-frame.png 200 8 480 38)" 0

finish
