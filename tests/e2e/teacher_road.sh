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
# The stand-in of the same build as the client.
export VANTREL_BIN_DIR=${VANTREL_BIN_DIR:-$(dirname "$client")}
source "$root/scripts/stand-ins.sh"
source "$root/scripts/window-driver.sh"
source "$root/tests/e2e/road-steps.sh"
mkdir -p "$shots"
rm -f "$shots"/*.png

work=$(mktemp -d)
client_pid=""
viewer_pid=""
finish() {
    [ -z "$viewer_pid" ] || kill "$viewer_pid" 2>/dev/null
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

# A window other than the main one is shown (a message box, the floating chat window); its id
# goes to other_window.
other_window_shown() {
    other_window=$(xdotool search --onlyvisible --name . 2>/dev/null | grep -v "^$window$" | head -1)
    [ -n "$other_window" ]
}
no_other_window_shown() { ! other_window_shown; }

# Logs the teacher in. On a loaded machine the first keystrokes can reach the window before the
# account field takes them ("请输入账号再登陆"): that notice is closed and the form filled again.
log_in() {
    clear_requests
    for _ in 1 2 3; do
        log_in_teacher
        wait_until 10 received sign/pcLogin && return 0
        if other_window_shown; then
            xdotool key Return
            wait_until 5 no_other_window_shown || fail "the login notice did not close"
        fi
    done
    fail "the platform received no sign/pcLogin"
}

launch_client() {
    start_client "$1" "$platform_port" "$prosody_port" "$client" || fail "the client showed no window"
}
expect_window_size() { wait_window_size "$1" || fail "the window is $(window_size), expected $1"; }
# region_moving X Y W H: the region changes within a fifth of a second (a live picture).
region_moving() {
    local first
    first=$(region_signature "$@")
    sleep 0.2  # the span over which a change is observed
    [ "$(region_signature "$@")" != "$first" ]
}
# Fails with MESSAGE unless the region X Y W H changes from BEFORE within 10 s, then waits until
# it is steady again.
expect_region_change() {
    wait_until 10 region_differs "$1" "$2" "$3" "$4" "$5" || fail "$6"
    wait_until 10 region_steady "$1" "$2" "$3" "$4" || fail "$6 (it kept changing)"
}
# Clicks CONTROL (x y) until the confirmation box of the live screen shows, up to 3 times (a
# click while the screen is still being laid out is lost), then confirms.
click_and_confirm() {
    for _ in 1 2 3; do
        click "$1" "$2"
        wait_until 3 region_filled "${confirm_body[@]}" && break
    done
    region_filled "${confirm_body[@]}" || fail "the confirmation box did not show"
    click "${confirm_ok[@]}"
}
# A blank stretch of the confirmation box's body, over the live picture, and its colour.
confirm_body=(520 280 20 10 'srgb(248,248,248)')
# The time code of the test-pattern camera in the live picture, and where the fourth entry of the
# question list and the title box of "go live now" show.
picture_time_code=(40 545 360 40)
fourth_question=(840 565 300 70)
first_question=(840 330 300 60)
title_field=(290 140 150 15)
# A blank stretch of the login screen's notice body, over the red background, and its colour.
offline_notice_body=(390 400 20 10 'srgb(255,255,255)')
# A stretch of the live screen's title bar without text or buttons.
title_bar_strip=(500 5 100 20)
# The chat panel's lines, without the input box below them (its cursor blinks).
chat_lines=(840 230 340 310)
# The pre-flight check's dialog (its title strip, and the part where its summary shows), the
# camera's picture in it, and its buttons and lines.
live_check=(402 651)
preflight_head=(326 104 150 24)
preflight_body=(580 150 280 180)
preflight_picture=(345 160 200 150)
check_tone=(599 383)
check_heard=(654 383)
check_uplink=(387 456)
check_uplink_state=(445 445 300 25)
check_finish=(599 560)
check_close=(654 560)
# How many of the live screen's notices about devices contained TEXT so far: the client keeps
# each in direct.log beside its program (the notice itself shows over the moving picture).
notices_with() { grep -c "$1" "$(dirname "$client")/direct.log" 2>/dev/null || true; }
more_notices_with() { [ "$(notices_with "$1")" -gt "$2" ]; }
# The name of the sound server's source that the client records from (empty: none).
recording_from() {
    local source_index
    source_index=$(pactl list short source-outputs | awk 'NR == 1 {print $2}')
    [ -n "$source_index" ] || return 0
    pactl list short sources | awk -v wanted="$source_index" '$1 == wanted {print $2}'
}
recording_from_is() { [ "$(recording_from)" = "$1" ]; }
viewer_message() {
    # viewer_message DESC DATA_JSON: one custom element into the running broadcast's group.
    local reply
    reply=$(admin_post im/messages "{\"liveId\":\"$live_id\",\"elements\":[{\"desc\":\"$1\",\"data\":$2}]}")
    grep -q '"state":"sent"' <<<"$reply" || fail "injecting $1 failed: $reply"
}

# A stretch of the head of the picker of what the screen share shows.
share_picker_head=(260 90 120 30)
# recordings HOME: the local recordings of the client that ran with HOME, one path per line.
recordings() { find "$1/Videos/Vantrel" -name '*.mp4' 2>/dev/null | sort; }
# played_seconds FILE: how long FILE plays, read packet by packet as a player does (a file cut
# short by a crash has no length in its header), over all tracks.
played_seconds() {
    ffprobe -v error -show_entries packet=pts_time,duration_time -of csv=p=0 "$1" 2>/dev/null |
        awk -F, 'NF && $1 != "N/A" { end = $1 + ($2 == "N/A" ? 0 : $2);
                                     if (first == "" || $1 < first) first = $1;
                                     if (end > last) last = end }
                 END { if (first == "") exit 1; printf "%.2f\n", last - first }'
}
# plays_cleanly FILE: a player decodes every packet of FILE without an error.
plays_cleanly() { ffmpeg -nostdin -v error -xerror -i "$1" -f null - >/dev/null 2>&1; }
# within SECONDS LOW HIGH: SECONDS lies between LOW and HIGH, with two seconds of slack on either
# side (a recording begins on a keyframe, and the encoder's queue drains after the end).
within() { awk -v t="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(t >= lo - 2 && t <= hi + 2) }'; }
now() { date +%s.%N; }
# span FROM TO: the seconds from FROM to TO, two readings of now.
span() { awk -v a="$2" -v b="$1" 'BEGIN { printf "%.2f\n", a - b }'; }
# mean_colour IMAGE W H X Y: the mean colour of a region of IMAGE as "R G B" (0-255), and the
# spread of its pixels.
mean_colour() {
    convert "$1" -crop "$2x$3+$4+$5" +repage \
        -format '%[fx:round(mean.r*255)] %[fx:round(mean.g*255)] %[fx:round(mean.b*255)] %[fx:round(standard_deviation*255)]' info:
}
# colour_near "R G B SPREAD" R G B: the colour lies within 24 of R G B on each channel (H.264
# shifts flat colours a little) and the region is flat.
colour_near() {
    read -r r g b spread <<<"$1"
    awk -v r="$r" -v g="$g" -v b="$b" -v s="$spread" -v R="$2" -v G="$3" -v B="$4" \
        'function abs(x) { return x < 0 ? -x : x }
         BEGIN { exit !(abs(r - R) <= 24 && abs(g - G) <= 24 && abs(b - B) <= 24 && s <= 24) }'
}

# ---- The road of a broadcast ----------------------------------------------------------------
step login-screen
HOME="$work/home" launch_client "$work/teacher"
expect_window_size 1000x700
shot

step log-in
log_in
expect_request sign/pcLogin
expect_window_size 862x360
expect_request live/pcUpdateGroupId
shot

step choose-room
before=$(region_signature "${title_field[@]}")
click "${select_go_live[@]}"
expect_region_change "${title_field[@]}" "$before" "the title box did not show"
click "${title_skip[@]}"
expect_window_size 1200x700
expect_request live/updateRoomLiving
wait_until 10 region_moving "${picture_time_code[@]}" || fail "the camera's picture does not move"
shot

step preflight-check
# The check shows the camera's moving picture, plays its tone through the chosen speaker (the
# sound server's sink, recorded from its monitor) and measures the upload to the media server.
before=$(region_signature "${preflight_head[@]}")
click "${live_check[@]}"
expect_region_change "${preflight_head[@]}" "$before" "the pre-flight check did not open"
wait_until 10 region_moving "${preflight_picture[@]}" || fail "the camera's picture does not move in the check"
tone="$work/tone.raw"
timeout 4 parec --device=demo_speaker.monitor --raw --format=s16le --rate=48000 --channels=1 >"$tone" &
recorder=$!
sleep 0.5  # the recorder connects to the sound server before the tone starts
click "${check_tone[@]}"
wait "$recorder"
[ -s "$tone" ] && ! cmp -s "$tone" <(head -c "$(stat -c%s "$tone")" /dev/zero) ||
    fail "the test tone did not reach the speaker"
click "${check_heard[@]}"
before=$(region_signature "${check_uplink_state[@]}")
click "${check_uplink[@]}"
expect_region_change "${check_uplink_state[@]}" "$before" "the connection test did not start"
wait_until 20 region_steady "${check_uplink_state[@]}" || fail "the connection test did not end"
shot

step preflight-summary
before=$(region_signature "${preflight_body[@]}")
click "${check_finish[@]}"
expect_region_change "${preflight_body[@]}" "$before" "the check's summary did not show"
shot
click "${check_close[@]}"
wait_until 10 region_moving "${picture_time_code[@]}" || fail "the live picture did not come back after the check"

step go-live-with-camera
clear_requests
# The broadcast's length is known only within the time these steps take: it began between the
# click and the start request's arrival, and ended between the next click and the end request's.
start_clicked=$(now)
click_and_confirm "${live_start[@]}"
expect_request live/pcStartLive
start_seen=$(now)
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
    sleep 1  # the pause between two attempts to play, while the first fragments are written
done
[ -s "$frames/3.png" ] || fail "the announced address $hls_url did not play"
[ "$(md5sum <"$frames/1.png")" != "$(md5sum <"$frames/3.png")" ] ||
    fail "the announced stream's picture did not change over two seconds"

step microphone-unplugged-while-live
# A USB headset is plugged in, then the microphone in use is unplugged: the client records from
# the headset, says so over the picture, and the broadcast goes on.
pactl load-module module-null-source source_name=usb_headset description=USB_Headset >/dev/null ||
    fail "the headset could not be plugged in"
wait_until 10 recording_from_is demo_microphone || fail "the client does not record from the microphone"
microphone_module=$(pactl list short modules |
    awk '$2 == "module-null-source" && /source_name=demo_microphone/ {print $1}')
told=$(notices_with "已改用")
clear_requests
pactl unload-module "$microphone_module"
wait_until 10 recording_from_is usb_headset || fail "the client did not fall back to the headset"
wait_until 5 more_notices_with "已改用" "$told" || fail "the teacher was not told of the unplugged microphone"
shot
received live/pcEndLive && fail "the broadcast ended with the microphone"

step microphone-back-while-live
told=$(notices_with "已恢复")
pactl load-module module-null-source source_name=demo_microphone >/dev/null ||
    fail "the microphone could not be plugged in again"
wait_until 10 recording_from_is demo_microphone || fail "the client did not take its microphone back"
wait_until 5 more_notices_with "已恢复" "$told" || fail "the teacher was not told of the microphone's return"
shot
received live/pcEndLive && fail "the broadcast ended with the microphone's return"

step viewer-page-watches-and-chats
# A viewer opens the teacher's share link in a real browser: the page plays the broadcast, the
# viewer's line reaches the teacher's chat panel through the room's group, and the teacher's
# answer reaches the page.
viewer_ready="$work/viewer-ready"
viewer_said="老师好，网页上看得很清楚"
teacher_answer="Welcome to the web page"
before=$(region_signature "${chat_lines[@]}")
timeout 240 node "$root/tests/viewer/watch_page.mjs" "$api/share-live.html?params=$live_id,10001" \
    --name "网页观众小李" --say "$viewer_said" --expect "$teacher_answer" --ready "$viewer_ready" \
    --shot "$shots/$step_name-page.png" --modules "$VANTREL_BIN_DIR/web" >"$work/viewer.out" 2>&1 &
viewer_pid=$!
# finish_viewer: waits for the page's driver and shows what it said; true when it succeeded.
finish_viewer() {
    local status=0
    wait "$viewer_pid" || status=$?
    viewer_pid=""
    cat "$work/viewer.out"
    return "$status"
}
viewer_posted_or_gone() { [ -s "$viewer_ready" ] || ! kill -0 "$viewer_pid" 2>/dev/null; }
wait_until 150 viewer_posted_or_gone
if [ ! -s "$viewer_ready" ]; then
    finish_viewer
    fail "the page did not play the broadcast and show its viewer's line"
fi
expect_region_change "${chat_lines[@]}" "$before" "the page's line did not appear in the teacher's chat panel"
# relayed_as_sent TEXT: a message whose element carries TEXT went into the room's group.
relayed_as_sent() {
    admin_get im/relayed | node -e '
        const element = (e) => { try { return JSON.stringify(JSON.parse(e.data)); } catch { return String(e.text); } };
        const records = JSON.parse(require("fs").readFileSync(0, "utf8")).data;
        const sent = records.some((r) => r.state === "sent" &&
                                         r.elements.some((e) => element(e).includes(process.argv[1])));
        process.exit(sent ? 0 : 1);' "$1"
}
wait_until 10 relayed_as_sent "$viewer_said" || fail "the page's line was not relayed into the room's group"
shot
click "${chat_input[@]}"
type_text "$teacher_answer"
xdotool key Return
finish_viewer || fail "the page did not show the teacher's answer (page: $shots/$step_name-page.png)"

step viewers-chat-gift-arrival
before=$(region_signature "${chat_lines[@]}")
viewer_message chat '{"userId":"70001","userNick":"张三","sex":"0","userPic":"","content":"老师好，今天讲什么？"}'
viewer_message newGift '{"userId":"70002","userNick":"李娜","sex":"1","userPic":"","content":"3#K线图#2#1","giftName":"K线图","count":"2"}'
viewer_message room '{"userId":"70003","userNick":"小王","sex":"0","userPic":"","content":"70003&1&小王"}'
expect_region_change "${chat_lines[@]}" "$before" "viewers' messages did not appear in the chat panel"
shot

step foreign-account-cannot-reach-the-chat
# Any account of the IM server, going around the platform: it does not find the room's group,
# cannot enter it, and what it posts to it reaches nobody.
group_id=$(admin_get im/relayed | grep -o '"groupId":"g[0-9a-f]*"' | head -1 | cut -d'"' -f4)
[ -n "$group_id" ] || fail "no group id among the relayed messages"
printf 'probe-password\n' | "$root/scripts/prosody-register" "$work/services/prosody" probe ||
    fail "the probe's account could not be registered"
before=$(region_signature "${chat_lines[@]}")
probe_report=$("$VANTREL_BIN_DIR/xmpp_probe" "$prosody_port" probe "$group_id" <<<"probe-password")
probe_status=$?
echo "$probe_report"
[ "$probe_status" -ne 2 ] || fail "the probe could not run"
[ "$probe_status" -eq 0 ] || fail "the foreign account got into the room's group"
sleep 1.5  # one drain of the client's message queue, in which a line would have appeared
[ "$(region_signature "${chat_lines[@]}")" = "$before" ] ||
    fail "the chat panel changed after the foreign account's attempt"
shot

step teacher-chat-comes-back
clear_requests
before=$(region_signature "${chat_lines[@]}")
click "${chat_input[@]}"
type_text "Support at MA20 today"
xdotool key Return
expect_request imvisitor/chat "Support at MA20 today"
expect_request imvisitor/chat
expect_region_change "${chat_lines[@]}" "$before" "the teacher's own line did not come back"
shot

step answer-question
before=$(region_signature "${first_question[@]}")
click "${question_tab[@]}"
expect_region_change "${first_question[@]}" "$before" "the question list did not show"
before=$(region_signature "${fourth_question[@]}")
admin_post questions "{\"liveId\":\"$live_id\",\"content\":\"MACD golden cross?\",\"accountId\":\"70001\",\"acountName\":\"张三\"}" >/dev/null
# The list is polled every 5 s.
wait_until 15 region_differs "${fourth_question[@]}" "$before" || fail "the new question did not show"
wait_until 10 region_steady "${fourth_question[@]}" || fail "the question list kept changing"
shot
clear_requests
click "${first_answered_button[@]}"
expect_request live/askQueDeal '"value":"2"'
shot

step switch-to-screen
# A charting program's window of one colour lies where the floating chat window will show.
chart_colour=(32 96 160)
display -title chart -geometry +1300+250 -size 600x800 "xc:rgb(${chart_colour[0]},${chart_colour[1]},${chart_colour[2]})" &
chart_pid=$!
chart_shown() { xdotool search --onlyvisible --name '^chart$' >/dev/null 2>&1; }
wait_until 10 chart_shown || fail "the charting window did not show"
clear_requests
before=$(region_signature "${share_picker_head[@]}")
click "${live_switch_screen[@]}"
# The picker asks what to share, the primary monitor chosen; the teacher confirms.
expect_region_change "${share_picker_head[@]}" "$before" "the share picker did not show"
import -window root "$shots/$step_name-picker.png"
click "${share_confirm[@]}"
wait_until 10 other_window_shown || fail "the floating chat window did not appear"
floating=$(xdotool search --onlyvisible --name '^Vantrel$' 2>/dev/null | grep -v "^$window$" | head -1)
[ -n "$floating" ] || fail "the floating chat window did not appear"
expect_request imvisitor/chat '\"desk\"'
# The screen's push announces its address anew.
expect_request imvisitor/chat '\"stream\"'
hls_url=$(admin_get requests | grep -o 'http://127.0.0.1:[0-9]*/hls/[0-9a-f]*\.m3u8' | tail -1)
[ -n "$hls_url" ] || fail "no HLS address was announced for the screen"
shot

