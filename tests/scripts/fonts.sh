#!/usr/bin/env bash
# The font library at start-up, from a real process: when it cannot start, the program
# says so on standard error and ends with status 2 before the script runs; fonts load
# from a packed program as in the development runner.
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib/common.bash"
FAILING="$BUILD/tests/font_engine_fails.so"
# A sanitizer runtime linked as a shared library would refuse to come after the preload.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

pack marks '<STRING s><LD s, "ran"><SAVE_VAR s, "ran.sav"><EXIT>'
./marks 2>marks.err; status=$?
check "font library up: status 0" same "$status" 0
check "font library up: the script ran" test -e ran.sav
check "font library up: nothing on stderr" same "$(cat marks.err)" ''
rm -f ran.sav

check "the failing engine library was built" test -e "$FAILING"
LD_PRELOAD="$FAILING" ./marks 2>fail.err; status=$?
check "font library fails: status 2" same "$status" 2
err=$(cat fail.err)
check "font library fails: the message on stderr" same "${err%%:*}" 'Error'
check "font library fails: the message's text" same "${err:0:38}" 'Error: TTF font initialization failed:'
check "font library fails: the library's reason follows" same "${err:39}" "Couldn't init FreeType engine"
check "font library fails: the script never ran" test ! -e ran.sav
check "font library fails: one line" same "$(wc -l < fail.err)" 1

# A packed program loads a font and measures text with it, in a window on a private
# X server.
pack measure '<SET_DISPLAY 64, 64, "WINDOW"><FONT f><FLOAT w>
<LOAD_FONT f, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf">
<GET_TEXT_WIDTH w, f, 10, "AA"><SAVE_VAR w, "w.sav"><EXIT>'
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset 3>display.txt 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$WORK"' EXIT
for _ in $(seq 100); do [ -s display.txt ] && break; sleep 0.1; done
# The number can come before the server serves clients: wait until one gets through.
for _ in $(seq 50); do
    DISPLAY=":$(head -n1 display.txt)" xdotool getmouselocation >/dev/null 2>&1 && break
    sleep 0.1
done
DISPLAY=":$(head -n1 display.txt)" SDL_VIDEODRIVER=x11 ./measure 2>measure.err; status=$?
check "packed font load: status 0" same "$status" 0
check "packed font load: width saved" test -s w.sav

finish
