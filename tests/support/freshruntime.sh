#!/bin/sh
# Runs a command with a runtime directory of its own, removed afterwards: the simulated bus and the
# named objects it meets are its own.
d=$(mktemp -d) || exit 1
XDG_RUNTIME_DIR=$d "$@"
s=$?
rm -rf "$d"
exit $s