step floating-window-not-broadcast
# Viewers see the charting window where the teacher sees his floating chat window on top of it.
eval "$(xdotool getwindowgeometry --shell "$floating")"
# The floating window's content lies 30 px inside its edges; where it covers the chart:
cover_left=$((X + 40)) cover_top=$((Y + 40))
cover_right=$((X + WIDTH - 40 < 1900 ? X + WIDTH - 40 : 1890))
cover_bottom=$((Y + HEIGHT - 40 < 1050 ? Y + HEIGHT - 40 : 1040))
[ "$cover_left" -lt "$cover_right" ] && [ "$cover_top" -lt "$cover_bottom" ] ||
    fail "the floating window does not lie over the chart"
frame="$frames/screen.png"
# stream_shows_chart: the newest picture viewers get shows the chart beside the floating window.
stream_shows_chart() {
    timeout 20 ffmpeg -v error -y -live_start_index -1 -i "$hls_url" -frames:v 1 "$frame" \
        </dev/null >/dev/null 2>&1 || return 1
    read -r frame_width frame_height < <(identify -format '%w %h\n' "$frame")
    colour_near "$(mean_colour "$frame" $((150 * frame_width / 1920)) $((60 * frame_height / 1080)) \
                   $((1320 * frame_width / 1920)) $((270 * frame_height / 1080)))" "${chart_colour[@]}"
}
if ! wait_until 60 stream_shows_chart; then
    [ -s "$frame" ] && cp "$frame" "$shots/$step_name-viewers.png"
    fail "the viewers' picture does not show the shared screen (viewers' picture $shots/$step_name-viewers.png)"
