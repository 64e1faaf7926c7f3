# Functions that drive the client's window with xdotool, shared by the screenshot script and the
# end-to-end test. Source it after stand-ins.sh; `window` holds the main window's id.

# start_client FOLDER PLATFORM_PORT PROSODY_PORT CLIENT: a client working in FOLDER; sets
# client_pid and window. Returns non-zero when no window appears within 10 s.
start_client() {
    local folder=$1 platform_port=$2 prosody_port=$3 client=$4
    client_folder "$folder" "$platform_port" "$prosody_port"
    (cd "$folder" && exec "$client") >"$folder/client.out" 2>&1 &
    client_pid=$!
    window=""
    for _ in $(seq 1 100); do
        window=$(xdotool search --onlyvisible --name '^Vantrel$' 2>/dev/null | head -1 || true)
        [ -n "$window" ] && return 0
        sleep 0.1
    done
    return 1
}

stop_client() {
    if [ -n "${client_pid:-}" ]; then
        kill "$client_pid" 2>/dev/null || true
        wait "$client_pid" 2>/dev/null || true
        client_pid=""
    fi
}

window_size() { xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}'; }

# wait_window_size SIZE: true once the window has SIZE (e.g. 1200x700), within 10 s.
wait_window_size() {
    for _ in $(seq 1 50); do
        [ "$(window_size)" = "$1" ] && return 0
        sleep 0.2
    done
    return 1
}

# click X Y: a left click at window coordinates.
click() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove $((X + $1)) $((Y + $2)) click 1
    sleep 0.5
}

# There is no window manager: give the window the keyboard before typing into it.
type_text() {
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool type --delay 25 "$1"
    sleep 0.3
}

# Window coordinates of the controls, by screen (login 1000x700, room list 862x360, live
# screen 1200x700, the floating window's own corner for floating_restore).
login_account=(500 370)
login_password=(500 426)
login_remember=(358 488)
login_button=(500 560)
select_book=(275 281)
select_go_live=(585 281)
title_skip=(530 230)
title_next=(430 230)
dialog_close=(662 107)
live_start=(775 651)
confirm_ok=(640 414)
live_mic_menu=(90 652)
live_camera_menu=(181 652)
live_settings_menu=(271 652)
live_share=(392 26)
live_switch_screen=(636 651)
share_confirm=(899 591)
chat_input=(1012 601)
question_tab=(925 214)
first_answered_button=(1006 346)
floating_restore=(348 19)
chat_panel=(830 230 360 330)

log_in_teacher() {
    click "${login_account[@]}"
    xdotool key ctrl+a
    type_text 13900000001
    click "${login_password[@]}"
    xdotool key ctrl+a
    type_text demo1234
    click "${login_button[@]}"
}
