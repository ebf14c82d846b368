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

# Starts Xvfb (24-bit colour) on a free display, and openbox on it.
e2e_start_display() {
    local n
    for n in $(seq 70 140); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$E2E_WORK/xvfb.log" 2>&1 &
        E2E_PIDS+=($!)
        export DISPLAY=":$n"
        for _ in $(seq 50); do
            xdpyinfo >/dev/null 2>&1 && break
            sleep 0.1
        done
        xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start on :$n"
        openbox >"$E2E_WORK/openbox.log" 2>&1 &
        E2E_PIDS+=($!)
        sleep 0.5
        return 0
    done
    fail "no free display"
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

# A screenshot of the window's client area (menu bar included) into $1.
e2e_screenshot() {
    import -silent -window "$WINDOW" "$1" 2>/dev/null
}

# The first word of xwininfo's value for a field, e.g. "Width".
e2e_window_info() {
    xwininfo -id "$WINDOW" | sed -n "s/^ *$1: *//p" | awk '{print $1}'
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
