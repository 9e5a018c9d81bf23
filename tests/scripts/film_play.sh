#!/usr/bin/env bash
# Films made by `zorpack film` played by real programs on a private X server: each frame
# (PNG or JPEG) shows, a play runs to FINISHED, a film loaded into memory plays the same,
# and the film's music comes out. The room demo's film is what its asset maker's frames
# packed by `zorpack film` make.
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib/common.bash"
ROOT=$(cd "$HERE/../.." && pwd)

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>display.txt 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$WORK"' EXIT
for _ in $(seq 100); do [ -s display.txt ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 display.txt)"
unset SDL_VIDEODRIVER
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# Frames of 12 x 10 (not a power of two, and not whole JPEG blocks): a red PNG, a
# mid-grey JPEG, a blue PNG. A loud one-second tone for the music.
python3 - <<'PY'
import math, struct, wave, zlib

def png(name, rgb, w=12, h=10):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(rgb) * w for _ in range(h))
    open(name, "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                           chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))

def seg(marker, body):
    return bytes([0xFF, marker]) + struct.pack(">H", len(body) + 2) + body

def grey_jpeg(name, w=12, h=10):
    # Three components, one-code Huffman tables: every block is "DC 0, end of block".
    one_code = bytes([1] + [0] * 15) + b"\0"
    bits = "00" * 3 * ((w + 7) // 8) * ((h + 7) // 8)
    bits += "1" * (-len(bits) % 8)
    scan = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    open(name, "wb").write(
        b"\xff\xd8" + seg(0xDB, b"\0" + bytes([1] * 64)) +
        seg(0xC0, struct.pack(">BHHB", 8, h, w, 3) + b"\x01\x11\x00\x02\x11\x00\x03\x11\x00") +
        seg(0xC4, b"\x00" + one_code) + seg(0xC4, b"\x10" + one_code) +
        seg(0xDA, b"\x03\x01\x00\x02\x00\x03\x00\x00\x3f\x00") + scan + b"\xff\xd9")

png("0.png", (200, 30, 30))
grey_jpeg("1.jpg")
png("2.png", (20, 40, 220))
with wave.open("tone.wav", "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(22050)
    w.writeframes(b"".join(struct.pack("<h", int(20000 * math.sin(2 * math.pi * 440 * i / 22050)))
                           for i in range(22050)))
PY
"$ZORPACK" film -o test.film 0.png 1.jpg 2.png >/dev/null
"$ZORPACK" film -o music.film --music tone.wav 0.png 1.jpg 2.png >/dev/null

# The colour at the middle of a screenshot, as "R G B".
middle() { python3 - "$1" <<'PY'
import struct, sys, zlib
d = open(sys.argv[1], "rb").read()
pos, idat = 8, b""
while pos < len(d):
    n, kind = struct.unpack(">I4s", d[pos:pos + 8])
    if kind == b"IHDR":
        w, h, _, ct = struct.unpack(">IIBB", d[pos + 8:pos + 18])
    elif kind == b"IDAT":
        idat += d[pos + 8:pos + 8 + n]
    pos += 12 + n
bpp = 4 if ct == 6 else 3
raw, prev, stride = zlib.decompress(idat), bytearray(w * bpp), w * bpp
for y in range(h // 2 + 1):
    f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b, c = prev[i], (prev[i - bpp] if i >= bpp else 0)
        p = a + b - c
        pred = [0, a, b, (a + b) // 2,
                a if abs(p - a) <= abs(p - b) and abs(p - a) <= abs(p - c) else b if abs(p - b) <= abs(p - c) else c][f]
        line[i] = (line[i] + pred) & 255
    prev = line
x = w // 2
print(*prev[x * bpp:x * bpp + 3])
PY
}
# near "R G B" "R G B": every channel within 3 levels.
near() {
    local a=($1) b=($2) i
    for i in 0 1 2; do
        local d=$((a[i] - b[i]))
        [ ${d#-} -le 3 ] || { echo "  got $1, expected $2"; return 1; }
    done
}

# LOAD and PLAY_LINE fill in a script that shows the movie over a 64 x 64 window each
# frame until it reports FINISHED (or FRAMES frames have been drawn) and saves its
# status after the load, after the play and at the end.
film_script() {  # film_script NAME LOAD PLAY_LINE FRAMES
    cat >"$1.zor" <<ZOR
<SET_DISPLAY 64, 64, "WINDOW"><SET_FPS 60>
<MOVIE m><STRING s><INT i>
<$2 m, "$1.film">
<GET_MOVIE_STATUS s, m><SAVE_VAR s, "$1.loaded">
$3
<GET_MOVIE_STATUS s, m><SAVE_VAR s, "$1.played">
<LABEL frame>
<CLEAR><DRAW_SCALED_IMG m, 0, 0, 64, 64><RENDER>
<ADD i, 1>
<GET_MOVIE_STATUS s, m>
<COMPARE_STRINGS \$s, "FINISHED">{ <JP done> }
<IFS i, $4>{ <JP frame> }
<LABEL done>
<SAVE_VAR s, "$1.end">
<EXIT>
ZOR
}

# ID|what|film|load command|play line|frames|loaded, played, end status|colour at the end
while IFS='|' read -r id what film load play frames statuses colour; do
    cp "$film" "$id.film"
    film_script "$id" "$load" "$play" "$frames"
    ZOR_ERROR_LOG="$WORK/$id.log" ZOR_SCREENSHOT="$WORK/$id.png" "$RUNZOR" "$id.zor"
    status=$?
    check "$what: status 0, no error" same "$status/$(cat "$id.log" 2>/dev/null)" 0/
    check "$what: statuses" \
        same "$(cat "$id.loaded" 2>&1) $(cat "$id.played" 2>&1) $(cat "$id.end" 2>&1)" "$statuses"
    check "$what: the frame shown" near "$(middle "$id.png")" "$colour"
done <<'CASES'
first|first frame (PNG) after the load|test.film|LOAD_MOVIE||1|STOPPED STOPPED STOPPED|200 30 30
jpeg|the JPEG frame played alone|test.film|LOAD_MOVIE|<PLAY_MOVIE_FRAMES m, 1, 2, 1>|600|STOPPED PLAYING FINISHED|128 128 128
once|whole film played once|test.film|LOAD_MOVIE|<PLAY_MOVIE m, 1>|600|STOPPED PLAYING FINISHED|20 40 220
memory|whole film loaded into memory|test.film|LOAD_MOVIE_IN_MEMORY|<PLAY_MOVIE m, 1>|600|STOPPED PLAYING FINISHED|20 40 220
withmusic|film with music played once|music.film|LOAD_MOVIE|<PLAY_MOVIE m, 1>|600|STOPPED PLAYING FINISHED|20 40 220
CASES

# The music plays with the film, and only with a film that has it: a second of endless
# play through the disk audio driver.
peak() { python3 -c '
import array, sys
a = array.array("h", open(sys.argv[1], "rb").read())
print(max((abs(x) for x in a), default=0))' "$1"; }
for film in music test; do
    cp "$film.film" "loop$film.film"
    film_script "loop$film" LOAD_MOVIE '<PLAY_MOVIE m, 0>' 60
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/$film.raw" "$RUNZOR" "loop$film.zor"
    check "endless play of $film.film: still playing after 60 frames" same "$(cat "loop$film.end")" PLAYING
done
p=$(peak music.raw)
check "the film's music came out (peak $p)" test "$p" -gt 10000
p=$(peak test.raw)
check "a film without music is silent (peak $p)" same "$p" 0

# The room demo's film: the frames its asset maker draws, packed by this zorpack, give
# the film that the demo ships.
python3 "$ROOT/examples/room/make-assets" --film "$WORK/screen.film" --zorpack "$ZORPACK"
check "room demo: screen.film is what make-assets and zorpack film make" \
    cmp -s screen.film "$ROOT/examples/room/screen.film"

finish
