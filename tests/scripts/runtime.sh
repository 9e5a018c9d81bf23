#!/usr/bin/env bash
# Packed programs run as real processes: the appended script, exit statuses, standard
# streams, the argument limit, the data directory, signals and the error log.
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib/common.bash"

# A packed script runs from its first tag; a fatal error ends it with status 0 and, with
# ZOR_ERROR_LOG set, leaves the message and the failing tag's place in the log.
pack fails $'<INT a>\n// a comment\n  <ld a, 1><LD b, 2>\n<EXIT>'
out=$(ZOR_ERROR_LOG="$WORK/err.log" ./fails 2>/dev/null); status=$?
check "fatal error ends with status 0" same "$status" 0
check "error log has message and place" same "$(cat err.log)" $'Error[3]: Variable b is not defined\nat line 3, column 12, in <LD>'
pack clean '<INT a><LD a, 1><EXIT>'
ZOR_ERROR_LOG="$WORK/clean.log" ./clean; status=$?
check "clean run status 0" same "$status" 0
check "clean run writes no log" test ! -e clean.log
unset ZOR_ERROR_LOG

# An error that error catching lets the script survive is not logged: only the one
# that ends the run is.
pack survive '<ENABLE_ERROR_CATCHING><INT a><LOAD_VAR a, "missing.sav"><LD b, 1><EXIT>'
ZOR_ERROR_LOG="$WORK/survive.log" ./survive
check "survived error not logged" same "$(cat survive.log)" $'Error[3]: Variable b is not defined\nat line 1, column 58, in <LD>'

# The payload round trip keeps every byte of the loaded form, 8-bit bytes included.
printf '<STRING s><LD s, "\xe9\x80\x01"><INT a><LD a, 1><LD c, 1><EXIT>' > bytes.zor
"$ZORPACK" --no-check bytes.zor -o bytes  # c is undeclared on purpose
ZOR_ERROR_LOG="$WORK/bytes.log" ./bytes
check "8-bit payload survives packing" same "$(head -1 bytes.log)" 'Error[3]: Variable c is not defined'

# A runtime image with nothing appended finds no script.
out=$("$BARE" 2>/dev/null); status=$?
check "bare image: no marker message" same "$out" $'\nEroare: Nu am gasit 163840'
check "bare image: status 0" same "$status" 0
check "bare image holds no marker pattern" python3 - "$BARE" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
steps = bytes([1, 6, 3, 8, 4, 0])
hits = [i for i in range(len(data) - 23) if data[i] == 1 and all(data[i + 4 * k] == steps[k] for k in range(6))]
sys.exit(1 if hits else 0)
PY

# The argument limit: 255 arguments including the program path run, 256 are refused.
pack args '<INT a><LD b, 1><EXIT>'
ZOR_ERROR_LOG="$WORK/args.log" ./args $(seq 1 254) 2>args.err; status=$?
check "255 arguments run the script" same "$(head -1 args.log)" 'Error[3]: Variable b is not defined'
rm -f args.log
ZOR_ERROR_LOG="$WORK/args.log" ./args $(seq 1 255) 2>args.err; status=$?
check "256 arguments refused on stderr" same "$(cat args.err)" 'Error: ZOR accepts maximum 256 arguments'
check "256 arguments: status 0" same "$status" 0
check "256 arguments: script never ran" test ! -e args.log

# The data directory: under TEMP, else TMPDIR, else /tmp; the current directory when a
# named base cannot be used.
mkdir tempbase
TEMP="$WORK/tempbase" ./clean 2>temp.err
check "zortemp created under TEMP" test -d tempbase/zortemp
check "no warning when it can be created" same "$(cat temp.err)" ''
TEMP="$WORK/tempbase" ./clean 2>temp.err
check "existing zortemp gives no warning" same "$(cat temp.err)" ''
mkdir tmpdirbase
env -u TEMP TMPDIR="$WORK/tmpdirbase" ./clean 2>temp.err
check "zortemp created under TMPDIR without TEMP" test -d tmpdirbase/zortemp
mkdir cwd && (cd cwd && TEMP=/proc/zor-no-such-dir "$WORK/clean" 2>../temp.err)
check "unusable TEMP falls back to the current directory" test -d cwd/zortemp
check "fallback warning lines" same "$(cat temp.err)" "Warning: Couldn't create a ZOR data directory on '/proc/zor-no-such-dir'. Trying to use the current directory for temporary files."

# runzor runs game.zor (or another default name) from the current folder.
mkdir author && cd author
out=$("$RUNZOR" 2>/dev/null); status=$?
check "runzor without a script prints the usage" same "$(echo "$out" | sed -n 3p)" 'RUNZOR - ZOR Script parser'
check "usage ends with status 0" same "$status" 0
printf '<int a>\n<ld a, 1>\n<ld nothing, 1>\n<exit>\n' > start.zor
ZOR_ERROR_LOG="$WORK/author.log" "$RUNZOR"
check "runzor runs start.zor" same "$(cat "$WORK/author.log")" $'Error[3]: Variable nothing is not defined\nat line 3, column 1, in <LD>'
cd "$WORK"

# The example application computes its primes and writes them.
cp -r "$HERE/../../examples/primes" example && (cd example && "$RUNZOR")
check "example writes its primes" same "$(tail -1 example/primes.txt)" 'Count: 46'

# An interrupt or termination ends the process with the signal's number.
# The script says when it runs (start-up is over, the handlers are in place); a slow
# start, as under the sanitizers on a busy machine, must not meet the signal first.
pack forever '<STRING s><SAVE_VAR s, "running"><LABEL l><JP l><EXIT>'
./forever & pid=$!
for _ in $(seq 300); do [ -e running ] && break; sleep 0.1; done
kill -TERM $pid
wait $pid; status=$?
check "SIGTERM ends with status 15" same "$status" 15

# zorpack refuses bad input and writes nothing.
"$ZORPACK" missing.zor -o nothing 2>pack.err; status=$?
check "zorpack: missing script fails" test "$status" -ne 0
check "zorpack: missing script message" same "$(cat pack.err)" "zorpack: Error : Can't find the file 'missing.zor'"
check "zorpack: no output written" test ! -e nothing
printf '<INCLUDE gone.zor><EXIT>' > inc.zor
"$ZORPACK" inc.zor -o nothing 2>pack.err; status=$?
check "zorpack: unreadable INCLUDE fails" test "$status" -ne 0
check "zorpack: no output for a bad INCLUDE" test ! -e nothing
head -c 10000001 /dev/zero | tr '\0' ' ' > big.zor
"$ZORPACK" big.zor -o nothing 2>pack.err; status=$?
check "zorpack: oversized script fails" test "$status" -ne 0
check "zorpack: no output for an oversized script" test ! -e nothing
check "zorpack: output has its run bit" test -x clean

finish
