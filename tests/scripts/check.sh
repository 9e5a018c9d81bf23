#!/usr/bin/env bash
# zorpack check: one line per mistake as FILE:LINE:COLUMN: message, then a count, status
# 1 when it found any; no report at all on the project's own scripts; zorpack packs only
# a script that passes; the version and help of both programs.
source "$(dirname "$0")/lib/common.bash"
SRC=$(cd "$(dirname "$0")/../.." && pwd)

# Every example: no report. (The runner's loader names a placeholder game.zor; it is
# packed without the check.)
mkdir examples && cp -r "$SRC/examples/." examples/
for script in examples/*/*.zor; do
    # player.zor is INCLUDEd by host.zor and join.zor, which end it and hold its labels.
    case $script in */player.zor) continue ;; esac
    out=$("$ZORPACK" check "$script"); status=$?
    check "no report on $script" same "$status/$out" "0/no mistakes found in 1 script"
done

# Wrong scripts, each with the one line it must print (lib/inc.zor is INCLUDEd by one).
mkdir -p proj/lib
: > proj/t.film  # a movie the keyword rows load (its content is not checked)
# An archive the scripts enable by name: its files are found in it.
python3 -c 'import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z: z.writestr("sounds/in.wav", "x")' proj/data.zip
printf '\n<LD q, 1, 2>\n' > proj/lib/inc.zor
printf '<INT n>\n' > proj/lib/good.zor
printf '<INT r>\n <INCLUDE "gone.zor">\n' > proj/lib/outer.zor
while IFS='|' read -r text expected; do
    printf "$text" > proj/t.zor
    out=$("$ZORPACK" check proj/t.zor); status=$?
    check "check $text: status 1" same "$status" 1
    check "check $text: its line and the count" same "$out" \
        "$(printf '%s\n1 mistake found in 1 script' "$expected")"
