#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sourced by the end-to-end tests: a private X server with a window manager,
# the real program, and screenshots of its window.
set -euo pipefail

: "${QUENDOLIN:?path of the quendolin program}"
: "${E2E_TOOL:?path of e2e-tool}"

E2E_WORK=$(mktemp -d)
E2E_PIDS=()
WINDOW_TITLE="Quendolin - Die Mandelbrotmenge"

e2e_cleanup() {
    local pid
    for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$E2E_WORK"
}
trap e2e_cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -n "${E2E_KEEP:-}" ] && cp -r "$E2E_WORK" "$E2E_KEEP" 2>/dev/null
    exit 1
}

# Waits until the command "$@" succeeds, for at most $E2E_DEADLINE seconds (10 by default).
e2e_wait_until() {
    local deadline=$((SECONDS + ${E2E_DEADLINE:-10}))
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}

e2e_window_manager_running() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"
}

# Starts Xvfb (24-bit colour, E2E_SCREEN pixels, 1280x1024 unless set) on a
# display that the server itself finds free,
# and openbox on it, with Alt+F7 and Alt+F8 for moving and sizing by keyboard.
# The server must not reset when the probing client leaves, or openbox may
# find it gone.
e2e_start_display() {
    Xvfb -displayfd 3 -screen 0 "${E2E_SCREEN:-1280x1024}x24" -nolisten tcp -noreset 3>"$E2E_WORK/display" >"$E2E_WORK/xvfb.log" 2>&1 &
    E2E_PIDS+=($!)
    e2e_wait_until test -s "$E2E_WORK/display" || fail "Xvfb did not start"
    export DISPLAY=":$(head -n 1 "$E2E_WORK/display")"
    e2e_wait_until xdpyinfo >/dev/null 2>&1 || fail "Xvfb does not answer on $DISPLAY"
    sed 's|</keyboard>|<keybind key="A-F7"><action name="Move"/></keybind><keybind key="A-F8"><action name="Resize"/></keybind></keyboard>|' \
        /etc/xdg/openbox/rc.xml >"$E2E_WORK/rc.xml"
    openbox --config-file "$E2E_WORK/rc.xml" >"$E2E_WORK/openbox.log" 2>&1 &
    E2E_PIDS+=($!)
    e2e_wait_until e2e_window_manager_running || fail "openbox did not start"
}

# Starts the program and waits for its window; WINDOW holds its id.
e2e_start_program() {
    (cd "$E2E_WORK" && exec "$QUENDOLIN") >"$E2E_WORK/quendolin.log" 2>&1 &
    QUENDOLIN_PID=$!
    E2E_PIDS+=("$QUENDOLIN_PID")
    WINDOW=""
    for _ in $(seq 100); do
        WINDOW=$(xdotool search --onlyvisible --name "^${WINDOW_TITLE}\$" 2>/dev/null | head -n 1) || true
        [ -n "$WINDOW" ] && break
        sleep 0.1
    done
    [ -n "$WINDOW" ] || fail "the window did not appear"
}

# Presses the keys $1 in the main window and waits for a visible window whose
# title is exactly $2; fails after 10 seconds.
e2e_press_for_window() {
    xdotool windowactivate --sync "$WINDOW" 2>/dev/null || true
    xdotool key --clearmodifiers "$1"
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name "^$2\$" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# Fills the parameter panel (width height depth limit xmin xmax ymin ymax) and
# presses "o.k."; the fields are reached with Tab, which selects their text.
e2e_set_parameters() {
    local value
    xdotool windowactivate --sync "$WINDOW" 2>/dev/null || true
    xdotool key --clearmodifiers alt+a e
    sleep 0.3
    for value in "$1" "$2" - "$3" "$4" "$5" "$6" "$7" "$8"; do
        xdotool key Tab
        [ "$value" = - ] || xdotool type --delay 5 -- "$value"
    done
    xdotool key Return
}

# A screenshot of the window's client area (menu bar included) into $1.
e2e_screenshot() {
    import -silent -window "$WINDOW" "$1" 2>/dev/null
}

# The first word of xwininfo's value for a field, e.g. "Width".
e2e_window_info() {
    xwininfo -id "$WINDOW" | sed -n "s/^ *$1: *//p" | awk '{print $1}'
}

# The window's outer rectangle, frame included: left, top, outer_w, outer_h,
# and the frame's extents fl, fr, ft, fb.
e2e_frame() {
    read -r fl fr ft fb < <(xprop -id "$WINDOW" _NET_FRAME_EXTENTS | sed 's/^.*= //; s/,//g')
    outer_w=$(($(e2e_window_info "Width") + fl + fr))
    outer_h=$(($(e2e_window_info "Height") + ft + fb))
    left=$(($(e2e_window_info "Absolute upper-left X") - fl))
    top=$(($(e2e_window_info "Absolute upper-left Y") - ft))
}

# Renders a view with the engine: xmin xmax ymin ymax limit depth width height scheme out.png
e2e_reference() {
    "$E2E_TOOL" render "$@" >/dev/null
}

# Waits until the window shows the picture $1 exactly (within $2 seconds).
e2e_wait_for_picture() {
    local picture=$1 timeout=${2:-60} shot="$E2E_WORK/shot.png" deadline
    deadline=$((SECONDS + timeout))
    while [ $SECONDS -lt $deadline ]; do
        if e2e_screenshot "$shot" && "$E2E_TOOL" match "$shot" "$picture" >"$E2E_WORK/match.txt"; then
            cat "$E2E_WORK/match.txt"
            return 0
        fi
        sleep 0.3
    done
    cat "$E2E_WORK/match.txt" >&2 || true
    return 1
}
