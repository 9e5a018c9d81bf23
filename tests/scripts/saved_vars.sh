#!/usr/bin/env bash
# SAVE_VAR in packed programs under hostile conditions: a file-size limit, saves killed
# half-way, and two programs saving the same file at once.
source "$(dirname "$0")/lib/common.bash"

temporaries() { ls -A "${1:-.}" | grep -c zorsave; }
SIZE=262144  # the values saved below: spaces, or spaces marked with an x
head -c $SIZE /dev/zero | tr '\0' ' ' > spaces.ref
{ printf x; head -c $((SIZE - 1)) /dev/zero | tr '\0' ' '; } > marked.ref
whole() { cmp -s "$1" spaces.ref || cmp -s "$1" marked.ref; }

# A save past the process's file-size limit is the recoverable save error: the script
# goes on, the old file stays, and no temporary is left.
pack bigsave "<STRING s><STRING e><SET_STRING_LENGTH s, 1048576><ENABLE_ERROR_CATCHING>
<SAVE_VAR s, \"big.bin\"><GET_ERROR_MESSAGE e><SAVE_VAR e, \"message.txt\"><EXIT>"
printf old > big.bin
(ulimit -f 512 && ./bigsave 2>/dev/null); status=$?
check "file-size limit: the program runs to its end" same "$status" 0
check "file-size limit: the save error is reported" \
    same "$(cat message.txt 2>/dev/null)" "Error: Can't save big.bin file"
check "file-size limit: the old file is kept" same "$(cat big.bin)" old
check "file-size limit: no temporary left" same "$(temporaries)" 0

# Saves killed at random moments: the target is always one whole value, a killed save
# leaves at most one temporary, and the next save of the target leaves only the target.
pack saver "<STRING a><STRING b><INT up><SET_STRING_LENGTH a, $SIZE><SET_STRING_LENGTH b, $SIZE>
<SET_CHAR b, \"x\", 0><SAVE_VAR up, \"started.bin\">
<LABEL again><SAVE_VAR a, \"kills/t.bin\"><SAVE_VAR b, \"kills/t.bin\"><JP again><EXIT>"
pack once '<STRING a><LD a, "done"><SAVE_VAR a, "kills/t.bin"><EXIT>'
mkdir kills
broken=0
most=0
halfway=0
for i in $(seq 1 20); do
    rm -f started.bin
    ./saver 2>/dev/null &
    pid=$!
    # Killed at a random moment once it is saving, however long its start-up takes.
    for wait in $(seq 1 500); do [ -e started.bin ] && break; sleep 0.02; done
    sleep "$(printf '0.%03d' $((RANDOM % 80)))"
    kill -9 $pid
    wait $pid 2>/dev/null
    if [ -e kills/t.bin ] && ! whole kills/t.bin; then broken=$((broken + 1)); fi
    n=$(temporaries kills)
    [ "$n" -gt "$most" ] && most=$n
    [ "$n" -gt 0 ] && halfway=$((halfway + 1))
done
check "killed saves: some were killed half-way" test "$halfway" -gt 0
check "killed saves: the target was always one whole value" same "$broken" 0
check "killed saves: at most one temporary at any time" test "$most" -le 1
./once 2>/dev/null
check "killed saves: the next save leaves only the target" same "$(ls -A kills)" t.bin
check "killed saves: the next save wrote its value" same "$(cat kills/t.bin)" done

# Two programs saving the same file at once take turns: every value read while they
# run, and the last one, is whole, and nothing else is left beside it.
pack spaces "<STRING a><INT i><SET_STRING_LENGTH a, $SIZE>
<FOR i, 0, i+1><IFS i, 20>{ <SAVE_VAR a, \"both/t.bin\"> }<EXIT>"
pack marked "<STRING a><INT i><SET_STRING_LENGTH a, $SIZE><SET_CHAR a, \"x\", 0>
<FOR i, 0, i+1><IFS i, 20>{ <SAVE_VAR a, \"both/t.bin\"> }<EXIT>"
mkdir both
./spaces 2>/dev/null & one=$!
./marked 2>/dev/null & two=$!
broken=0
reads=0
while kill -0 $one 2>/dev/null || kill -0 $two 2>/dev/null; do
    if [ -e both/t.bin ]; then
        reads=$((reads + 1))
        # One open of the file: a snapshot compared with both values.
        cp both/t.bin snapshot 2>/dev/null && { whole snapshot || broken=$((broken + 1)); }
    fi
    sleep 0.02
done
wait $one; first=$?
wait $two; second=$?
check "concurrent saves: both programs end normally" same "$first $second" "0 0"
check "concurrent saves: the file was read while they ran" test "$reads" -gt 0
check "concurrent saves: every value read was whole" same "$broken" 0
check "concurrent saves: the last value is whole" whole both/t.bin
check "concurrent saves: only the target is left" same "$(ls -A both)" t.bin

finish
