#!/usr/bin/env bash
# End-to-end: the real client under Xvfb, driven by typing and clicking as a teacher does,
# against the real XMPP server and the platform stand-in. Every step checks what the platform
# received and keeps a screenshot; a failing step names itself and its screenshot.
#
#   teacher_road.sh CLIENT SHOT_FOLDER
set -uo pipefail
client=$(realpath "$1")
shots=$(realpath -m "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/stand-ins.sh"
source "$root/scripts/window-driver.sh"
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

platform_port=$(free_port) && prosody_port=$(free_port) || exit 1
rtmp_port=$(free_port) && media_http_port=$(free_port) || exit 1
start_stand_ins "$work/services" "$platform_port" "$prosody_port" "$rtmp_port" "$media_http_port" || exit 1
start_xvfb || exit 1
start_pulseaudio "$work/pulse" || exit 1
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
api="http://127.0.0.1:$platform_port"

step_name=""
step_number=0
step() {
    step_number=$((step_number + 1))
    step_name=$(printf '%02d-%s' "$step_number" "$1")
    echo "step $step_name"
}
shot() { import -window root "$shots/$step_name.png"; }
fail() {
    shot
    echo "FAILED at step $step_name: $1 (screenshot $shots/$step_name.png)" >&2
    exit 1
}

admin_get() { curl -s --max-time 10 "$api/admin/$1"; }
admin_post() { curl -s --max-time 20 -H 'Content-Type: application/json' -d "$2" "$api/admin/$1"; }
clear_requests() { admin_post requests/clear '{}' >/dev/null; }
# Waits up to 20 s until the platform has received a request on ROUTE whose log entry
# contains TEXT (optional).
expect_request() {
    local route=$1 text=${2:-}
    for _ in $(seq 1 100); do
        local log
        log=$(admin_get requests)
        if grep -q "\"route\":\"$route\"" <<<"$log" && { [ -z "$text" ] || grep -qF "$text" <<<"$log"; }; then
            return 0
        fi
        sleep 0.2
    done
    fail "the platform received no $route${text:+ carrying $text}"
}

# Logs the teacher in. On a loaded machine the first keystrokes can reach the window before the
# account field takes them ("请输入账号再登陆"): that notice is closed and the form filled again.
log_in() {
    clear_requests
    for _ in 1 2 3; do
        log_in_teacher
        for _ in $(seq 1 25); do
            grep -q '"route":"sign/pcLogin"' <<<"$(admin_get requests)" && return 0
            sleep 0.2
        done
        xdotool key Return
        sleep 0.5
    done
    fail "the platform received no sign/pcLogin"
}

launch_client() {
    start_client "$1" "$platform_port" "$prosody_port" "$client" || fail "the client showed no window"
}
expect_window_size() { wait_window_size "$1" || fail "the window is $(window_size), expected $1"; }
# Fails unless the picture of the window region X Y W H changes within 10 s.
region_signature() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    import -window root -crop "$3x$4+$((X + $1))+$((Y + $2))" -depth 8 rgb:- 2>/dev/null | md5sum
}
expect_region_change() {
    local before=$5
    for _ in $(seq 1 50); do
        [ "$(region_signature "$1" "$2" "$3" "$4")" != "$before" ] && return 0
        sleep 0.2
    done
    fail "$6"
}
viewer_message() {
    # viewer_message DESC DATA_JSON: one custom element into the running broadcast's group.
    local reply
    reply=$(admin_post im/messages "{\"liveId\":\"$live_id\",\"elements\":[{\"desc\":\"$1\",\"data\":$2}]}")
    grep -q '"state":"sent"' <<<"$reply" || fail "injecting $1 failed: $reply"
}

# ---- The road of a broadcast ----------------------------------------------------------------
step login-screen
launch_client "$work/teacher"
expect_window_size 1000x700
shot

step log-in
log_in
expect_request sign/pcLogin
expect_window_size 862x360
expect_request live/pcUpdateGroupId
shot

step choose-room
click "${select_go_live[@]}"
sleep 1
click "${title_skip[@]}"
expect_window_size 1200x700
expect_request live/updateRoomLiving
sleep 2
shot

