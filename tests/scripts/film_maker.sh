#!/usr/bin/env bash
# The film maker, `zorpack film`: bad input is refused with one clear line and status 1,
# leaving no film and no temporary file behind; a good film holds its header, frame
# records, table and music byte for byte as the film player reads them.
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib/common.bash"

# Small pictures made here: PNGs of one colour, and mid-grey JPEGs written marker by
# marker (three components, one-code Huffman tables: every 8 x 8 block is "DC 0, end of
# block").
fixture() { python3 - "$@" <<'PY'
import struct, sys, zlib

def png(w, h, rgb=(200, 30, 30)):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(rgb) * w for _ in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))

def seg(marker, body):
    return bytes([0xFF, marker]) + struct.pack(">H", len(body) + 2) + body

def jpeg(w, h, sof=0xC0, app=b"", fill=b""):
    one_code = bytes([1] + [0] * 15) + b"\0"
    blocks = 3 * ((w + 7) // 8) * ((h + 7) // 8)
    bits = "00" * blocks
    bits += "1" * (-len(bits) % 8)
    scan = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    return (b"\xff\xd8" + app + seg(0xDB, b"\0" + bytes([1] * 64)) + fill +
            seg(sof, struct.pack(">BHHB", 8, h, w, 3) + b"\x01\x11\x00\x02\x11\x00\x03\x11\x00") +
            seg(0xC4, b"\x00" + one_code) + seg(0xC4, b"\x10" + one_code) +
            seg(0xDA, b"\x03\x01\x00\x02\x00\x03\x00\x00\x3f\x00") + scan + b"\xff\xd9")

kind, path = sys.argv[1], sys.argv[2]
w, h = (int(v) for v in sys.argv[3:5]) if len(sys.argv) > 4 else (8, 8)
data = {
    "png": lambda: png(w, h),
    "png-blue": lambda: png(w, h, (20, 40, 220)),
    "png-cut": lambda: png(w, h)[:-20],
    "png-no-ihdr": lambda: png(w, h)[:8] + png(w, h)[33:],
    "jpeg": lambda: jpeg(w, h),
    # A progressive frame header after an EXIF-like APP1 segment and fill bytes.
    "jpeg-app": lambda: jpeg(w, h, 0xC2, seg(0xE1, b"Exif\0\0" + bytes(300)), b"\xff\xff"),
    "jpeg-no-sof": lambda: b"\xff\xd8" + seg(0xDB, b"\0" + bytes([1] * 64)) + seg(0xDA, b"\x01") + b"\xff\xd9",
}[kind]()
open(path, "wb").write(data)
PY
}

fixture png a.png 8 8
fixture png b16.png 16 8
fixture png-cut cut.png
fixture png-no-ihdr noihdr.png
fixture jpeg-no-sof nosof.jpg
echo 'just text' > notes.txt
mkdir empty fakes
echo 'text' > empty/readme.txt
echo 'not a picture' > fakes/fake.png
: > empty.wav
echo 'old film' > kept.film
cp a.png same.film

# Refusals: the arguments after `zorpack film`, and the first line on standard error.
# Every one exits 1 and writes no film (kept.film keeps its old bytes) and no temporary
# file.
while IFS='|' read -r name args message; do
    eval "set -- $args"
    "$ZORPACK" film "$@" >refused.out 2>refused.err
    status=$?
    check "refused, $name: status 1" same "$status" 1
    check "refused, $name: message" same "$(head -n1 refused.err)" "zorpack film: $message"
    check "refused, $name: nothing on standard output" same "$(cat refused.out)" ""
    check "refused, $name: no film, no temporary file" \
        same "$(ls *.film *.zorpack-tmp 2>/dev/null | tr '\n' ' ')/$(cat kept.film)" "kept.film same.film /old film"
