#!/usr/bin/env bash
# A game written where file names ignore case and directories are separated by "\",
# run as a packed program over a tree of mixed-case names: every command that hands a
# name to the disk finds its file, names that exist exactly as written win, and a
# missing file still gives the command's own message.
source "$(dirname "$0")/lib/common.bash"

hex() { od -An -tx1 -v "$1" | tr -d ' \n'; }
rpk_entry() { printf '[[NEW_ENTRY:%s:%d]\n%s\n' "$1" "${#2}" "$2"; }

mkdir -p tree/data/empty tree/data/sub tree/saves tree/scripts tree/lib
cd tree
printf 'ball' > data/ball.png
printf 'junk' > data/junk.txt
printf '\x2a\x00\x00\x00' > saves/score.bin
printf 'old' > saves/old.BIN
printf 'lower' > a.png
printf 'upper' > A.png
mkdir Gfx
python3 - <<'PY'
import struct, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 1, 1, 8, 2, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(b'\x00\xff\x00\x00')) + chunk(b'IEND', b'')
open('Gfx/icon.png', 'wb').write(png)
PY
{ rpk_entry 'Gfx/Logo.var' 'from archive'; rpk_entry 'lvl\one.var' 'level one'; } > data/pack.rpk
# Script files: only an upper-case default name, a script that includes two files
# (one named with "\", one with "/" from a folder of another case), and a last one.
printf '<CHANGE_SOURCE "Scripts\\Next.ZOR"><EXIT>' > GAME.ZOR
printf '<INCLUDE "LIB\\UTIL.ZOR"><INCLUDE "Lib/More.zor"><JP_IN_SOURCE "SCRIPTS\\Last.zor", done><EXIT>' \
    > scripts/next.zor
printf '<INT inc><LD inc, 1>' > lib/util.zor
printf '<ADD inc, 10>' > lib/more.zor
printf '<ADD inc, 100><LABEL done><SAVE_VAR inc, "Out\\Included.bin"><EXIT>' > scripts/Last.zor
mkdir out

pack ../game '<ENABLE_ERROR_CATCHING>
<INT n><INT score><INT from_disk><STRING s><STRING e><STRING lo><STRING up>
<IF_FILE_EXISTS "Data\Ball.PNG">{<ADD n, 1>}
<IF_FILE_EXISTS "DATA\NONE.PNG">{<ADD n, 100>}
<SAVE_VAR n, "out\exists.bin">
<LOAD_VAR score, "Saves\Score.BIN"><SAVE_VAR score, "OUT\score.bin">
<LOAD_VAR lo, "a.png"><SAVE_VAR lo, "out\lower.txt">
<LOAD_VAR up, "A.png"><SAVE_VAR up, "out\upper.txt">
<SAVE_VAR score, "SAVES\New.Bin">
<SAVE_VAR score, "Saves\OLD.bin">
<MKDIR "Saves\Slot1">
<MKDIR "SAVES\SLOT1">
<DELETE_FILE "Data\Junk.TXT">
<DELETE_DIR "DATA\Empty">
<GET_ERROR_MESSAGE e><SAVE_VAR e, "out\no_error.txt">
<LOAD_VAR score, "Saves\Missing.bin"><GET_ERROR_MESSAGE e><SAVE_VAR e, "out\missing.txt">
<RESET_ERROR_MESSAGE>
<MKDIR "Nowhere\Dir"><GET_ERROR_MESSAGE e><SAVE_VAR e, "out\mkdir.txt">
<RESET_ERROR_MESSAGE>
<SAVE_VAR score, "Nowhere\x.bin"><GET_ERROR_MESSAGE e><SAVE_VAR e, "out\save.txt">
<RESET_ERROR_MESSAGE>
<ENABLE_RPK "Data\Pack.RPK">
<LOAD_VAR s, "gfx\logo.var"><SAVE_VAR s, "out\archive1.txt">
<LOAD_VAR s, "LVL/ONE.VAR"><SAVE_VAR s, "out\archive2.txt">
<LOAD_VAR from_disk, "Saves\Score.BIN"><SAVE_VAR from_disk, "out\archive_disk.bin">
<CHDIR "GFX"><LOAD_VAR s, "LOGO.var"><SAVE_VAR s, "out\archive3.txt"><CHDIR "~\">
<DISABLE_RPK>
<SET_WINDOW_ICON "GFX\Icon.PNG"><GET_ERROR_MESSAGE e><SAVE_VAR e, "out\icon.txt">
<SET_WINDOW_ICON "Gfx\None.PNG"><GET_ERROR_MESSAGE e><SAVE_VAR e, "out\no_icon.txt">
<RESET_ERROR_MESSAGE>
<CHDIR "DATA\Sub"><SAVE_VAR n, "Here.bin"><CHDIR "..\..">
<CHANGE_SOURCE "game.zor">
<EXIT>'
ZOR_ERROR_LOG="$WORK/game.log" ../game 2>/dev/null; status=$?
check "status 0" same "$status" 0
check "nothing ended the run early" test ! -e "$WORK/game.log"
check "IF_FILE_EXISTS finds Data\\Ball.PNG, not DATA\\NONE.PNG" same "$(hex out/exists.bin)" 01000000
check "LOAD_VAR reads Saves\\Score.BIN" same "$(hex out/score.bin)" 2a000000
check "a.png and A.png: each the exact one" same "$(cat out/lower.txt) $(cat out/upper.txt)" "lower upper"
check "SAVE_VAR of a new file keeps its case, in the resolved folder" same "$(hex saves/New.Bin)" 2a000000
check "SAVE_VAR over a file of another case writes that file" same "$(hex saves/old.BIN)" 2a000000
check "no second saves folder or file" same "$(ls | tr '\n' ' ')" "A.png GAME.ZOR Gfx a.png data lib out saves scripts "
check "MKDIR makes Slot1 once" same "$(ls saves | tr '\n' ' ')" "New.Bin Slot1 old.BIN score.bin "
check "DELETE_FILE and DELETE_DIR remove data/junk.txt and data/empty" \
    same "$(ls data | tr '\n' ' ')" "ball.png pack.rpk sub "