step go-live-with-camera
clear_requests
click "${live_start[@]}"
sleep 1
click "${confirm_ok[@]}"
expect_request live/pcStartLive
expect_request imvisitor/chat '\"stream\"'
live_id=$(admin_get requests | grep -o '"name":"liveId","nameHex":"[0-9a-f]*","value":"[0-9]*"' | head -1 | grep -o '[0-9]*"$' | tr -d '"')
[ -n "$live_id" ] || fail "no broadcast id in the start request"
shot

step announced-stream-plays
# The address announced to the room plays on a standard player, and its picture moves.
hls_url=$(admin_get requests | grep -o 'http://127.0.0.1:[0-9]*/hls/[0-9a-f]*\.m3u8' | head -1)
[ -n "$hls_url" ] || fail "no HLS address was announced to the room"
frames="$work/frames"
mkdir -p "$frames"
for _ in $(seq 1 20); do
    timeout 20 ffmpeg -v error -y -i "$hls_url" -vf fps=1 -frames:v 3 "$frames/%d.png" \
        </dev/null >/dev/null 2>&1 && [ -s "$frames/3.png" ] && break
    sleep 1
done
[ -s "$frames/3.png" ] || fail "the announced address $hls_url did not play"
[ "$(md5sum <"$frames/1.png")" != "$(md5sum <"$frames/3.png")" ] ||
    fail "the announced stream's picture did not change over two seconds"

step viewers-chat-gift-arrival
before=$(region_signature "${chat_panel[@]}")
viewer_message chat '{"userId":"70001","userNick":"张三","sex":"0","userPic":"","content":"老师好，今天讲什么？"}'
viewer_message newGift '{"userId":"70002","userNick":"李娜","sex":"1","userPic":"","content":"3#K线图#2#1","giftName":"K线图","count":"2"}'
viewer_message room '{"userId":"70003","userNick":"小王","sex":"0","userPic":"","content":"70003&1&小王"}'
expect_region_change "${chat_panel[@]}" "$before" "viewers' messages did not appear in the chat panel"
sleep 1.5
shot

step teacher-chat-comes-back
clear_requests
before=$(region_signature "${chat_panel[@]}")
click "${chat_input[@]}"
type_text "Support at MA20 today"
xdotool key Return
expect_request imvisitor/chat "Support at MA20 today"
expect_request imvisitor/chat
expect_region_change "${chat_panel[@]}" "$before" "the teacher's own line did not come back"
sleep 1.5
shot

step answer-question
admin_post questions "{\"liveId\":\"$live_id\",\"content\":\"MACD golden cross?\",\"accountId\":\"70001\",\"acountName\":\"张三\"}" >/dev/null
click "${question_tab[@]}"
sleep 6
shot
clear_requests
click "${first_answered_button[@]}"
expect_request live/askQueDeal '"value":"2"'
shot

step switch-to-screen
clear_requests
click "${live_switch_screen[@]}"
sleep 1
floating=$(xdotool search --onlyvisible --name . 2>/dev/null | grep -v "^$window$" | head -1)
[ -n "$floating" ] || fail "the floating chat window did not appear"
expect_request imvisitor/chat '\"desk\"'
shot

step end-broadcast
clear_requests
# Back from the floating window to the live screen, then end.
eval "$(xdotool getwindowgeometry --shell "$floating")"
xdotool mousemove $((X + ${floating_restore[0]})) $((Y + ${floating_restore[1]})) click 1
expect_window_size 1200x700
sleep 0.5
click "${live_start[@]}"
sleep 1
click "${confirm_ok[@]}"
expect_request live/pcEndLive
shot

stop_client

# ---- Forced offline ---------------------------------------------------------------------------
step second-login-forces-offline
launch_client "$work/teacher-again"
log_in
expect_window_size 862x360
sleep 3  # the IM login and the group join finish in the background
reply=$(admin_post im/kick '{"userId":"10001"}')
grep -q '"success":true' <<<"$reply" || fail "the second login failed: $reply"
# The login screen with its notice comes back in place of the room list.
for _ in $(seq 1 50); do
    [ "$(window_size)" != 862x360 ] && break
    sleep 0.2
done
[ "$(window_size)" != 862x360 ] || fail "the room list stayed after the forced log-out"
sleep 1
shot

echo "1 passed, 0 failed"
