# The steps of an end-to-end road: named steps with screenshots, waits for what can be observed,
# the platform's request log and the window's pixels. Source it after window-driver.sh; set
# `shots` (the screenshot folder) and `api` (the stand-in's base address) first.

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

# wait_until SECONDS COMMAND...: true as soon as COMMAND succeeds, false when it has not within
# SECONDS. Every wait of this test is for something it can observe, through this function.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2  # the polling period
    done
}

admin_get() { curl -s --max-time 10 "$api/admin/$1"; }
admin_post() { curl -s --max-time 20 -H 'Content-Type: application/json' -d "$2" "$api/admin/$1"; }
clear_requests() { admin_post requests/clear '{}' >/dev/null; }
# received ROUTE [TEXT]: the platform has received a request on ROUTE whose log entry contains
# TEXT (optional).
received() {
    local log
    log=$(admin_get requests)
    grep -q "\"route\":\"$1\"" <<<"$log" && { [ -z "${2:-}" ] || grep -qF "$2" <<<"$log"; }
}
# Waits up to 20 s for such a request.
expect_request() {
    wait_until 20 received "$1" "${2:-}" || fail "the platform received no $1${2:+ carrying $2}"
}

# The pixels of the window region X Y W H, as a checksum.
region_signature() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    import -window root -crop "$3x$4+$((X + $1))+$((Y + $2))" -depth 8 rgb:- 2>/dev/null | md5sum
}
region_differs() { [ "$(region_signature "$1" "$2" "$3" "$4")" != "$5" ]; }
# region_steady X Y W H: the region looks the same twice, a third of a second apart (what is
# drawn in reply to one event has landed).
region_steady() {
    local first
    first=$(region_signature "$@")
    sleep 0.3  # the span over which "unchanged" is observed
    [ "$(region_signature "$@")" = "$first" ]
}
# region_filled X Y W H COLOR: every pixel of the region has COLOR, e.g. srgb(248,248,248).
region_filled() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$(import -window root -crop "$3x$4+$((X + $1))+$((Y + $2))" \
        -format '%k %[pixel:p{0,0}]' info: 2>/dev/null)" = "1 $5" ]
}