check "no error so far" same "$(cat out/no_error.txt)" "NO ERROR"
check "LOAD_VAR of a missing file: its own message" same "$(cat out/missing.txt)" \
    'Error: Can'"'"'t find Saves\Missing.bin file'
check "MKDIR under a missing folder: its own message" same "$(cat out/mkdir.txt)" \
    'Error: Can'"'"'t create directory Nowhere\Dir'
check "SAVE_VAR under a missing folder: its own message" same "$(cat out/save.txt)" \
    'Error: Can'"'"'t save Nowhere\x.bin file'
check "no file named with a backslash" same "$(find . -name '*\\*' | wc -l)" 0
check "archive entry Gfx/Logo.var found as gfx\\logo.var" same "$(cat out/archive1.txt)" "from archive"
check "archive entry lvl\\one.var found as LVL/ONE.VAR" same "$(cat out/archive2.txt)" "level one"
check "archive mode falls back to the disk with a resolved name" same "$(hex out/archive_disk.bin)" 2a000000
check "CHDIR in the archive with another case" same "$(cat out/archive3.txt)" "from archive"
check "SET_WINDOW_ICON loads GFX\\Icon.PNG" same "$(cat out/icon.txt)" "NO ERROR"
check "SET_WINDOW_ICON of a missing file: its own message" same "$(cat out/no_icon.txt)" \
    'Error: Can'"'"'t load icon Gfx\None.PNG'
check "CHDIR DATA\\Sub, then ..\\.." same "$(hex data/sub/Here.bin)" 01000000
check "GAME.ZOR, Scripts\\Next.ZOR, both INCLUDEs and JP_IN_SOURCE" \
    same "$(hex out/Included.bin)" 0b000000

# Fatal errors keep their messages, with the name as the script wrote it. Each case is
# the default script file of a packed program that loads it.
pack ../fatal '<CHANGE_SOURCE "game.zor"><EXIT>'
while IFS='|' read -r tag message; do
    printf '%s<EXIT>' "$tag" > GAME.ZOR
    rm -f "$WORK/fatal.log"
    ZOR_ERROR_LOG="$WORK/fatal.log" ../fatal 2>/dev/null
    check "$tag: its own message" same "$(sed '$d' "$WORK/fatal.log")" "$(printf '%b' "$message")"
done <<'EOF'
<CHDIR "Nowhere\Sub">|Error: Can't find path Nowhere\\Sub
<ENABLE_RPK "Data\Gone.rpk">|Error: Can't load Data\\Gone.rpk archive file\nSuported formats are RPK and ZIP.
<CHANGE_SOURCE "Scripts\Gone.zor">|\nError : Can't find the file 'Scripts\\Gone.zor'
<INCLUDE "LIB\GONE.ZOR">|\nError : Can't find the file 'LIB\\GONE.ZOR'
EOF

# zorpack reads Windows-style INCLUDE names too.
printf '<INCLUDE "Lib\\Util.ZOR"><SAVE_VAR inc, "Out\\Packed.bin"><EXIT>' > packed.zor
"$ZORPACK" packed.zor -o ../packed && ../packed 2>/dev/null
check "zorpack expands INCLUDE \"Lib\\Util.ZOR\"" same "$(hex out/Packed.bin)" 01000000

finish