fi
covered=$(mean_colour "$frame" $(((cover_right - cover_left) * frame_width / 1920)) \
          $(((cover_bottom - cover_top) * frame_height / 1080)) \
          $((cover_left * frame_width / 1920)) $((cover_top * frame_height / 1080)))
cp "$frame" "$shots/$step_name-viewers.png"
colour_near "$covered" "${chart_colour[@]}" ||
    fail "viewers see something else than the chart under the floating window: $covered (viewers' picture $shots/$step_name-viewers.png)"
grep -qx "$floating" <<<"$(xdotool search --onlyvisible --name '^Vantrel$')" ||
    fail "the floating window is not shown to the teacher"
shot
kill "$chart_pid" 2>/dev/null

step end-broadcast
clear_requests
# Back from the floating window to the live screen, then end.
eval "$(xdotool getwindowgeometry --shell "$floating")"
xdotool mousemove $((X + ${floating_restore[0]})) $((Y + ${floating_restore[1]})) click 1
expect_window_size 1200x700
before=$(region_signature "${title_bar_strip[@]}")
end_clicked=$(now)
click_and_confirm "${live_start[@]}"
expect_request live/pcEndLive
end_seen=$(now)
# The summary covers the screen (dimming it) until the teacher closes it; Enter closes it too.
expect_region_change "${title_bar_strip[@]}" "$before" "no summary showed after the end"
shot

