#!/usr/bin/env bash
# The system commands in packed programs run as real processes: the command-line
# arguments as scripts see them, and SAVE_VAR files checked byte for byte.
source "$(dirname "$0")/lib/common.bash"

hex() { od -An -tx1 -v "$1" | tr -d ' \n'; }

pack args '<INT n><STRING a><STRING b>
<GET_NUMBER_OF_ARGUMENTS n><SAVE_VAR n, "count.bin">
<GET_ARGUMENT a, 0><SAVE_VAR a, "arg0.bin">
<GET_ARGUMENT b, 2.9><SAVE_VAR b, "arg2.bin">
<GET_ARGUMENT b, n><EXIT>'
ZOR_ERROR_LOG="$WORK/args.log" ./args one 'two, with $pace' 2>/dev/null; status=$?
check "arguments: status 0" same "$status" 0
check "argument count includes the program path" same "$(hex count.bin)" 03000000
check "argument 0 is the program path" same "$(cat arg0.bin)" ./args
check "argument 2 as given, truncated index" same "$(cat arg2.bin)" 'two, with $pace'
check "argument past the last one is fatal" same "$(head -1 args.log)" \
    "Error: You can't get the argument 3 because the last valid parameter is 2"

pack saves '<INT i><FLOAT f><STRING s><STRING e><MATRIX m[1]>
<LD i, -2><LD f, 0.5><LD s, "abc"><LD m[0], 1>
<SAVE_VAR i, "i.bin"><SAVE_VAR f, "f.bin"><SAVE_VAR s, "s.bin"><SAVE_VAR e, "e.bin">
<SAVE_VAR m, "m.bin"><EXIT>'
./saves 2>/dev/null
check "INT -2 is FE FF FF FF" same "$(hex i.bin)" feffffff
check "FLOAT 0.5 is a little-endian double" same "$(hex f.bin)" 000000000000e03f
check "STRING abc is three bytes" same "$(hex s.bin)" 616263
check "STRING without text is an empty file" same "$(stat -c %s e.bin)" 0
check "MATRIX of size 1 is two doubles" same "$(hex m.bin)" 000000000000f03f0000000000000000
check "no temporary files are left" same "$(ls -A | grep -c zorsave)" 0

finish