done <<'CASES'
no pictures|-o kept.film|no pictures given
no output|a.png|no output film given (-o OUT.film)
output not named as a film|-o out.mov a.png|the output's name 'out.mov' must contain .film or .flm: LOAD_MOVIE knows a film by its name
unknown option|-o kept.film --speed 3 a.png|unknown option '--speed'
option without its value|a.png -o|-o needs a value
rate 0|-o kept.film --rate 0 a.png|the rate must be a whole number of frames per second from 1 to 1000, not '0'
rate 1001|-o kept.film --rate=1001 a.png|the rate must be a whole number of frames per second from 1 to 1000, not '1001'
rate not a whole number|-o kept.film --rate 12.5 a.png|the rate must be a whole number of frames per second from 1 to 1000, not '12.5'
size without a height|-o kept.film --size 64 a.png|--size must be WIDTHxHEIGHT in pixels, such as 320x240 (each from 1 to 16384), not '64'
size of 0|-o kept.film --size 0x8 a.png|--size must be WIDTHxHEIGHT in pixels, such as 320x240 (each from 1 to 16384), not '0x8'
missing picture|-o kept.film a.png missing.png|cannot read 'missing.png': No such file or directory
a file that is no picture|-o kept.film a.png notes.txt|'notes.txt' is not a PNG or JPEG picture
a folder with a false .png|-o kept.film fakes|'fakes/fake.png' is not a PNG or JPEG picture
a folder without pictures|-o kept.film empty|the folder 'empty' holds no PNG or JPEG pictures
sizes differ|-o kept.film a.png a.png b16.png|'b16.png' is 16x8, but the film's frames are 8x8 (the size of 'a.png', the first picture); pictures are not scaled: make every frame the same size
size other than --size|-o kept.film --size 16x16 a.png|'a.png' is 8x8, but the film's frames are 16x16 (the size of --size 16x16); pictures are not scaled: make every frame the same size
PNG cut short|-o kept.film a.png cut.png|'cut.png' is a damaged PNG picture: it is cut short (it ends before its IEND chunk)
PNG without its header chunk|-o kept.film noihdr.png|'noihdr.png' is a damaged PNG picture: its header chunk (IHDR) is missing
JPEG without a frame header|-o kept.film nosof.jpg|'nosof.jpg' is a damaged JPEG picture: it has no frame header (SOF) before its image data
missing music|-o kept.film --music none.wav a.png|cannot read the music file 'none.wav': No such file or directory
empty music|-o kept.film --music empty.wav a.png|the music file 'empty.wav' is empty
music that is a folder|-o kept.film --music empty a.png|the music file 'empty' is not a file
output in a missing folder|-o nowhere/out.film a.png|cannot write 'nowhere/out.film': No such file or directory
output over one of its inputs|-o same.film a.png same.film|the output 'same.film' is one of the inputs; choose another name
CASES
check "refused: the input the output would have replaced is intact" cmp -s a.png same.film
if [ "$(id -u)" -ne 0 ]; then
    cp a.png locked.png && chmod 000 locked.png
    "$ZORPACK" film -o locked.film locked.png 2>locked.err
    status=$?
    check "refused, unreadable picture: status 1 and message" same "$status $(cat locked.err)" \
        "1 zorpack film: cannot read 'locked.png': Permission denied"
fi

# --help goes to standard output with status 0 and states the default rate; zorpack
# without arguments still prints its usage with status 2.
"$ZORPACK" film --help >help.out 2>help.err
status=$?
check "--help: status 0, nothing on standard error" same "$status/$(cat help.err)" 0/
check "--help: the default rate" grep -q 'frames per second, 1 to 1000 (default 30)' help.out
"$ZORPACK" 2>usage.err
status=$?
check "zorpack alone: status 2 and both usages" same "$status/$(grep -c 'zorpack \(\[--runner\]\|film\)' usage.err)" 2/2

# Frame sizes come from the headers: a PNG, a baseline JPEG, and a progressive JPEG whose
# frame header comes after an APP1 segment and fill bytes.
while read -r kind w h; do
    fixture "$kind" "size.$kind" "$w" "$h"
    "$ZORPACK" film -o size.film "size.$kind" >size.out 2>&1
    check "size from the header of $kind ${w}x$h" grep -q "of ${w}x$h at 30 per second" size.out
done <<'CASES'
png 3 5
jpeg 40 24
jpeg-app 320 200
CASES

