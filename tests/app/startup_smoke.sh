#!/usr/bin/env bash
# Starts the real client on the current display in an empty working directory (no config.ini,
# no log.properties) and checks that its window "Vantrel" appears and shows the login size.
set -uo pipefail
client=$1
work=$(mktemp -d)
trap 'kill "$client_pid" 2>/dev/null; wait "$client_pid" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
"$client" >"$work/client.out" 2>&1 &
client_pid=$!

window=""
for _ in $(seq 1 200); do
    window=$(xdotool search --name '^Vantrel$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    if ! kill -0 "$client_pid" 2>/dev/null; then
        echo "client exited before showing its window:"; cat "$work/client.out"; exit 1
    fi
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "no window named Vantrel appeared"; cat "$work/client.out"; exit 1
fi

# The login screen sets the window to its own width plus the shadow margin.
for _ in $(seq 1 50); do
    geometry=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')
    [ "$geometry" = "1000x700" ] && break
    sleep 0.1
done
if [ "$geometry" != "1000x700" ]; then
    echo "window geometry is $geometry, expected 1000x700"; exit 1
fi
echo "window $window shows at $geometry"
