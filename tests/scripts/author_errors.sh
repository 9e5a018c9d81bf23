#!/usr/bin/env bash
# The development runner tells the author: the error that ends a run of a script named on
# its command line goes to standard error as FILE:LINE:COLUMN: message with status 1, and
# recoverable errors the script caught but never read are shown as warnings. A packed
# program stays silent with status 0, as every shipped program does.
source "$(dirname "$0")/lib/common.bash"

mkdir -p proj/lib
printf '// a library\n\n   <LD missing, 1>\n' > proj/lib/bad.zor
printf '<INT n>\n' > proj/lib/good.zor
printf '<INT r>\n <INCLUDE "gone.zor">\n' > proj/lib/outer.zor
printf '<STRING s><LD s, "x">\n<PRNT s>\n<EXIT>\n' > proj/other.zor

# script text|expected standard error|expected status
while IFS='|' read -r text expected status; do
    printf "$text" > proj/t.zor
    "$RUNZOR" proj/t.zor 2>t.err >t.out; got=$?
    check "runner: $text: status" same "$got" "$status"
    check "runner: $text: standard error" same "$(cat t.err)" "$(printf "$expected")"
    check "runner: $text: nothing on standard output" same "$(cat t.out)" ''
done <<'CASES'
<INT a>\n\n<PRNT a>\n<EXIT>\n|proj/t.zor:3:1: Error: Command PRNT not found|1
<INT a>\n<LD a, 1, 2>\n<EXIT>\n|proj/t.zor:2:1: Error: Too many parameters for command 'LD'. Default=2|1
<INT a>\n  x <LD a, 1>|proj/t.zor:2:5: Error: <EXIT> command missing...|1
<INT a>\n<INCLUDE "lib/good.zor">\n<INCLUDE "lib/bad.zor">\n<EXIT>\n|proj/lib/bad.zor:3:4: Error[3]: Variable missing is not defined|1
<INCLUDE "lib/good.zor"><INT a>\n<LD b, 1>\n<EXIT>\n|proj/t.zor:2:1: Error[3]: Variable b is not defined|1
\n<CHANGE_SOURCE "other.zor">\n<EXIT>\n|proj/other.zor:2:1: Error: Command PRNT not found|1
<SOUND s>\n<LOAD_SOUND s, "none.wav">\n<EXIT>\n|proj/t.zor:2:1: Error: Couldn't load sound 'none.wav'.|1
<SOUND s><STRING e>\n<ENABLE_ERROR_CATCHING>\n<LOAD_SOUND s, "a.wav">\n<LOAD_SOUND s, "b.wav"><GET_ERROR_MESSAGE e>\n<LOAD_SOUND s, "c.wav">\n<EXIT>\n|proj/t.zor:3:1: warning: Error: Couldn't load sound 'a.wav'.\nproj/t.zor:5:1: warning: Error: Couldn't load sound 'c.wav'.|0
<SOUND s>\n<ENABLE_ERROR_CATCHING>\n<LOAD_SOUND s, "a.wav">\n<RESET_ERROR_MESSAGE>\n<PRNT>\n<EXIT>\n|proj/t.zor:3:1: warning: Error: Couldn't load sound 'a.wav'.\nproj/t.zor:5:1: Error: Command PRNT not found|1
<INT a>\n<LD a, 1>\n<EXIT>\n||0
<INT a>\n<INCLUDE "none.zor">\n<EXIT>\n|proj/t.zor:2:1: Error : Can't find the file 'none.zor'|1
<INT a>\n  <INCLUDE "nodir/none.zor">\n<EXIT>\n|proj/t.zor:2:3: Error : Can't find the file 'nodir/none.zor'|1
<INT a>\n<INCLUDE "lib/good.zor">\n<INCLUDE "lib/outer.zor">\n<EXIT>\n|proj/lib/outer.zor:2:2: Error : Can't find the file 'gone.zor'|1
CASES

# The error log keeps its form beside the new line on standard error.
printf '<INT a>\n<PRNT a>\n<EXIT>\n' > proj/t.zor
ZOR_ERROR_LOG=log.txt "$RUNZOR" proj/t.zor 2>/dev/null
check "runner: the error log keeps its text and place" same "$(cat log.txt)" \
    "$(printf 'Error: Command PRNT not found\nat line 2, column 1, in <PRNT>')"

# Packed: silent, status 0, the log only.
(cd proj && "$ZORPACK" --no-check t.zor -o game)
ZOR_ERROR_LOG=packed.txt proj/game 2>p.err >p.out; status=$?
check "packed: status 0" same "$status" 0
check "packed: silent" same "$(cat p.err p.out)" ''
check "packed: the error log still written" same "$(head -1 packed.txt)" 'Error: Command PRNT not found'

finish
