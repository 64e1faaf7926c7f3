#!/usr/bin/env bash
# End-to-end: scripts/package makes the Debian package and the update archive; lintian finds no
# error in the package; the package's files, extracted with dpkg-deb, hold a client that starts
# from its desktop entry's command and logs the teacher in against the stand-ins, with the build
# folder out of its reach, so that anything still pointing into the build fails here.
#
#   package_road.sh BUILD_FOLDER SHOT_FOLDER
set -uo pipefail
build=$(realpath "$1")
shots=$(realpath -m "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
export VANTREL_BIN_DIR="$build/bin"
source "$root/scripts/stand-ins.sh"
source "$root/scripts/window-driver.sh"
source "$root/tests/e2e/road-steps.sh"
mkdir -p "$shots"
rm -f "$shots"/*.png

work=$(mktemp -d)
client_pid=""
finish() {
    stop_client
    stop_stand_ins
    stop_pulseaudio
    stop_xvfb
    [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
trap finish EXIT

step package
VANTREL_PACKAGE_BUILD="$build" "$root/scripts/package" "$work/dist" >"$work/package.log" 2>&1 ||
    { cat "$work/package.log"; fail "scripts/package failed"; }
deb=$(ls "$work"/dist/vantrel_*.deb)
version=$(dpkg-deb -f "$deb" Version)
archive="$work/dist/update/vantrel-$version.zip"
[ -s "$archive" ] || fail "no update archive $archive"
(cd "$work/dist/update" && sha256sum --quiet -c "vantrel-$version.zip.sha256") ||
    fail "the update archive does not match its SHA-256"
[ "$(cat "$work/dist/update/VERSION")" = "$version" ] || fail "the update folder names another version"
# Listings are read whole before they are searched: unzip writes line by line, and a grep -q that
# stops at its match would fail the pipe with unzip's SIGPIPE.
grep -qx 'vantrel_pc' <<<"$(unzip -Z1 "$archive")" ||
    fail "the update archive holds no vantrel_pc at its top"
grep -q 'libqt5quick5' <<<"$(dpkg-deb -f "$deb" Depends)" || fail "the package's dependencies miss Qt"

step lintian
# Lintian's own notice about running as root is not about the package.
lintian --no-tag-display-limit "$deb" 2>&1 | grep -v 'running with root privileges' | tee "$work/lintian.txt"
grep -q '^E: ' "$work/lintian.txt" && fail "lintian reports errors"

step extract
dpkg-deb -x "$deb" "$work/root"
program="$work/root/usr/lib/vantrel"
for file in vantrel_pc vantrel-update libimcore.so libavengine.so log.properties; do
    [ -f "$program/$file" ] || fail "the package holds no $file"
done
desktop="$work/root/usr/share/applications/vantrel.desktop"
grep -qx 'Exec=vantrel' "$desktop" || fail "the desktop entry does not start vantrel"
[ -x "$work/root/usr/bin/vantrel" ] || fail "the package holds no launcher usr/bin/vantrel"
[ -f "$work/root/usr/share/icons/hicolor/scalable/apps/vantrel.svg" ] || fail "the package holds no icon"
for elf in "$program"/*; do
    runpath=$(readelf -d "$elf" 2>/dev/null | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p; s/.*(RPATH).*\[\(.*\)\]/\1/p')
    case "$runpath" in
        '' | '$ORIGIN') ;;
        *) fail "$(basename "$elf") searches its libraries in $runpath" ;;
    esac
done
grep -rlF "$build" "$work/root" && fail "the package names the build folder"

step installed-client-logs-in
platform_port=$(free_port) && prosody_port=$(free_port) || exit 1
rtmp_port=$(free_port) && media_http_port=$(free_port) || exit 1
start_stand_ins "$work/services" "$platform_port" "$prosody_port" "$rtmp_port" "$media_http_port" || exit 1
start_xvfb || exit 1
start_pulseaudio "$work/pulse" || exit 1
api="http://127.0.0.1:$platform_port"
export XDG_DATA_HOME="$work/data"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
client_folder "$XDG_DATA_HOME/vantrel" "$platform_port" "$prosody_port"
# The client runs where the build folder is an empty folder: in a mount namespace of its own
# where one is allowed (as root), else with the folder renamed until the client has ended.
launcher="$work/root/usr/bin/vantrel"
if unshare --mount true 2>/dev/null; then
    unshare --mount sh -c 'mount -t tmpfs none "$1" && exec "$2"' hide "$build" "$launcher" \
        >"$work/client.out" 2>&1 &
else
    mv "$build" "$build.hidden"
    trap 'mv "$build.hidden" "$build"; finish' EXIT
    "$launcher" >"$work/client.out" 2>&1 &
fi
client_pid=$!
find_window() {
    window=$(xdotool search --onlyvisible --name '^Vantrel$' 2>/dev/null | head -1)
    [ -n "$window" ]
}
wait_until 15 find_window || { cat "$work/client.out"; fail "the installed client showed no window"; }
expect_request system/version "\"$version\""
shot
log_in_teacher
expect_request sign/pcLogin
# The room list shows once the IM library has logged in.
wait_until 20 eval '[ "$(window_size)" = 862x360 ]' || fail "the room list did not show"
shot
[ -e "$XDG_DATA_HOME/vantrel/client.log" ] || fail "the client keeps no log in the teacher's folder"
echo "package road passed"
