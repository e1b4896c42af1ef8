#!/bin/sh
# Runs a command with a runtime directory of its own, removed afterwards: the simulated bus and the
# named objects it meets are its own. A library the command must have preloaded (a sanitizer's runtime
# in the sanitizer builds) comes as ZYN_TEST_PRELOAD: neither this shell nor its own tools run with it.
# The command stays on the simulated bus even where real cameras are plugged in, unless the test names
# a driver itself (an empty ZYN_DRIVER included: the choice by the bus).
if [ -z "${ZYN_DRIVER+set}" ]; then
    ZYN_DRIVER=sim
    export ZYN_DRIVER
fi
d=$(LD_PRELOAD= mktemp -d) || exit 1
if [ -n "${ZYN_TEST_PRELOAD:-}" ]; then
    LD_PRELOAD=$ZYN_TEST_PRELOAD XDG_RUNTIME_DIR=$d "$@"
else
    XDG_RUNTIME_DIR=$d "$@"
fi
s=$?
LD_PRELOAD= rm -rf "$d"
exit $s
