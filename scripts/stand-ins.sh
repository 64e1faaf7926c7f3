# Functions shared by scripts/run and the end-to-end test: start and stop the XMPP server, the
# media server, the platform stand-in and a virtual display, and lay out a working folder for the
# client.
# Source it; every function reports failures on stderr and returns non-zero.

stand_ins_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# A TCP port on 127.0.0.1 that nobody listens on right now.
free_port() {
    local port
    for _ in $(seq 1 50); do
        port=$((20000 + RANDOM % 20000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return 0
        fi
    done
    echo "free_port: no free port found" >&2
    return 1
}

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# start_stand_ins FOLDER PLATFORM_PORT PROSODY_PORT RTMP_PORT MEDIA_HTTP_PORT [VIEWER_RATE]
# Sets PROSODY_PID, MEDIA_PID, PLATFORM_PID and MEDIA_RTMP_PORT. The platform's log is
# FOLDER/platform.log, the media server's FOLDER/media/logs/.
start_stand_ins() {
    local folder=$1 platform_port=$2 prosody_port=$3 rtmp_port=$4 media_http_port=$5 rate=${6:-}
    # VANTREL_BIN_DIR: the build whose stand-in to run (default: the repository's build/).
    local bin="${VANTREL_BIN_DIR:-$stand_ins_root/build/bin}"
    for port in "$platform_port" "$prosody_port" "$rtmp_port" "$media_http_port"; do
        if port_in_use "$port"; then
            echo "port $port on 127.0.0.1 is taken; stop what uses it first" >&2
            return 1
        fi
    done
    mkdir -p "$folder"
    PROSODY_PID=$("$stand_ins_root/scripts/prosody-start" "$folder/prosody" "$prosody_port") || return 1
    PROSODY_PORT=$prosody_port
    # The media server asks the platform before it accepts a stream; until the platform listens
    # it simply refuses, so it can start first.
    MEDIA_PID=$("$stand_ins_root/scripts/media-start" "$folder/media" "$rtmp_port" \
        "$media_http_port" "$platform_port") || return 1
    MEDIA_RTMP_PORT=$rtmp_port
    local args=(--port "$platform_port" --prosody-dir "$folder/prosody" --im-port "$prosody_port"
        --media-rtmp-port "$rtmp_port" --media-http-port "$media_http_port"
        --media-dir "$folder/media")
    [ -n "$rate" ] && args+=(--simulate-viewers "$rate")
    # PLATFORM_UPDATE_DIR: a release (scripts/package's update/ folder) offered to the client.
    [ -n "${PLATFORM_UPDATE_DIR:-}" ] && args+=(--update-dir "$PLATFORM_UPDATE_DIR")
    # PLATFORM_PUBLIC_HOST: an address of this machine that other devices reach (a phone on the
    # same network watching the share link); the stand-in then listens on every address.
    [ -n "${PLATFORM_PUBLIC_HOST:-}" ] && args+=(--bind 0.0.0.0 --public-host "$PLATFORM_PUBLIC_HOST")
    "$bin/vantrel-platform" "${args[@]}" >"$folder/platform.out" 2>"$folder/platform.log" &
    PLATFORM_PID=$!
    for _ in $(seq 1 100); do
        grep -q '^listening' "$folder/platform.out" 2>/dev/null && return 0
        kill -0 "$PLATFORM_PID" 2>/dev/null || break
        sleep 0.05
    done
    echo "the platform stand-in did not start; see $folder/platform.log" >&2
    return 1
}

stop_stand_ins() {
    if [ -n "${PLATFORM_PID:-}" ]; then
        kill "$PLATFORM_PID" 2>/dev/null || true
        wait "$PLATFORM_PID" 2>/dev/null || true
        PLATFORM_PID=""
    fi
    if [ -n "${MEDIA_PID:-}" ]; then
        "$stand_ins_root/scripts/media-stop" "$MEDIA_PID" "$MEDIA_RTMP_PORT" || true
        MEDIA_PID=""
    fi
    if [ -n "${PROSODY_PID:-}" ]; then
        "$stand_ins_root/scripts/prosody-stop" "$PROSODY_PID" "$PROSODY_PORT" || true
        PROSODY_PID=""
    fi
}

# client_folder FOLDER PLATFORM_PORT PROSODY_PORT: config.ini, imcore.ini, avengine.ini (with the
# media server of start_stand_ins) and log.properties.
client_folder() {
    local folder=$1 platform_port=$2 prosody_port=$3
    mkdir -p "$folder"
    # The share link the client copies names the host viewers reach (see start_stand_ins).
    printf '[default]\r\nurl=http://127.0.0.1:%s/\r\nwebhost=%s:%s\r\n' \
        "$platform_port" "${PLATFORM_PUBLIC_HOST:-127.0.0.1}" "$platform_port" >"$folder/config.ini"
    printf '[server]\nhost=127.0.0.1\nport=%s\nmedia_url=http://127.0.0.1:%s\n' \
        "$prosody_port" "$platform_port" >"$folder/imcore.ini"
    printf '[xmpp]\nport=%s\n[media]\nservice_url=http://127.0.0.1:%s\nrtmp_url=rtmp://127.0.0.1:%s/live\nprobe_url=rtmp://127.0.0.1:%s/probe\n' \
        "$prosody_port" "$platform_port" "${MEDIA_RTMP_PORT:-11935}" "${MEDIA_RTMP_PORT:-11935}" \
        >"$folder/avengine.ini"
    cat >"$folder/log.properties" <<'PROPS'
log4cplus.rootLogger=INFO, file
log4cplus.appender.file=log4cplus::FileAppender
log4cplus.appender.file.File=client.log
log4cplus.appender.file.layout=log4cplus::PatternLayout
log4cplus.appender.file.layout.ConversionPattern=%D{%Y-%m-%d %H:%M:%S} %-5p %c %b:%L %M - %m%n
PROPS
}

# start_xvfb: a private virtual display; sets DISPLAY and XVFB_PID.
start_xvfb() {
    local read_fd
    exec {read_fd}< <(Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp 2>/dev/null & echo "pid $!")
    local line number=""
    while read -r -t 10 line <&"$read_fd"; do
        case "$line" in
            pid\ *) XVFB_PID=${line#pid } ;;
            *[0-9]*) number=$line; break ;;
        esac
    done
    if [ -z "$number" ]; then
        echo "Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY=":$number"
}

stop_xvfb() {
    if [ -n "${XVFB_PID:-}" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=""
    fi
}

# start_pulseaudio FOLDER: a private sound server with one null sink and one null source, so the
# client finds a speaker and a microphone on machines without sound hardware. Sets PULSE_SERVER.
start_pulseaudio() {
    local folder=$1
    mkdir -p "$folder"
    chmod 700 "$folder"
    XDG_RUNTIME_DIR="$folder" HOME="$folder" pulseaudio -D -n --exit-idle-time=-1 \
        --log-target=file:"$folder/pulse.log" \
        --load="module-native-protocol-unix auth-anonymous=1" \
        --load="module-null-sink sink_name=demo_speaker" \
        --load="module-null-source source_name=demo_microphone" 2>/dev/null
    for _ in $(seq 1 100); do
        if [ -S "$folder/pulse/native" ]; then
            PULSE_FOLDER=$folder
            export PULSE_SERVER="unix:$folder/pulse/native"
            return 0
        fi
        sleep 0.05
    done
    echo "PulseAudio did not start; see $folder/pulse.log" >&2
    return 1
}

stop_pulseaudio() {
    if [ -n "${PULSE_FOLDER:-}" ]; then
        local pid
        pid=$(cat "$PULSE_FOLDER/pulse/pid" 2>/dev/null || true)
        [ -n "$pid" ] && { kill "$pid" 2>/dev/null || true; }
        PULSE_FOLDER=""
    fi
}