done <<'CASES'
<INT a>\n<PRNT a>\n<EXIT>\n|proj/t.zor:2:1: Error: Command PRNT not found (did you mean FONT?)
<INT a>\n<ld_x a, 1>\n<EXIT>\n|proj/t.zor:2:1: Error: Command LD_X not found (did you mean LD?)
<INT a>\n  <LD a, 1, 2>\n<EXIT>\n|proj/t.zor:2:3: Error: Too many parameters for command 'LD'. Default=2 (found 3)
<SET_DISPLAY 640, 480>\n<EXIT>\n|proj/t.zor:1:1: Error: Too few parameters for command 'SET_DISPLAY'. Default=3 (found 2)
<CLEAR >\n<EXIT>\n|proj/t.zor:1:1: Error: 'CLEAR' command does not accept parameters
<JP nowhere>\n<EXIT>\n|proj/t.zor:1:1: Error: LABEL nowhere does not exist
<INT a>\n<IFE a, 1>{ <EXIT> }\n<CALL later>\n<LABEL later>\n<EXIT>\n|proj/t.zor:3:1: Error: LABEL later does not exist
<LABEL a>\n<LABEL a>\n<EXIT>\n|proj/t.zor:2:1: Error: PROC or LABEL a already exists
\n { <EXIT>\n|proj/t.zor:2:2: Error: Missing closed brace
<INT a>\n<LD a, 1>\n|proj/t.zor:2:1: Error: <EXIT> command missing...
<END_PROC>\n<EXIT>\n|proj/t.zor:1:1: Error: END_PROC without procedure
<PROC P>\n<PROC Q>\n<END_PROC>\n<EXIT>\n|proj/t.zor:2:1: Error: Missing END_PROC for 'P' procedure
<INCLUDE "none.zor">\n<EXIT>\n|proj/t.zor:1:1: Error : Can't find the file 'none.zor'
<INT a>\n  <INCLUDE "none.zor">\n<EXIT>\n|proj/t.zor:2:3: Error : Can't find the file 'none.zor'
<INT q>\n<INCLUDE "lib/outer.zor">\n<EXIT>\n|proj/lib/outer.zor:2:2: Error : Can't find the file 'gone.zor'
<INT a>\n  <INCLUDE "nodir/x.zor">\n<EXIT>\n|proj/t.zor:2:3: Error : Can't find the file 'nodir/x.zor'
<INT q>\n<INCLUDE "lib/good.zor">\n<INCLUDE "lib/nodir/x.zor">\n<EXIT>\n|proj/t.zor:3:1: Error : Can't find the file 'lib/nodir/x.zor'
<PROC P, INT a, INT b>\n<END_PROC>\n<P 1>\n<EXIT>\n|proj/t.zor:3:1: Error: Too few parameters for PROC 'P' (default=2) (found 1)
<PROC p, STRING s>\n<END_PROC>\n<P "x, y", 2>\n<EXIT>\n|proj/t.zor:3:1: Error: Too many parameters for PROC 'P' (default=1) (found 2)
<PROC Q>\n<END_PROC>\n<q 1>\n<EXIT>\n|proj/t.zor:3:1: Error: Too many parameters for PROC 'Q' (default=0) (found 1)
<INT a>\n<LD b, a>\n<EXIT>\n|proj/t.zor:2:1: Error[3]: Variable b is not defined
<INT a>\n<ADD a, c>\n<EXIT>\n|proj/t.zor:2:1: Error[3]: Variable c is not defined
<SET_DISPLAY 64, 64, WINDOW>\n<IMG pic>\n<DRAW_SCALED_IMG pc, 0, 0, 8, 8>\n<EXIT>\n|proj/t.zor:3:1: Error: IMG or MOVIE variable pc is not defined
<MESH m>\n<DRAW_MESH n>\n<EXIT>\n|proj/t.zor:2:1: Error: MESH variable n is not defined
<INT a, b>\n<STRING a>\n<EXIT>\n|proj/t.zor:2:1: Error: Variable a already exists as integer
<INT n, n>\n<EXIT>\n|proj/t.zor:1:1: Error: Variable n already exists as integer
<PROC P>\n<INT x>\n<LD x, 1>\n<INT x>\n<END_PROC>\n<P>\n<EXIT>\n|proj/t.zor:4:1: Error: Variable x already exists as integer
<SOUND s>\n<SOUND s>\n<EXIT>\n|proj/t.zor:2:1: Error: Variable s already exists as SOUND
<SET_DISPLAY 64, 64, WINDOW>\n<IMG p>\n<LOAD_IMG p, "pic.png">\n<EXIT>\n|proj/t.zor:3:1: Error : Can't find the file 'pic.png'
<SOUND s>\n<LOAD_SOUND s, lib/Good.zor>\n<EXIT>\n|proj/t.zor:2:1: Warning: the file 'lib/Good.zor' exists only as 'lib/good.zor' (found at run time, but not on a disk that tells case apart)
<INT v>\n<LOAD_VAR v, "lib\\good.zor">\n<EXIT>\n|proj/t.zor:2:1: Warning: the file 'lib\good.zor' exists only as 'lib/good.zor' (found at run time, but not on a disk that tells case apart)
<INT q>\n<INCLUDE "lib/inc.zor">\n<EXIT>\n|proj/lib/inc.zor:2:1: Error: Too many parameters for command 'LD'. Default=2 (found 3)
<INT q>\n<INCLUDE "LIB\\Good.zor">\n<EXIT>\n|proj/t.zor:2:1: Warning: the file 'LIB\Good.zor' exists only as 'lib/good.zor' (found at run time, but not on a disk that tells case apart)
<INT q>\n<CHANGE_SOURCE "lib/none.zor">\n<EXIT>\n|proj/t.zor:2:1: Error : Can't find the file 'lib/none.zor'
<INT q>\n<JP_IN_SOURCE "Lib/Good.zor", x>\n<EXIT>\n|proj/t.zor:2:1: Warning: the file 'Lib/Good.zor' exists only as 'lib/good.zor' (found at run time, but not on a disk that tells case apart)
<SET_DISPLAY 64, 64, WINDOW>\n<MOVIE mv>\n<LOAD_MOVIE mv, "none.film">\n<EXIT>\n|proj/t.zor:3:1: Error : Can't find the file 'none.film'
<SET_DISPLAY 64, 64, WINDOW>\n<MOVIE mv>\n<LOAD_MOVIE_IN_MEMORY mv, T.film>\n<EXIT>\n|proj/t.zor:3:1: Warning: the file 'T.film' exists only as 't.film' (found at run time, but not on a disk that tells case apart)
<ENABLE_RPK "data.zip">\n<SOUND s>\n<LOAD_SOUND s, "sounds/in.wav">\n<LOAD_SOUND s, "gone.wav">\n<EXIT>\n|proj/t.zor:4:1: Error : Can't find the file 'gone.wav'
<INT a>\n<ENABLE_RPK "none.zip">\n<EXIT>\n|proj/t.zor:2:1: Error: Can't load none.zip archive file Suported formats are RPK and ZIP.
<SET_BLEND_MODE ALPHAX>\n<EXIT>\n|proj/t.zor:1:1: Error: Invalid BLEND MODE
<SET_DISPLAY 64, 64, WINDOWED>\n<EXIT>\n|proj/t.zor:1:1: Error: SET_DISPLAY accepts only WINDOW and FULLSCREEN parameters
<SET_FOG_TYPE "exp3">\n<EXIT>\n|proj/t.zor:1:1: Error: Invalid fog type. The type can be: EXP, EXP2 or LINEAR.
<INT k>\n<IF_IS_PRESSED "UP">{ <LD k, 1> }\n<EXIT>\n|proj/t.zor:2:1: Error: UP is not a valid key
<INT k>\n<IF_IS_NOT_PRESSED key_spce>{ <LD k, 1> }\n<EXIT>\n|proj/t.zor:2:1: Error: KEY_SPCE is not a valid key
<RELEASE_KEY key_enter>\n<RELEASE_KEY KEY_ENTRE>\n<EXIT>\n|proj/t.zor:2:1: Error: KEY_ENTRE is not a valid key
<IF_IS_PRESSED_REMOTE REMOTE_Z, 0>{ <EXIT> }\n<EXIT>\n|proj/t.zor:1:1: Error: invalid remote button
<SET_REMOTE_COMMUNICATION_TYPE usb>\n<EXIT>\n|proj/t.zor:1:1: Error: invalid remote communication type
<MESH m>\n  <GENERATE_MESH_TEXTURE_COORDS m, TUBES>\n<EXIT>\n|proj/t.zor:2:3: Error: Invalid map mode
<SET_MESH_MAP_MODE PLANE_YZ>\n<EXIT>\n|proj/t.zor:1:1: Error: SET_MESH_MAP_MODE accepts PLANE_XY, PLANE_XZ or TUBE parameters
<SET_FACE_ORIENTATION INSID>\n<EXIT>\n|proj/t.zor:1:1: Error: Command SET_FACE_ORIENTATION accepts only INSIDE or OUTSIDE parameters
<SET_TEXT_VERTICAL_ALIGNMENT LEFT>\n<EXIT>\n|proj/t.zor:1:1: Error: Invalid ALIGN MODE
<SET_DISPLAY 64, 64, WINDOW>\n<MOVIE mv>\n<LOAD_MOVIE mv, "t.film">\n<SET_MOVIE_PLAY_MODE mv, FORWARDS>\n<EXIT>\n|proj/t.zor:4:1: Error: SET_MOVIE_PLAY_MODE accepts only FORWARD or BACKWARD parameters
CASES

# Correct scripts with what only the run decides: no report.
while read -r text; do
    printf "$text" > proj/t.zor
    out=$("$ZORPACK" check proj/t.zor); status=$?
    check "no report on $text" same "$status/$out" "0/no mistakes found in 1 script"
done <<'CASES'
<STRING s><LD s, "x">\n<JP $s>\n<LABEL x><JP go>\n<PROC ProcA, INT v>\n<END_PROC>\n<LABEL go><proca 1><PROCA>\n<EXIT>\n
<EXIT>\n<NOTHING here>\n<LD 1, 2, 3>\n
<PROC P, STRING s, INT n>\n<END_PROC>\n<P>\n<P "a, b", 2>\n<p $s, 1>\n<PROC R, BAD x>\n<END_PROC>\n<EXIT>\n<R 1, 2>\n
<STRING s>\n<LD s, hello>\n<EXIT>\n
<STRING n>\n<LD n, "v">\n<INT $n>\n<LD v, 2>\n<ADD w, 1>\n<EXIT>\n
<JP go>\n<LABEL back>\n<LD late, 1>\n<JP done>\n<LABEL go>\n<INT late>\n<JP back>\n<LABEL done>\n<EXIT>\n
<INT i>\n<IFE i, 1>{ <INT a> }\n<ELSE>{ <INT a> }\n<EXIT>\n
<INT a>\n<JP skip>\n<INT a>\n<LABEL skip>\n<EXIT>\n
<STRING s>\n<LD s, "x">\n<INT x>\n<LD $s, 1>\n<LD x, -x>\n<MATRIX m[4]>\n<LD m[1], 2>\n<FLOAT f>\n<LD f, 1e3>\n<EXIT>\n
<PROC P, INT k, STRING t>\n<ADD k, 1>\n<LD t, k>\n<END_PROC>\n<P 1, "a">\n<EXIT>\n
<INCLUDE "lib/good.zor">\n<LD n, 2>\n<EXIT>\n
<INT v>\n<SAVE_VAR v, "v.bin">\n<LOAD_VAR v, "v.bin">\n<EXIT>\n
<STRING f>\n<LD f, "x.png">\n<SOUND s>\n<LOAD_SOUND s, $f>\n<EXIT>\n
<CHDIR "lib">\n<SOUND s>\n<LOAD_SOUND s, "none.wav">\n<EXIT>\n
<ENABLE_ERROR_CATCHING>\n<SOUND s>\n<LOAD_SOUND s, "none.wav">\n<EXIT>\n
<ENABLE_RPK "data.zip">\n<SOUND s>\n<LOAD_SOUND s, "Sounds\\In.wav">\n<DISABLE_RPK>\n<ENABLE_RPK data.zip>\n<LOAD_SOUND s, sounds/in.wav>\n<EXIT>\n
<STRING a>\n<LD a, "other.zip">\n<ENABLE_RPK $a>\n<SOUND s>\n<LOAD_SOUND s, "in_archive.wav">\n<EXIT>\n
<INT v>\n<SAVE_VAR v, "made.zip">\n<ENABLE_RPK "made.zip">\n<EXIT>\n
<SOUND s>\n<LOAD_SOUND s, "lib/good.zor">\n<EXIT>\n
<INT a>\n<IFE a, 1>{ <EXIT> }\n<LD a, 2>\n<EXIT>\n
<STRING s>/* <NOT_A_TAG> */\n// <NOR_THIS>\n<LD s, "<NOT_A_TAG>">\n#<ALSO_NOT>\n<EXIT>\n
<SET_BLEND_MODE alpha>\n<SET_BLEND_MODE "Add">\n<SET_BLEND_MODE MULTIPLY >\n<STRING b>\n<LD b, "nonsense">\n<SET_BLEND_MODE $b>\n<EXIT>\n
<SET_DISPLAY 64, 64, "Window">\n<SET_DISPLAY 64, 64, fullscreen>\n<SET_FOG_TYPE exp>\n<SET_FOG_TYPE Exp2>\n<SET_FOG_TYPE "LINEAR">\n<EXIT>\n
<INT k>\n<IF_IS_PRESSED "key_esc">{ <LD k, 1> }\n<IF_IS_PRESSED MOUSE_B$>{ <LD k, 1> }\n<IF_IS_NOT_PRESSED "">{ <LD k, 1> }\n<IF_IS_PRESSED Key_Space>{ <LD k, 1> }\n<EXIT>\n
<IF_IS_PRESSED_REMOTE remote_a, 0>{ <EXIT> }\n<IF_IS_NOT_PRESSED_REMOTE "Remote_Home", 1>{ <EXIT> }\n<SET_REMOTE_COMMUNICATION_TYPE hid>\n<SET_REMOTE_COMMUNICATION_TYPE "Standard">\n<EXIT>\n
<MESH m>\n<GENERATE_MESH_TEXTURE_COORDS m, tube>\n<SET_MESH_MAP_MODE plane_xy>\n<SET_MESH_MAP_MODE "PLANE_XZ">\n<SET_FACE_ORIENTATION inside>\n<SET_FACE_ORIENTATION Outside>\n<EXIT>\n
<SET_TEXT_HORIZONTAL_ALIGNMENT left>\n<SET_TEXT_HORIZONTAL_ALIGNMENT CENTER>\n<SET_TEXT_HORIZONTAL_ALIGNMENT "right">\n<SET_TEXT_VERTICAL_ALIGNMENT top>\n<SET_TEXT_VERTICAL_ALIGNMENT center>\n<SET_TEXT_VERTICAL_ALIGNMENT Bottom>\n<EXIT>\n
<SET_DISPLAY 64, 64, WINDOW>\n<MOVIE mv>\n<LOAD_MOVIE mv, "t.film">\n<SET_MOVIE_PLAY_MODE mv, "Backward">\n<SET_MOVIE_PLAY_MODE mv, forward>\n<EXIT>\n
<EXIT>\n<SET_BLEND_MODE NONE>\n
CASES

# Several scripts: every finding, then the total.
printf '<PRNT>\n<EXIT>\n' > proj/one.zor
printf '<EXIT>\n' > proj/two.zor
printf '<JP x>\n<CLEAR 2>\n<EXIT>\n' > proj/three.zor
out=$("$ZORPACK" check proj/one.zor proj/two.zor proj/three.zor); status=$?
check "several scripts: status 1" same "$status" 1
check "several scripts: all findings and the count" same "$(printf '%s\n' "$out" | cut -d: -f1-3 | tr '\n' ' ')" \
    "proj/one.zor:1:1 proj/three.zor:1:1 proj/three.zor:2:1 3 mistakes found in 3 scripts "

# Many loader files (counted together, not searched one by one): only the one the script
# names once and that is nowhere is told; names written elsewhere too, names inside longer
# names, and files that exist are not.
{
    printf '<IMG p>\n<STRING s>\n'
    for i in $(seq 1 40); do printf '<LD s, "made_%02d.png">\n<LOAD_IMG p, "made_%02d.png">\n' "$i" "$i"; done
    printf '<LD s, "xlong_a.png">\n<LOAD_IMG p, "long_a.png">\n<LOAD_IMG p, "lib/good.zor">\n<LOAD_IMG p, "lone.png">\n<EXIT>\n'
} > proj/many.zor
out=$("$ZORPACK" check proj/many.zor); status=$?
check "many loader files: only the lone missing one" same "$status/$out" \
    "$(printf '1/proj/many.zor:86:1: Error : Can'"'"'t find the file '"'"'lone.png'"'"'\n1 mistake found in 1 script')"

# Packing runs the check: a script with a mistake is refused unless --no-check.
printf '<INT a>\n<PRNT a>\n<EXIT>\n' > bad.zor
"$ZORPACK" bad.zor -o bad >pack.out 2>pack.err; status=$?
check "pack: refused with status 1" same "$status" 1
check "pack: no program written" test ! -e bad
check "pack: the finding printed" same "$(cat pack.out)" \
    "bad.zor:2:1: Error: Command PRNT not found (did you mean FONT?)"
check "pack: says why" grep -q -- '--no-check' pack.err
"$ZORPACK" --no-check bad.zor -o bad; status=$?
check "pack --no-check: packed" same "$status/$(test -x bad && echo yes)" 0/yes
printf '<INT a>\n<LD a, 1>\n<EXIT>\n' > good.zor
"$ZORPACK" good.zor -o good >good.out; status=$?
check "pack: a clean script packs quietly" same "$status/$(cat good.out)" 0/

# Versions and help: one version for both programs.
version=$("$RUNZOR" --version); status=$?
check "runzor --version" same "$status/$(echo "$version" | grep -cE '^runzor [0-9]+\.[0-9]+\.[0-9]+$')" 0/1
check "runzor -v is --version" same "$("$RUNZOR" -v)" "$version"
check "zorpack --version: the same version" same "$("$ZORPACK" --version)" "zorpack ${version#runzor }"
out=$("$RUNZOR" --help); status=$?
check "runzor --help: the usage text" same "$status/$(echo "$out" | grep -c -- '-h x, --height x')" 0/1
check "runzor -? is --help" same "$("$RUNZOR" '-?')" "$out"
out=$("$ZORPACK" --help); status=$?
check "zorpack --help" same "$status/$(echo "$out" | grep -c 'zorpack check SCRIPT')" 0/2
"$RUNZOR" --bogus game.zor 2>opt.err; status=$?
check "runzor: an unknown option is refused" same "$status/$(cat opt.err)" \
    "1/runzor: unknown option '--bogus' (runzor --help lists the options)"
# Options before the script are the runner's; the script gets the rest.
printf '<INT n><GET_NUMBER_OF_ARGUMENTS n><SAVE_VAR n, "n.bin"><STRING a><GET_ARGUMENT a, 1><SAVE_VAR a, "a.bin"><EXIT>' > opts.zor
"$RUNZOR" -ds -dn -dfps -w 320 -h 200 opts.zor -ds
check "options before the script are the runner's" same "$(od -An -tx1 n.bin | tr -d ' ')/$(cat a.bin)" "02000000/-ds"

finish
