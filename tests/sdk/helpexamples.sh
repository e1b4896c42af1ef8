#!/bin/sh
# Runs every example that zyncam's help pages print, in the order they print them, in a folder of
# their own: each must succeed. zyncam is run as the examples name it (through PATH); only zyncam
# gets the library the test must preload (the sanitizer builds'), not this shell's own tools.
# usage: helpexamples.sh ZYNCAM
z=$1
preload=${LD_PRELOAD:-}
unset LD_PRELOAD
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
printf '#!/bin/sh\nLD_PRELOAD=%s exec "%s" "$@"\n' "$preload" "$z" > "$work/bin/zyncam"
chmod +x "$work/bin/zyncam"
PATH=$work/bin:$PATH
export PATH
cd "$work" || exit 1
commands=$(zyncam help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
[ -n "$commands" ] || { echo "no commands in 'zyncam help'"; exit 1; }
ran=0
failed=0
for c in $commands; do
    zyncam help "$c" > "$work/help"
    sed -n 's/^  \(zyncam .*\)$/\1/p' "$work/help" > "$work/examples"
    # A command that runs until Ctrl+C is given one after a few seconds, and must then end cleanly.
    if grep -q 'until Ctrl+C' "$work/help"; then bound="-s INT --preserve-status 3"; run=exec; else bound=60; run=; fi
    while IFS= read -r example; do
        ran=$((ran + 1))
        if timeout $bound sh -c "$run $example" > "$work/out" 2>&1 < /dev/null; then
            echo "ok: $example"
        else
            echo "FAILED (exit $?): $example"
            cat "$work/out"
            failed=$((failed + 1))
        fi
    done < "$work/examples"
done
echo "$ran examples, $failed failed"
[ "$ran" -gt 20 ] && [ "$failed" -eq 0 ]