step summary-closes-the-program
xdotool key Return
client_exited() { ! kill -0 "$client_pid" 2>/dev/null; }
wait_until 20 client_exited || fail "closing the summary did not end the program"
stop_client

step broadcast-left-a-local-recording
# The camera's part and the screen's part (another picture size) each in a file of its own,
# each playable, together as long as the broadcast.
mapfile -t files < <(recordings "$work/home")
[ "${#files[@]}" -ge 1 ] || fail "no recording in the videos folder"
total=0
for file in "${files[@]}"; do
    plays_cleanly "$file" || fail "the recording $file does not play"
    seconds=$(played_seconds "$file") || fail "the recording $file has no packets"
    total=$(awk -v a="$total" -v b="$seconds" 'BEGIN { print a + b }')
done
shortest=$(span "$start_seen" "$end_clicked")
longest=$(span "$start_clicked" "$end_seen")
echo "recordings: ${#files[@]} files, ${total} s; the broadcast lasted ${shortest} s to ${longest} s"
within "$total" "$shortest" "$longest" ||
    fail "the recordings last ${total} s, the broadcast ${shortest} s to ${longest} s"

# ---- Forced offline ---------------------------------------------------------------------------
step second-login-forces-offline
# The IM login and the group join finish in the background; their last step stores the teacher's
# profile on the XMPP server, whose file is then newer than this mark.
profile_mark="$work/profile-mark"
touch "$profile_mark"
profile_stored() { [ "$work/services/prosody/data/localhost/vcard/10001.dat" -nt "$profile_mark" ]; }
HOME="$work/home-again" launch_client "$work/teacher-again"
log_in
expect_window_size 862x360
wait_until 20 profile_stored || fail "the client did not finish its IM login"
reply=$(admin_post im/kick '{"userId":"10001"}')
grep -q '"success":true' <<<"$reply" || fail "the second login failed: $reply"
# The login screen with its notice comes back in place of the room list.
room_list_left() { [ "$(window_size)" != 862x360 ]; }
wait_until 10 room_list_left || fail "the room list stayed after the forced log-out"
wait_until 10 region_filled "${offline_notice_body[@]}" ||
    fail "no notice tells that the account logged in elsewhere"
