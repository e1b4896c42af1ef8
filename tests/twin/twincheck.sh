#!/bin/sh
# Clones the cameras of a bus description and checks that their twins look like them to a reader:
# a clone of the twins reads the same ROMs and registers, and `zyncam info` and `zyncam get` of every
# property print the same. With the firewire emulator, the same through the Linux driver, and a
# libdc1394 program describes (features, ranges, modes, rates, Format 7 limits) and captures from both.
#   twincheck.sh ZYNCAM FWEMU|- DESCRIBE WORKDIR SERIAL...
# WORKDIR holds bus.json. Each bus runs in a runtime directory of its own, so the cameras and their
# twins are two separate buses.
set -eu
properties="0 1 2 3 4 5 6 7 8 9 10 11 12 13 15 16 17 18 19 20 21 22 23 24 25"

# What a reader sees of the cameras, into directory OUT (clone.json, info, get, modes), then what
# writes leave (writes, and after.json: the registers after them); run by this script itself on one
# bus:   twincheck.sh --observe ZYNCAM OUT SERIAL...
if [ "$1" = --observe ]; then
    zyncam=$2 out=$3
    shift 3
    mkdir -p "$out"
    "$zyncam" clone "$@" --out "$out/clone.json" 2>"$out/clone.log" || { cat "$out/clone.log"; exit 1; }
    : >"$out/info"
    : >"$out/get"
    for serial in "$@"; do
        "$zyncam" info "$serial" >>"$out/info" 2>&1
        for p in $properties; do
            echo "== $serial $p" >>"$out/get"
            "$zyncam" get "$serial" "$p" >>"$out/get" 2>&1 || echo "status $?" >>"$out/get"
        done
        "$zyncam" mode "$serial" >>"$out/modes" 2>&1 || echo "status $?" >>"$out/modes"
    done
    # The twin answers writes by the camera's inquiries: values, auto, absolute values, a Format 7 region.
    : >"$out/writes"
    for serial in "$@"; do
        for w in "0 1" "0 auto" "7 2" "7 auto" "8 3" "8 --abs 1" "7 --abs 0.5"; do
            echo "== $serial set $w" >>"$out/writes"
            # shellcheck disable=SC2086
            "$zyncam" set "$serial" $w >>"$out/writes" 2>&1 || echo "status $?" >>"$out/writes"
        done
        for size in "--width 64 --height 64" "--width 63 --height 64"; do
            echo "== $serial mode $size" >>"$out/writes"
            # shellcheck disable=SC2086
            "$zyncam" mode "$serial" "custom image mode 0" current $size >>"$out/writes" 2>&1 || echo "status $?" >>"$out/writes"
        done
    done
    # The look-up table's first channel, read, halved and written back, where the camera has one.
    for serial in "$@"; do
        echo "== $serial lut" >>"$out/writes"
        if "$zyncam" lut get "$serial" 0 "$out/lut-$serial.txt" >>"$out/writes" 2>&1; then
            awk -F, 'NF == 2 { print $1 "," int($2 / 2); next } { print }' "$out/lut-$serial.txt" >"$out/half-$serial.txt"
            "$zyncam" lut set "$serial" 0 "$out/half-$serial.txt" >>"$out/writes" 2>&1 || echo "status $?" >>"$out/writes"
        else
            echo "status $?" >>"$out/writes"
        fi
    done
    "$zyncam" clone "$@" --out "$out/after.json" 2>/dev/null
    exit 0
fi

zyncam=$1 fwemu=$2 describe=$3 work=$4
shift 4
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
fresh="$(dirname "$self")/../support/freshruntime.sh"
# A sanitizer's runtime (ZYN_TEST_PRELOAD) goes into the emulator alone: zyncam carries its own, and a
# shell does not run with the thread sanitizer's preloaded, so under it the shell rounds of the Linux
# driver are left out and libdc1394 meets the twins the simulated driver made.
preload=${ZYN_TEST_PRELOAD:-}
unset ZYN_TEST_PRELOAD
shells_under_emulator=yes
case "$preload" in *tsan*) shells_under_emulator=no ;; esac

compare() {
    for f in clone.json info get modes writes after.json; do
        if ! cmp -s "$1/$f" "$2/$f"; then
            echo "FAIL: $f differs between the cameras ($1) and their twins ($2):"
            diff "$1/$f" "$2/$f" | head -20
            exit 1
        fi
    done
}

# The simulated driver: the bus description, then the clone of it as the bus.
dir="$work/sim"
rm -rf "$dir"
ZYN_DRIVER=sim ZYN_SIM_BUS="$work/bus.json" "$fresh" sh "$self" --observe "$zyncam" "$dir/cameras" "$@"
ZYN_DRIVER=sim ZYN_SIM_BUS="$dir/cameras/clone.json" "$fresh" sh "$self" --observe "$zyncam" "$dir/twins" "$@"
compare "$dir/cameras" "$dir/twins"
echo "sim: the twins of $* read as their cameras ($(grep -c '"0x' "$dir/cameras/clone.json") quadlets)"

if [ "$fwemu" != - ]; then
    # The Linux driver over the emulator: the clone is made there, and served there again.
    twins="$work/sim/cameras/clone.json"
    dir="$work/linux"
    rm -rf "$dir"
    mkdir -p "$dir"
    if [ "$shells_under_emulator" = yes ]; then
        ZYN_TEST_PRELOAD=$preload ZYN_DRIVER=linux "$fresh" "$fwemu" --bus "$work/bus.json" -- sh "$self" --observe "$zyncam" "$dir/cameras" "$@"
        ZYN_TEST_PRELOAD=$preload ZYN_DRIVER=linux "$fresh" "$fwemu" --bus "$dir/cameras/clone.json" -- sh "$self" --observe "$zyncam" "$dir/twins" "$@"
        compare "$dir/cameras" "$dir/twins"
        echo "linux: the twins of $* read as their cameras"
        twins="$dir/cameras/clone.json"
    fi
    ZYN_TEST_PRELOAD=$preload ZYN_DRIVER=linux "$fresh" "$fwemu" --bus "$work/bus.json" -- "$describe" 3 >"$dir/dc1394-cameras" 2>&1 || true
    ZYN_TEST_PRELOAD=$preload ZYN_DRIVER=linux "$fresh" "$fwemu" --bus "$twins" -- "$describe" 3 >"$dir/dc1394-twins" 2>&1 || true
    grep -q '^OK$' "$dir/dc1394-cameras" || { echo "FAIL: libdc1394 on the cameras:"; cat "$dir/dc1394-cameras"; exit 1; }
    if ! cmp -s "$dir/dc1394-cameras" "$dir/dc1394-twins"; then
        echo "FAIL: libdc1394 sees the twins otherwise:"
        diff "$dir/dc1394-cameras" "$dir/dc1394-twins" | head -20
        exit 1
    fi
    echo "libdc1394: the same features, ranges, modes, rates and Format 7 limits; captured from both"
fi
echo OK
