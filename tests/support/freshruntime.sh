#!/bin/sh
# Runs a command with a runtime directory of its own, removed afterwards: the simulated bus and the
# named objects it meets are its own. The script's own tools run without a preloaded library (a
# sanitizer's runtime in the sanitizer builds, whose leak check fails them); the command keeps it.
d=$(LD_PRELOAD= mktemp -d) || exit 1
XDG_RUNTIME_DIR=$d "$@"
s=$?
LD_PRELOAD= rm -rf "$d"
exit $s