shot

stop_client

# ---- A client killed while live ---------------------------------------------------------------
step killed-while-live-keeps-its-recording
HOME="$work/home-killed" launch_client "$work/teacher-killed"
log_in
expect_window_size 862x360
before=$(region_signature "${title_field[@]}")
click "${select_go_live[@]}"
expect_region_change "${title_field[@]}" "$before" "the title box did not show"
click "${title_skip[@]}"
expect_window_size 1200x700
wait_until 10 region_moving "${picture_time_code[@]}" || fail "the camera's picture does not move"
clear_requests
start_clicked=$(now)
click_and_confirm "${live_start[@]}"
expect_request live/pcStartLive
start_seen=$(now)
recording_written() { [ -n "$(recordings "$work/home-killed")" ]; }
wait_until 10 recording_written || fail "no recording was started"
sleep 6  # the length of the broadcast that the recording must keep
kill -9 "$client_pid"
killed=$(now)
wait "$client_pid" 2>/dev/null
client_pid=""
shot
file=$(recordings "$work/home-killed" | head -1)
plays_cleanly "$file" || fail "the recording of the killed client does not play"
seconds=$(played_seconds "$file") || fail "the recording of the killed client has no packets"
shortest=$(span "$start_seen" "$killed")
longest=$(span "$start_clicked" "$killed")
echo "the killed client's recording plays ${seconds} s of a broadcast of ${shortest} s to ${longest} s"
within "$seconds" "$shortest" "$longest" ||
    fail "the recording lasts ${seconds} s, the broadcast ${shortest} s to ${longest} s"

echo "1 passed, 0 failed"
