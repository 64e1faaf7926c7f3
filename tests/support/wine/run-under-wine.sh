#!/usr/bin/env bash
# Runs one Windows program under Wine for ctest and returns its exit code:
#
#   run-under-wine.sh --prefix DIR [--pulseaudio] [--locale NAME --locale-dir DIR] -- PROGRAM [ARG...]
#
# DIR is the build's private Wine prefix, made once with `wineboot -i` (under a lock, since tests
# run in parallel) without the .NET and HTML engine install prompts and without Wine's crash
# dialog and debugger, so a crash made on purpose ends the program at once. Each run gets its own
# Xvfb on a free display; with --pulseaudio a private PulseAudio server with a null sink and a null
# source, which Wine's PulseAudio driver then uses; with --locale the named Unix locale (compiled
# once into --locale-dir, so the machine needs none installed), from which Wine derives the
# Windows locale and the ANSI code page. Everything started here is stopped on the way out; the
# last run to leave the prefix shuts its wineserver down.
set -uo pipefail

prefix='' pulse=0 locale_name='' locale_dir=''
while [ $# -gt 0 ]; do
    case "$1" in
    --prefix) prefix=$2 && shift 2 ;;
    --pulseaudio) pulse=1 && shift ;;
    --locale) locale_name=$2 && shift 2 ;;
    --locale-dir) locale_dir=$2 && shift 2 ;;
    --) shift && break ;;
    *) echo "run-under-wine: unknown option $1" >&2 && exit 2 ;;
    esac
done
if [ -z "$prefix" ] || [ $# -eq 0 ]; then
    echo "usage: run-under-wine.sh --prefix DIR [--pulseaudio] [--locale NAME --locale-dir DIR] -- PROGRAM [ARG...]" >&2
    exit 2
fi

wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winedbg.exe=d'

xvfb_pid='' pulse_pid='' runtime_dir=''
# A run interrupted by ctest's timeout still stops what it started.
cleanup() {
    # The shared lock on fd 8 marks a run inside the prefix; whoever gets the exclusive lock is
    # the last one out and stops the prefix's wineserver with every process still in it, before
    # the display and the sound server those processes use go away.
    if { true >&8; } 2>/dev/null && flock -x -n 8; then
        wineserver -k 2>/dev/null
        wineserver -w 2>/dev/null
    fi
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    if [ -n "$pulse_pid" ]; then
        kill -KILL "$pulse_pid" 2>/dev/null
        while kill -0 "$pulse_pid" 2>/dev/null; do sleep 0.05; done
    fi
    [ -n "$runtime_dir" ] && rm -rf "$runtime_dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

mkdir -p "$(dirname "$prefix")"
(
    flock -x 9
    if [ ! -f "$prefix/.vantrel-ready" ]; then
        rm -rf "$prefix"
        # The wineserver these start must not inherit the lock, or the next run would wait for it.
        "$wine" wineboot -i >/dev/null 2>&1 9>&-
        # No crash dialog and no debugger: an unhandled exception ends the program with its code.
        "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
            >/dev/null 2>&1 9>&-
        "$wine" reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
            /v Debugger /f >/dev/null 2>&1 9>&-
        wineserver -w 9>&-
        touch "$prefix/.vantrel-ready"
    fi
) 9>"$prefix.lock" || exit 1

if [ -n "$locale_name" ]; then
    (
        flock -x 9
        if [ ! -d "$locale_dir/$locale_name" ]; then
            mkdir -p "$locale_dir"
            localedef -i "${locale_name%%.*}" -f "${locale_name#*.}" "$locale_dir/$locale_name" ||
                exit 1
        fi
    ) 9>"$locale_dir.lock" || { echo "run-under-wine: cannot build the locale $locale_name" >&2; exit 1; }
    export LOCPATH=$locale_dir LANG=$locale_name LC_ALL=$locale_name
fi

# A display from 200 upwards that no other server holds; Xvfb itself refuses a taken one.
for _ in $(seq 1 20); do
    display=$((200 + RANDOM % 600))
    [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] && continue
    Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 100); do
        [ -e "/tmp/.X11-unix/X$display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.05
    done
    [ -e "/tmp/.X11-unix/X$display" ] && kill -0 "$xvfb_pid" 2>/dev/null && break
    xvfb_pid=''
done
if [ -z "$xvfb_pid" ]; then
    echo "run-under-wine: no free display for Xvfb" >&2
    exit 1
fi
export DISPLAY=":$display"

if [ "$pulse" = 1 ]; then
    runtime_dir=$(mktemp -d /tmp/wine-pulse-XXXXXX)
    chmod 700 "$runtime_dir"
    # -D returns once the daemon is ready.
    XDG_RUNTIME_DIR=$runtime_dir HOME=$runtime_dir pulseaudio -D -n --exit-idle-time=-1 \
        --use-pid-file=yes --log-target=file:"$runtime_dir/pulse.log" \
        --load="module-native-protocol-unix auth-anonymous=1" \
        --load="module-null-sink sink_name=test_sink" \
        --load="module-null-source source_name=test_source" >/dev/null 2>&1
    pulse_pid=$(cat "$runtime_dir/pulse/pid" 2>/dev/null)
    if [ -z "$pulse_pid" ] || [ ! -S "$runtime_dir/pulse/native" ]; then
        echo "run-under-wine: PulseAudio did not start" >&2
        cat "$runtime_dir/pulse.log" >&2 2>/dev/null
        exit 1
    fi
    export XDG_RUNTIME_DIR=$runtime_dir PULSE_SERVER="unix:$runtime_dir/pulse/native"
fi

exec 8>"$prefix.running"
flock -s 8
# Neither the program nor the wineserver it may start holds the prefix's lock; this script does.
"$wine" "$@" 8>&-
