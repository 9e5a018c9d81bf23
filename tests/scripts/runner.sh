#!/usr/bin/env bash
# The development runner, `runzor SCRIPT [ARGS...]`: it runs SCRIPT from SCRIPT's folder
# with the arguments a packed copy of the script would see, refuses a script it cannot
# read, and packed programs keep handing every argument to their own script.
source "$(dirname "$0")/lib/common.bash"

hex() { od -An -tx1 -v "$1" | tr -d ' \n'; }

# Saves the argument count and every argument (arg0.bin ...), and copies a data file
# kept beside the script (read at run time, relative to the current folder).
ARGS_SCRIPT='<INT n, i><STRING a, name, beside>
<GET_NUMBER_OF_ARGUMENTS n><SAVE_VAR n, "count.bin">
<FOR i, 0, i+1><IFS i, n>{
  <GET_ARGUMENT a, i><LD name, "arg"><CONCAT_VALUE_TO_TEXT name, i><STRCAT name, ".bin">
  <SAVE_VAR a, $name>
}
<LOAD_VAR beside, "beside.txt"><SAVE_VAR beside, "beside.bin">
<EXIT>'

# Packed-program parity: the same script, packed and started as ./game ARGS from its
# folder, and run as runzor "my game/main.zor" ARGS from elsewhere, sees the same
# arguments after its own path and writes the same files in its folder.
mkdir "my game"
printf '%s' "$ARGS_SCRIPT" > "my game/main.zor"
printf 'next to the script' > "my game/beside.txt"
run_args=(one 'two words' '' '$x, "q"')
(cd "my game" && "$ZORPACK" main.zor -o game && ./game "${run_args[@]}")
mkdir packed && mv "my game"/*.bin packed/
"$RUNZOR" "my game/main.zor" "${run_args[@]}"; status=$?
check "runner: status 0" same "$status" 0
check "runner: count is the script path and its arguments" same "$(hex "my game/count.bin")" 05000000
check "runner: argument 0 is the script path as given" same "$(cat "my game/arg0.bin")" "my game/main.zor"
check "packed: argument 0 is the program path" same "$(cat packed/arg0.bin)" ./game
for f in count.bin arg1.bin arg2.bin arg3.bin arg4.bin beside.bin; do
    check "parity: $f the same both ways" cmp -s "packed/$f" "my game/$f"
done
check "parity: no other files written" same "$(cd "my game" && ls *.bin | tr '\n' ' ')" \
    "$(cd packed && ls | tr '\n' ' ')"
check "runner: the file beside the script was read" same "$(cat "my game/beside.bin")" 'next to the script'
check "runner: nothing written in the starting folder" test ! -e count.bin

# The runner's argument limit is the script's: its path and 254 arguments run, as a
# packed program with 254 arguments does; one more is refused before the script runs.
rm -f "my game"/*.bin
"$RUNZOR" "my game/main.zor" $(seq 1 254) 2>limit.err
check "runner: script path and 254 arguments run" same "$(hex "my game/count.bin")" ff000000
rm -f "my game"/*.bin
"$RUNZOR" "my game/main.zor" $(seq 1 255) 2>limit.err; status=$?
check "runner: 255 arguments refused" same "$(cat limit.err)" 'Error: ZOR accepts maximum 256 arguments'
check "runner: refused with status 0, script never ran" same "$status/$(ls "my game" | grep -c bin)" 0/0

# A script in another folder: its INCLUDE and the files it writes are beside it, and a
# path without a folder, an absolute path and a path through .. all work.
mkdir -p "lib dir/sub" elsewhere
printf '<STRING s><INCLUDE "part.zor"><SAVE_VAR s, "out.txt"><EXIT>' > "lib dir/sub/main.zor"
printf '<LD s, "from part">' > "lib dir/sub/part.zor"
for path in "lib dir/sub/main.zor" "$WORK/lib dir/sub/main.zor" "../lib dir/sub/main.zor" main.zor; do
    rm -f "lib dir/sub/out.txt"
    case $path in
    ../*) (cd elsewhere && "$RUNZOR" "$path") ;;
    main.zor) (cd "lib dir/sub" && "$RUNZOR" "$path") ;;
    *) "$RUNZOR" "$path" ;;
    esac
    check "runner: $path includes and writes beside it" same "$(cat "lib dir/sub/out.txt" 2>&1)" 'from part'
done

# A script that cannot be run: one line on standard error naming it, status 1, nothing
# on standard output and no data folder made. A script's own error ends the run after
# start-up: it goes to the error log and, as FILE:LINE:COLUMN, to standard error.
mkdir folder.zor badtemp
while IFS='|' read -r script reason; do
    out=$(TEMP="$WORK/badtemp" "$RUNZOR" "$script" arg 2>bad.err); status=$?
    check "bad script '$script': status 1" same "$status" 1
    check "bad script '$script': message" same "$(cat bad.err)" \
        "runzor: cannot run the script '$script': $reason"
    check "bad script '$script': nothing on standard output" same "$out" ''
    check "bad script '$script': stopped before start-up" test ! -e badtemp/zortemp
done <<'CASES'
missing.zor|No such file or directory
no such folder/game.zor|No such file or directory
folder.zor|Is a directory
folder.zor/|Is a directory
|No such file or directory
CASES
printf '<INT a>\n<LD b, 1>\n<EXIT>\n' > "my game/broken.zor"
ZOR_ERROR_LOG=broken.log TEMP="$WORK/badtemp" "$RUNZOR" "my game/broken.zor" 2>broken.err
status=$?
check "script error under the runner: status 1" same "$status" 1
check "script error under the runner: logged and shown to the author" \
    same "$(head -1 broken.log)/$(cat broken.err)" \
    'Error[3]: Variable b is not defined/my game/broken.zor:2:1: Error[3]: Variable b is not defined'
check "a relative error log stays in the starting folder" test ! -e "my game/broken.log"
check "script error under the runner: start-up made the data folder" test -d badtemp/zortemp

# A packed program never takes an argument as a script to run, even one that names a
# readable script: it runs its own script, which sees the argument.
mkdir packedargs && cd packedargs
printf '<STRING s><LD s, "other ran"><SAVE_VAR s, "other.txt"><EXIT>' > other.zor
printf '%s' "$ARGS_SCRIPT" > main.zor
printf 'packed' > beside.txt
"$ZORPACK" main.zor -o game
./game other.zor
check "packed: its own script ran" same "$(cat arg1.bin)" other.zor
check "packed: the named script did not run" test ! -e other.txt
# Byte for byte: the packed program is the bare image and the plain marker, and only the
# runner's marker carries the runner's mark.
check "packed: bare image, plain marker, then the script" python3 - game "$BARE" "$RUNZOR" <<'PY'
import sys
game, bare, runner = (open(p, 'rb').read() for p in sys.argv[1:])
plain = b''.join(bytes([v, 0, 0, 0]) for v in (1, 6, 3, 8, 4, 0))
marked = plain[:21] + b'RUN'
sys.exit(0 if game.startswith(bare + plain) and runner.startswith(bare + marked) else 1)
PY
cd "$WORK"

finish
