# Shared helpers for the end-to-end script tests: a work folder, packing, checks.
set -u
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
BUILD=$(cd "$1" && pwd)
ZORPACK="$BUILD/zorpack"
RUNZOR="$BUILD/runzor"
BARE="$BUILD/image/runzor-bare"
WORK=$(mktemp -d /tmp/zor-e2e-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
failures=0
checks=0

check() {  # check NAME CONDITION-COMMAND...
    local name=$1
    shift
    checks=$((checks + 1))
    if "$@"; then
        echo "ok   $name"
    else
        echo "FAIL $name"
        failures=$((failures + 1))
    fi
}

same() { [ "$1" == "$2" ] || { printf '  expected: %q\n  got:      %q\n' "$2" "$1"; return 1; }; }

# pack NAME SCRIPT-TEXT: writes NAME.zor and packs it into ./NAME. The tests run the
# runtime on scripts that fail on purpose, so the packer's check is not asked for here
# (tests/scripts/check.sh tests it).
pack() {
    printf '%s' "$2" > "$1.zor"
    "$ZORPACK" --no-check "$1.zor" -o "$1"
}

finish() {
    echo "$((checks - failures)) passed, $failures failed"
    [ "$failures" -eq 0 ]
}
