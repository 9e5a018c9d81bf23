#!/usr/bin/env bash
# The audio device at start-up, in packed programs: when it cannot be opened the program
# says so on standard error and runs on without sound; when it opens, the sound is heard.
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib/common.bash"

# Every sound command, then a value saved to show that the script ran to its end.
pack silent '<SOUND s><MUSIC m><INT a><LOAD_SOUND s, "missing.wav"><LOAD_MUSIC m, "missing.ogg">
<PLAY_SOUND s, 1><PLAY_MUSIC m, 0><SET_SOUND_VOLUME 50><SET_MUSIC_VOLUME 50>
<SET_AUDIO_FREQUENCY 22050><STOP_SOUND s><STOP_MUSIC><DELETE_SOUND s><DELETE_MUSIC m>
<LD a, 7><SAVE_VAR a, "after.sav"><EXIT>'

# Devices that cannot open: the disk driver writing into a folder that does not exist,
# and a driver that does not exist. Each: the warning with the library's reason, no
# error, status 0, and the script's last value saved.
while IFS='|' read -r what driver file reason; do
    rm -f after.sav silent.log
    env SDL_AUDIODRIVER="$driver" SDL_DISKAUDIOFILE="$file" ZOR_ERROR_LOG="$WORK/silent.log" \
        ./silent >silent.out 2>silent.err; status=$?
    check "$what: the warning and its reason on stderr" same "$(cat silent.err)" \
        "Warning: Couldn't set 44100 Hz 16-bit audio
- Reason: $reason"
    check "$what: nothing on stdout" same "$(cat silent.out)" ''
    check "$what: status 0" same "$status" 0
    check "$what: no error" test ! -e silent.log
    check "$what: the script ran on" same "$(od -An -tx1 after.sav 2>/dev/null | tr -d ' ')" 07000000
done <<EOF
disk output in a missing folder|disk|$WORK/no-such-folder/out.raw|Couldn't open $WORK/no-such-folder/out.raw
unknown audio driver|no-such-driver||No available audio device
EOF

# Silent mode still checks the script: playing a sound variable never loaded is the
# fatal error, with status 0.
pack empty '<SOUND s><PLAY_SOUND s, 1><INT a><SAVE_VAR a, "after.sav"><EXIT>'
rm -f after.sav
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/no-such-folder/out.raw" ZOR_ERROR_LOG="$WORK/empty.log" \
    ./empty 2>/dev/null; status=$?
check "silent mode: an empty sound variable is still an error" same "$(head -1 empty.log)" \
    'Error: SOUND variable s is empty'
check "silent mode: fatal error status 0" same "$status" 0
check "silent mode: the run stopped there" test ! -e after.sav

# With a device the same kind of program is heard: a 0.1 s 1000 Hz tone of peak 8000
# comes out of the disk driver before the quit sequence closes it.
python3 - <<'PY'
import math, struct
rate, n = 44100, 4410
frames = b"".join(struct.pack("<hh", v, v) for v in
                  (round(8000 * math.sin(2 * math.pi * 1000 * i / rate)) for i in range(n)))
head = b"RIFF" + struct.pack("<I", 36 + len(frames)) + b"WAVEfmt " + struct.pack(
    "<IHHIIHH", 16, 1, 2, rate, rate * 4, 4, 16) + b"data" + struct.pack("<I", len(frames))
open("tone.wav", "wb").write(head + frames)
PY
pack heard '<SOUND s><LOAD_SOUND s, "tone.wav"><PLAY_SOUND s, 1><EXIT>'
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/heard.raw" SDL_DISKAUDIODELAY=20 ./heard 2>heard.err
status=$?
check "device opens: status 0" same "$status" 0
check "device opens: no warning" bash -c "! grep -q \"Couldn't set\" heard.err"
check "device opens: the tone was written" same "$(python3 - <<'PY'
import struct
d = open("heard.raw", "rb").read()
s = struct.unpack("<%dh" % (len(d) // 2), d[: len(d) // 2 * 2])
print(max(abs(v) for v in s) if s else "no output")
PY
)" 8000

finish