# A good film: a folder (taken in name order; picked by contents, so 0004.dat counts and
# notes.txt does not; hidden files are passed over), then one more picture, and music.
mkdir frames
fixture png frames/0001.png 8 8
fixture jpeg frames/0002.jpg 8 8
fixture png-blue frames/0003.png 8 8
fixture png frames/0004.dat 8 8
fixture png frames/.hidden.png 4 4
cp notes.txt frames/notes.txt
fixture png-blue extra.png 8 8
python3 -c '
import wave
with wave.open("tune.wav", "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000)
    w.writeframes(bytes(range(256)) * 16)'
"$ZORPACK" film -o good.film --rate 12 --music tune.wav frames extra.png >good.out 2>good.err
status=$?
check "good film: status 0, nothing on standard error" same "$status/$(cat good.err)" 0/
size=$(stat -c %s good.film)
check "good film: the summary" same "$(cat good.out)" \
    "zorpack film: wrote 'good.film': 5 frames (4 PNG, 1 JPEG) of 8x8 at 12 per second, 0.42 s, music 'tune.wav' (4140 bytes); $size bytes"

# The film's bytes field by field: FILM is the film, then the expected rate, width,
# height, music file ('-' for none), and the pictures in frame order.
film_layout() { python3 - "$@" <<'PY'
import struct, sys
film, rate, w, h, music, *pictures = sys.argv[1:]
d = open(film, "rb").read()
errors = []
def expect(what, got, want):
    if got != want:
        errors.append("%s: %r, expected %r" % (what, got, want))
i32 = lambda at: struct.unpack_from("<i", d, at)[0]
expect("magic", d[:8], b"FILMBIN ")
expect("frame count", i32(8), len(pictures))
expect("width", i32(12), int(w))
expect("height", i32(16), int(h))
expect("rate", i32(20), int(rate))
expect("unused header bytes", d[36:64], bytes(28))
pos, offsets, types, sizes = 64, [], [], []
for k, name in enumerate(pictures):
    data = open(name, "rb").read()
    kind = 2 if data[:2] == b"\xff\xd8" else 1
    expect("frame %d size" % k, i32(pos), len(data))
    expect("frame %d tag" % k, d[pos + 4:pos + 8], b"FRM ")
    expect("frame %d type" % k, d[pos + 8], kind)
    expect("frame %d unused bytes" % k, d[pos + 9:pos + 16], bytes(7))
    expect("frame %d picture (%s)" % (k, name), d[pos + 16:pos + 16 + len(data)], data)
    offsets.append(pos); types.append(kind); sizes.append(len(data))
    pos += 16 + len(data)
n = len(pictures)
expect("table offset (right after the records)", i32(24), pos)
expect("table tag", d[pos:pos + 4], b"TBL ")
expect("table offsets", list(struct.unpack_from("<%di" % n, d, pos + 4)), offsets)
expect("table types", list(struct.unpack_from("<%di" % n, d, pos + 4 + 4 * n)), types)
expect("table sizes", list(struct.unpack_from("<%di" % n, d, pos + 4 + 8 * n)), sizes)
end = pos + 4 + 12 * n
track = open(music, "rb").read() if music != "-" else b""
expect("music offset", i32(28), end if track else 0)
expect("music size", i32(32), len(track))
expect("music bytes", d[end:end + len(track)], track)
expect("film length", len(d), end + len(track))
for e in errors:
    print("  " + e)
sys.exit(1 if errors else 0)
PY
}
check "good film: header, records, table and music" film_layout good.film 12 8 8 tune.wav \
    frames/0001.png frames/0002.jpg frames/0003.png frames/0004.dat extra.png

# Without music, with --size and the default rate, the film ends with its table.
"$ZORPACK" film --size 8x8 -o plain.film extra.png frames/0002.jpg >/dev/null
check "film without music: header, records and table" film_layout plain.film 30 8 8 - \
    extra.png frames/0002.jpg
# A film made again over an existing film replaces it whole.
"$ZORPACK" film -o plain.film frames/0003.png >/dev/null
check "film made over an older one" film_layout plain.film 30 8 8 - frames/0003.png

finish
