#!/usr/bin/env bash
# End-to-end: the client installed as a teacher installs it is offered the next release at start
# and takes it through its window; the download shows its progress, the client ends, the updater
# swaps the installation and the new client starts by itself. Then a release whose archive does
# not match its recorded SHA-256 is refused with the dialog's failure text and leaves the
# installation as it was.
#
#   update_road.sh BUILD_FOLDER NEXT_CLIENT NEXT_VERSION SHOT_FOLDER
#
# NEXT_CLIENT is this tree's client built with only its version raised to NEXT_VERSION.
set -uo pipefail
build=$(realpath "$1")
next_client=$(realpath "$2")
next_version=$3
shots=$(realpath -m "$4")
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
    # The client that the updater started is nobody's child here.
    pkill -f "^$work/" 2>/dev/null
    stop_stand_ins
    stop_xvfb
    [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
trap finish EXIT

version=$(sed -n 's/^VANTREL_VERSION:STRING=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "no VANTREL_VERSION in $build/CMakeCache.txt" >&2; exit 1; }

# install PREFIX: this build installed as a teacher installs it.
install_client() {
    cmake --install "$build" --prefix "$1" >"$work/install.log" 2>&1 ||
        fail "cmake --install failed; see $work/install.log"
}
# The files of a folder with their checksums, to tell one installation from another.
tree_signature() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum) | sha256sum; }

step install
install_client "$work/install"
program="$work/install/lib/vantrel"
old_tree=$(tree_signature "$program")
# The next release: the same installation with the client of the raised version.
cp -a "$program" "$work/next"
cp "$next_client" "$work/next/vantrel_pc"
new_tree=$(tree_signature "$work/next")
"$root/scripts/update-archive" "$work/next" "$next_version" "$work/offer" >/dev/null ||
    fail "the update archive could not be made"
archive_name=$(basename "$work"/offer/*.zip)

platform_port=$(free_port) && prosody_port=$(free_port) || exit 1
rtmp_port=$(free_port) && media_http_port=$(free_port) || exit 1
PLATFORM_UPDATE_DIR="$work/offer" start_stand_ins "$work/services" "$platform_port" \
    "$prosody_port" "$rtmp_port" "$media_http_port" || exit 1
start_xvfb || exit 1
api="http://127.0.0.1:$platform_port"
export XDG_DATA_HOME="$work/data"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The update dialog over the login screen (1000x700): its 确定 button, the progress line that
# replaces it, and where the failure text shows above that.
update_button=(500 506)
update_button_face=(420 500 20 10 'srgb(248,137,139)')
progress_line=(300 470 300 22)
failure_line=(281 440 438 24)

# launch_installed: the launcher of the installation at $work/install, as the desktop entry
# starts it; the client keeps its files in the teacher's data folder.
launch_installed() {
    client_folder "$XDG_DATA_HOME/vantrel" "$platform_port" "$prosody_port"
    "$work/install/bin/vantrel" >"$work/client.out" 2>&1 &
    client_pid=$!
    window=""
    wait_until 10 find_window || fail "the installed client showed no window"
}
find_window() {
    window=$(xdotool search --onlyvisible --name '^Vantrel$' 2>/dev/null | head -1)
    [ -n "$window" ]
}
client_ended() { ! kill -0 "$client_pid" 2>/dev/null; }

step offer-at-start
clear_requests
launch_installed
expect_request system/version "\"$version\""
wait_until 10 region_filled "${update_button_face[@]}" || fail "the update dialog did not show"
shot

step download-with-progress
# Slow enough to watch: the archive takes about four seconds.
archive_size=$(stat -c %s "$work/offer/$archive_name")
admin_post faults "{\"path\":\"download/$archive_name\",\"bytesPerSecond\":$((archive_size / 4 + 1))}" \
    >/dev/null
click "${update_button[@]}"
expect_request "download/$archive_name"
progress_pictures=()
deadline=$((SECONDS + 60))
while ! client_ended && [ "$SECONDS" -lt "$deadline" ]; do
    # The window goes away when the client ends, possibly in the middle of this.
    picture=$(region_signature "${progress_line[@]}" 2>/dev/null)
    case " ${progress_pictures[*]} " in
        *" $picture "*) ;;
        *)
            progress_pictures+=("$picture")
            [ "${#progress_pictures[@]}" -ne 3 ] || shot
            ;;
    esac
    sleep 0.2  # the polling period
done
# The progress line's pictures: at least three different percentages before the client ended.
[ "${#progress_pictures[@]}" -ge 3 ] ||
    fail "the progress text did not move (${#progress_pictures[@]} different pictures)"

step client-ends
wait_until 30 client_ended || fail "the client did not end after the download"
wait "$client_pid"
status=$?
client_pid=""
[ "$status" -eq 0 ] || fail "the client ended with status $status"

step new-version-starts
expect_request system/version "\"$next_version\""
wait_until 10 find_window || fail "the new client showed no window"
shot
[ "$(tree_signature "$program")" = "$new_tree" ] ||
    fail "the installation is not the new release, file for file"
leftovers=$(find "$work/install/lib" -mindepth 1 -maxdepth 1 -name '.*')
[ -z "$leftovers" ] || fail "the update left $leftovers beside the installation"
pkill -f "^$program/vantrel_pc"

step damaged-release-refused
rm -rf "$work/install"
install_client "$work/install"
rm -f "$XDG_DATA_HOME"/vantrel/*.zip
# The release recorded another checksum than its archive has now: damaged on the way.
admin_post version "{\"versionCode\":\"$next_version\",\"updateContent\":\"damaged\",\
\"uploadURL\":\"${api}/download/$archive_name\",\"archiveSha256\":\"$(printf '0%.0s' $(seq 64))\"}" \
    >/dev/null
admin_post faults/clear '{}' >/dev/null
launch_installed
wait_until 10 region_filled "${update_button_face[@]}" || fail "the update dialog did not show"
failure_blank=$(region_signature "${failure_line[@]}")
click "${update_button[@]}"
expect_request "download/$archive_name"
wait_until 10 region_differs "${failure_line[@]}" "$failure_blank" ||
    fail "the dialog shows no failure text"
shot
client_ended && fail "the client ended although the update was refused"
[ "$(tree_signature "$program")" = "$old_tree" ] || fail "the refused update changed the installation"
ls "$XDG_DATA_HOME"/vantrel/*.zip >/dev/null 2>&1 && fail "the refused archive was stored"
stop_client
echo "update road passed"
