#!/bin/sh
# Hostile surroundings against real processes: a full disk under the runtime directory and under the
# output, a state file cut short and overwritten while programs use it, and planted symlinks. Every
# program must say what is wrong and exit non-zero; none may die of a signal, and the documented
# remedy ('zyncam sim reset') must always work.
#
#   faultinjection.sh ZYNCAM SIMBUS_PEER
#
# The full-disk cases mount small tmpfs file systems, which needs root (CI runs as root); elsewhere
# they are skipped with a message and the other cases still run.
set -u
ZYNCAM=$1
PEER=$2
failures=0
top=$(mktemp -d) || exit 1
mounts=""
peerpid=""

cleanup() {
    [ -n "$peerpid" ] && kill "$peerpid" 2>/dev/null
    for m in $mounts; do umount -l "$m" 2>/dev/null; done
    rm -rf "$top"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# run NAME EXPECTED_STATUS PATTERN COMMAND...: the status and a line of its standard error.
run() {
    name=$1 want=$2 pattern=$3
    shift 3
    "$@" >"$top/out" 2>"$top/err"
    got=$?
    if [ "$got" -ge 128 ]; then
        fail "$name: killed by signal $((got - 128))"
    elif [ "$got" -ne "$want" ]; then
        fail "$name: exit status $got, not $want"
    fi
    if [ -n "$pattern" ] && ! grep -q -- "$pattern" "$top/err" "$top/out"; then
        fail "$name: no '$pattern' in what it said:"
        sed 's/^/    /' "$top/err" "$top/out"
    fi
}

# A private runtime directory of its own for each case.
fresh() {
    d=$(mktemp -d "$top/run.XXXXXX") && chmod 700 "$d" && echo "$d"
}

tmpfs() {
    mkdir -p "$1" && mount -t tmpfs -o "size=$2,mode=700" tmpfs "$1" 2>/dev/null || return 1
    mounts="$mounts $1"
}

state_file() {
    ls "$1"/zynvistrel/simbus-* 2>/dev/null | grep -v '\.new' | head -n 1
}

export ZYN_DRIVER=sim
unset ZYN_SIM_BUS
export ZYN_SIM_FLASH_DIR="$top/flash"

# --- Output that cannot be written --------------------------------------------------------------
XDG_RUNTIME_DIR=$(fresh)
export XDG_RUNTIME_DIR
for command in "list" "rom 0" "sim status" "info 7100001"; do
    # shellcheck disable=SC2086
    run "zyncam $command > /dev/full" 1 "No space left on device" sh -c "exec \"\$0\" $command >/dev/full" "$ZYNCAM"
done

# --- Full disks ----------------------------------------------------------------------------------
if tmpfs "$top/tiny" 256k; then
    # No room for the state file: refused by name, and nothing half made is left behind.
    XDG_RUNTIME_DIR="$top/tiny" run "state file on a full disk" 1 "no room for the simulated bus state in $top/tiny/zynvistrel" "$ZYNCAM" list
    if ls "$top"/tiny/zynvistrel/simbus-* >/dev/null 2>&1; then
        fail "a failed creation left $(ls "$top"/tiny/zynvistrel/simbus-*) behind"
    fi

    # A disk that fills once the bus exists: every page of the state file was reserved when it was made.
    tmpfs "$top/roomy" 16m
    XDG_RUNTIME_DIR="$top/roomy" run "bus made before the disk fills" 0 "" "$ZYNCAM" list
    dd if=/dev/zero of="$top/roomy/filler" bs=64k 2>/dev/null
    i=0
    while [ $i -lt 20 ]; do
        XDG_RUNTIME_DIR="$top/roomy" run "write $i on a full disk" 0 "" "$ZYNCAM" write 0 0x800 $((0x82000000 + i))
        i=$((i + 1))
    done
    XDG_RUNTIME_DIR="$top/roomy" run "read back on a full disk" 0 "= 0x82000013" "$ZYNCAM" read 0 0x800

    # The event log onto a full disk stops with the reason instead of losing every record.
    XDG_RUNTIME_DIR=$(fresh) run "log onto a full disk" 1 "No space left on device" \
        sh -c 'exec timeout 10 "$0" log 999999999 >"$1"' "$ZYNCAM" "$top/roomy/log.csv"

    # A read-only runtime directory is said to be read-only, not foreign or taken by another listener.
    mkdir -p "$top/ro/zynvistrel"
    chmod 700 "$top/ro" "$top/ro/zynvistrel"
    if mount --bind "$top/ro" "$top/ro" 2>/dev/null; then
        mounts="$mounts $top/ro"
        if mount -o remount,ro,bind "$top/ro" "$top/ro" 2>/dev/null; then
            XDG_RUNTIME_DIR="$top/ro" run "log in a read-only runtime directory" 1 \
                "cannot be made in $top/ro/zynvistrel: Read-only file system" timeout 10 "$ZYNCAM" log 999999999
            XDG_RUNTIME_DIR="$top/ro" run "list in a read-only runtime directory" 1 "Read-only file system" "$ZYNCAM" list
        fi
    fi
else
    echo "SKIP: no tmpfs can be mounted here (not root?): the full-disk and read-only cases are left out"
fi

# --- A state file cut short while a program uses it ----------------------------------------------
XDG_RUNTIME_DIR=$(fresh)
export XDG_RUNTIME_DIR
mkfifo "$top/peer.in"
"$PEER" <"$top/peer.in" >"$top/peer.out" 2>"$top/peer.err" &
peerpid=$!
exec 3>"$top/peer.in"
ask() {
    echo "$1" >&3
    n=0
    while [ "$(wc -l <"$top/peer.out")" -lt "$2" ] && [ $n -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
    tail -n 1 "$top/peer.out"
}
[ "$(ask 'read 7100001 0x800' 1)" = "0x82000010" ] || fail "the peer cannot read before the file is cut"
file=$(state_file "$XDG_RUNTIME_DIR")
truncate -s 0 "$file"
answer=$(ask 'read 7100001 0x800' 2)
[ "$answer" = "error 1117" ] || fail "a program reading a state file cut short answered '$answer', not error 1117"
kill -0 "$peerpid" 2>/dev/null || fail "a program using a state file cut short died"
grep -q "was cut short while in use" "$top/peer.err" || fail "the cut-short file was not named"
exec 3>&-
wait "$peerpid"
peerpid=""
run "sim status on a file cut short" 1 "is corrupt or of another version" "$ZYNCAM" sim status
run "read on a file cut short" 1 "zyncam sim reset" "$ZYNCAM" read 0 0x800
run "sim reset replaces a file cut short" 0 "replaced the simulated bus state file" "$ZYNCAM" sim reset
run "read after the reset" 0 "= 0x82000010" "$ZYNCAM" read 0 0x800

# --- A state file overwritten with garbage -------------------------------------------------------
for fill in '\377' '\000' '\125'; do
    XDG_RUNTIME_DIR=$(fresh)
    run "bus made ($fill)" 0 "" "$ZYNCAM" write 0 0x800 0x82000020
    file=$(state_file "$XDG_RUNTIME_DIR")
    size=$(stat -c %s "$file")
    # Everything after the first page (the checked header fields stay): locks, counts, journals.
    head -c $((size - 4096)) /dev/zero | tr '\000' "$fill" | dd of="$file" bs=4096 seek=1 conv=notrunc 2>/dev/null
    for command in "read 0 0x800" "list" "sim status"; do
        # shellcheck disable=SC2086
        "$ZYNCAM" $command >/dev/null 2>&1
        got=$?
        [ $got -ge 128 ] && fail "zyncam $command on garbage ($fill) was killed by signal $((got - 128))"
    done
    run "sim reset on garbage ($fill)" 0 "" "$ZYNCAM" sim reset
    run "read after resetting garbage ($fill)" 0 "= 0x82000010" "$ZYNCAM" read 0 0x800
done

# --- Planted symlinks ----------------------------------------------------------------------------
mkdir -p "$top/victim"
printf precious >"$top/victim/file"
# The flash file: never written through the link.
XDG_RUNTIME_DIR=$(fresh)
mkdir -p "$ZYN_SIM_FLASH_DIR"
ln -s "$top/victim/file" "$ZYN_SIM_FLASH_DIR/flash-7100001.bin"
window=$("$ZYNCAM" read 0 0x1244 | sed 's/.*= //')
run "flash write through a planted link" 1 "failed" "$ZYNCAM" write 0 $((0xF0000000 + 4 * window)) 0x01020304
[ "$(cat "$top/victim/file")" = "precious" ] || fail "the flash was written through a planted symlink"
# The state file: refused, the target untouched.
XDG_RUNTIME_DIR=$(fresh)
run "bus made for the link" 0 "" "$ZYNCAM" list
file=$(state_file "$XDG_RUNTIME_DIR")
rm "$file"
ln -s "$top/victim/file" "$file"
run "state file planted as a link" 1 "$file" "$ZYNCAM" list
[ "$(cat "$top/victim/file")" = "precious" ] || fail "the state file was written through a planted symlink"
# The runtime directory itself.
XDG_RUNTIME_DIR=$(fresh)
ln -s "$top/victim" "$XDG_RUNTIME_DIR/zynvistrel"
run "runtime directory planted as a link" 1 "$XDG_RUNTIME_DIR/zynvistrel" "$ZYNCAM" list
[ -z "$(ls "$top/victim" | grep -v '^file$')" ] || fail "files were made through a planted runtime directory"

if [ $failures -ne 0 ]; then
    echo "$failures fault case(s) failed"
    exit 1
fi
echo "OK"
