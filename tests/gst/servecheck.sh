#!/bin/sh
# zyncam serve on a free loopback port, watched by ffprobe: two cameras at once, 30 frames each of
# their size; a camera unplugged is withdrawn and published again when it returns; a wrong password
# is refused; SIGINT ends the server with status 0.
#   servecheck.sh ZYNCAM h264|raw
zyncam=$1
kind=$2
work=$(mktemp -d "${XDG_RUNTIME_DIR:-/tmp}/serve.XXXXXX") || exit 1
cd "$work" || exit 1
printf 'rig-password\n' > password
if [ "$kind" = raw ]; then
    set -- --raw --user rig --password-file password
    auth=rig:rig-password@
else
    set --
    auth=
fi
"$zyncam" serve --port 0 "$@" > serve.log 2>&1 & server=$!
i=0
until grep -q '^camera 7400001' serve.log || [ $i -ge 200 ]; do sleep 0.05; i=$((i + 1)); done
port=$(sed -n 's|^listening on rtsp://127.0.0.1:\([0-9]*\)/.*|\1|p' serve.log)
[ -n "$port" ] || { cat serve.log; echo "FAIL: no port"; kill $server; exit 1; }
probe() {
    ffprobe -v error -rtsp_transport tcp -select_streams v:0 -count_frames -read_intervals '%+#30' \
        -show_entries stream=width,height,nb_read_frames -of csv=p=0 "rtsp://$1127.0.0.1:$port/$2"
}
probe "$auth" 7200001 > a.out 2>&1 & a=$!
probe "$auth" 7400001 > b.out 2>&1 & b=$!
wait $a; wait $b
echo "7200001 $(cat a.out)"
echo "7400001 $(cat b.out)"
if [ "$kind" = raw ]; then
    probe rig:wrong@ 7200001 > wrong.out 2>&1
    echo "wrong password status $? $(grep -o '401 Unauthorized' wrong.out | head -n 1)"
else
    "$zyncam" sim unplug 7400001 > /dev/null
    i=0; until grep -q '^camera 7400001 left' serve.log || [ $i -ge 100 ]; do sleep 0.05; i=$((i + 1)); done
    "$zyncam" sim replug 7400001 > /dev/null
    i=0; until [ "$(grep -c '^camera 7400001:' serve.log)" -ge 2 ] || [ $i -ge 100 ]; do sleep 0.05; i=$((i + 1)); done
    echo "after replug $(probe '' 7400001 2>&1)"
fi
kill -INT $server
wait $server
echo "server status $?"
cat serve.log
cd / && rm -rf "$work"
