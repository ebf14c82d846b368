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

# Waits until the command "$@" succeeds, for at most $E2E_DEADLINE seconds (30
# by default: a busy machine may take long for what a quiet one does at once).
e2e_wait_until() {
    local deadline=$((SECONDS + ${E2E_DEADLINE:-30}))
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}

e2e_window_manager_running() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"
}

# Starts Xvfb (24-bit colour, E2E_SCREEN pixels, 1280x1024 unless set) on a
# display that the server itself finds free, and a window manager on it:
# openbox (the default), with Alt+F7 and Alt+F8 for moving and sizing by
# keyboard, or i3 ($1 = i3), which tiles, with no bar. The server must not
# reset when the probing client leaves, or the window manager may find it gone.
e2e_start_display() {
    e2e_start_display_and_launch_window_manager "$@"
    e2e_wait_until e2e_window_manager_running || fail "${1:-openbox} did not start"
}

# As e2e_start_display, but returns as soon as the window manager has been
# launched, while it may still be starting.
e2e_start_display_and_launch_window_manager() {
    local window_manager=${1:-openbox}
    # A display started before must not be taken for this one.
    rm -f "$E2E_WORK/display"
    Xvfb -displayfd 3 -screen 0 "${E2E_SCREEN:-1280x1024}x24" -nolisten tcp -noreset 3>"$E2E_WORK/display" >"$E2E_WORK/xvfb.log" 2>&1 &
    E2E_PIDS+=($!)
    e2e_wait_until test -s "$E2E_WORK/display" || fail "Xvfb did not start"
    export DISPLAY=":$(head -n 1 "$E2E_WORK/display")"
    e2e_wait_until xdpyinfo >/dev/null 2>&1 || fail "Xvfb does not answer on $DISPLAY"
    case $window_manager in
    openbox)
        sed 's|</keyboard>|<keybind key="A-F7"><action name="Move"/></keybind><keybind key="A-F8"><action name="Resize"/></keybind></keyboard>|' \
            /etc/xdg/openbox/rc.xml >"$E2E_WORK/rc.xml"
        openbox --config-file "$E2E_WORK/rc.xml" >"$E2E_WORK/openbox.log" 2>&1 &
        ;;
    i3)
        printf '# i3 config file (v4)\nfont pango:DejaVu Sans 8\n' >"$E2E_WORK/i3.config"
        i3 -c "$E2E_WORK/i3.config" >"$E2E_WORK/i3.log" 2>&1 &
        ;;
    *) fail "unknown window manager $window_manager" ;;
    esac
    E2E_PIDS+=($!)
}

# The id of the program's visible main window; fails while it has none.
e2e_find_window() {
    WINDOW=$(xdotool search --onlyvisible --name "^${WINDOW_TITLE}\$" 2>/dev/null | head -n 1) && [ -n "$WINDOW" ]
}

# Starts the program and waits (60 seconds at most) for its window to be
# shown; WINDOW holds its id.
e2e_start_program() {
    (cd "$E2E_WORK" && exec "$QUENDOLIN") >"$E2E_WORK/quendolin.log" 2>&1 &
    QUENDOLIN_PID=$!
    E2E_PIDS+=("$QUENDOLIN_PID")
    WINDOW=""
    E2E_DEADLINE=60 e2e_wait_until e2e_find_window || fail "the window did not appear"
}

# Presses the keys $1 in the main window and waits for a visible window whose
# title is exactly $2; fails after 30 seconds.
e2e_press_for_window() {
    local title=$2
    xdotool windowactivate --sync "$WINDOW" 2>/dev/null || true
    xdotool key --clearmodifiers "$1"
    e2e_wait_until eval 'xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1'
}

# Whether a menu of the program is open: it has another visible window.
e2e_menu_open() {
    [ "$(xdotool search --onlyvisible --pid "$QUENDOLIN_PID" 2>/dev/null | wc -l)" -gt 1 ]
}

e2e_menu_closed() {
    ! e2e_menu_open
}

# Fills the parameter panel (width height depth limit xmin xmax ymin ymax) and
# presses "o.k."; the fields are reached with Tab, which selects their text.
# The panel is shown once "Einstellen" has been chosen and its menu is closed.
e2e_set_parameters() {
    local value
    xdotool windowactivate --sync "$WINDOW" 2>/dev/null || true
    xdotool key --clearmodifiers alt+a
    e2e_wait_until e2e_menu_open || fail "the menu \"Parameter\" did not open"
    xdotool key e
    e2e_wait_until e2e_menu_closed || fail "the menu \"Parameter\" did not close"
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

# The first word of xwininfo's value for a field, e.g. "Width", of window $2
# (the program's unless given).
e2e_window_info() {
    xwininfo -id "${2:-$WINDOW}" | sed -n "s/^ *$1: *//p" | awk '{print $1}'
}

# The window's real frame on the screen: its corner left, top, its size
# frame_w, frame_h and its extents fl, fr, ft, fb. Where the window manager
# states no extents (i3), the frame is the window's ancestor just below the
# root, as Qt takes it too. Then the outer size as the program counts it,
# outer_w and outer_h: the client area below the menu bar plus a frame of
# 8 x 54, whatever frame the window manager draws, in screen pixels.
e2e_frame() {
    if ! read -r fl fr ft fb < <(xprop -id "$WINDOW" _NET_FRAME_EXTENTS | sed -n 's/^.*= //p' | sed 's/,//g'); then
        e2e_frame_from_ancestor
    else
        frame_w=$(($(e2e_window_info "Width") + fl + fr))
        frame_h=$(($(e2e_window_info "Height") + ft + fb))
        left=$(($(e2e_window_info "Absolute upper-left X") - fl))
        top=$(($(e2e_window_info "Absolute upper-left Y") - ft))
    fi
    e2e_outer_size "$(e2e_window_info "Width")" "$(e2e_window_info "Height")"
}

# outer_w and outer_h for a client window of $1 x $2 screen pixels, menu bar included.
e2e_outer_size() {
    local scale=${QT_SCALE_FACTOR:-1}
    outer_w=$(awk -v w="$1" -v s="$scale" 'BEGIN { printf "%d", w + 8 * s + 0.5 }')
    outer_h=$(awk -v h="$2" -v m="$(e2e_menu_bar_height)" -v s="$scale" 'BEGIN { printf "%d", h - m + 54 * s + 0.5 }')
}

# The menu bar's height in screen pixels: where the last picture matched on
# the window stood, or 17 logical pixels before any did.
e2e_menu_bar_height() {
    if [ -s "$E2E_WORK/menu_bar" ]; then
        cat "$E2E_WORK/menu_bar"
    else
        awk -v s="${QT_SCALE_FACTOR:-1}" 'BEGIN { printf "%d", 17 * s + 0.5 }'
    fi
}

e2e_frame_from_ancestor() {
    local top_level=$WINDOW parent
    while parent=$(xwininfo -id "$top_level" -tree | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p') &&
        ! xwininfo -id "$parent" -tree | grep -q '^ *Parent window id: 0x0 '; do
        top_level=$parent
    done
    left=$(e2e_window_info "Absolute upper-left X" "$top_level")
    top=$(e2e_window_info "Absolute upper-left Y" "$top_level")
    frame_w=$(e2e_window_info "Width" "$top_level")
    frame_h=$(e2e_window_info "Height" "$top_level")
    fl=$(($(e2e_window_info "Absolute upper-left X") - left))
    ft=$(($(e2e_window_info "Absolute upper-left Y") - top))
    fr=$((frame_w - fl - $(e2e_window_info "Width")))
    fb=$((frame_h - ft - $(e2e_window_info "Height")))
}

e2e_program_ended() {
    ! kill -0 "$QUENDOLIN_PID" 2>/dev/null
}

# Waits for the program to end; fails unless it ends within 60 seconds with
# exit code 0. $1 says after what.
e2e_expect_clean_exit() {
    local status=0
    E2E_DEADLINE=60 e2e_wait_until e2e_program_ended || fail "$1: the program did not end"
    wait "$QUENDOLIN_PID" || status=$?
    [ "$status" -eq 0 ] || fail "$1: exit code $status"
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
            read -r _ _ menu_bar _ <"$E2E_WORK/match.txt"
            echo "$menu_bar" >"$E2E_WORK/menu_bar"
            return 0
        fi
        sleep 0.3
    done
    cat "$E2E_WORK/match.txt" >&2 || true
    return 1
}

# Fails unless the picture $1, shown on the window, reaches its right and
# bottom edges: no white band beside or below it, whatever frame the window
# manager draws.
e2e_expect_no_band() {
    local shot="$E2E_WORK/band.png" ox oy visible shot_size
    e2e_screenshot "$shot" || fail "no screenshot"
    read -r _ ox oy _ visible < <("$E2E_TOOL" match "$shot" "$1") || fail "the picture $1 is not shown"
    shot_size=$(identify -format '%wx%h' "$shot")
    [ "$visible" = "$((${shot_size%x*} - ox))x$((${shot_size#*x} - oy))" ] ||
        fail "the picture shows $visible at $ox,$oy in a window of $shot_size: a band is left white"
}

# Where the picture's top-left pixel stands: ox and oy in the window,
# image_x and image_y on the screen, from the match that
# e2e_wait_for_picture printed ($1).
e2e_image_origin() {
    read -r _ ox oy _ <<<"$1"
    image_x=$(($(e2e_window_info "Absolute upper-left X") + ox))
    image_y=$(($(e2e_window_info "Absolute upper-left Y") + oy))
}

# Whether a thread of the program is running or ready to run, as one that
# computes always is, however little of the processor a busy machine gives it.
e2e_program_runnable() {
    grep -qs '^State:[[:space:]]*R' /proc/"$QUENDOLIN_PID"/task/*/status
}

# Whether the program computes: a thread runnable in three looks 0.1 s apart.
e2e_program_busy() {
    local _
    for _ in 1 2 3; do
        e2e_program_runnable || return 1
        sleep 0.1
    done
}

# Whether the program waits for input: no thread runnable in three looks 0.1 s apart.
e2e_program_idle() {
    local _
    for _ in 1 2 3; do
        ! e2e_program_runnable || return 1
        sleep 0.1
    done
}

# Waits (60 seconds at most) until the program waits for input; prints how
# long that took in milliseconds.
e2e_wait_until_idle() {
    local start=$EPOCHREALTIME
    E2E_DEADLINE=60 e2e_wait_until e2e_program_idle || return 1
    echo $(((${EPOCHREALTIME/./} - ${start/./}) / 1000))
}

# Whether the progress bar is shown: the bottom 9 rows of the window, right
# of column $1 (a picture narrower than that is left out), are not all white.
e2e_progress_bar_shown() {
    local min
    e2e_screenshot "$E2E_WORK/bar.png" || return 1
    min=$(convert "$E2E_WORK/bar.png" -gravity southeast -crop "x9+0+0" +repage -gravity west -chop "${1:-0}x0" +repage \
        -format '%[fx:minima.intensity]' info:)
    [ "$min" != 1 ]
}

# Whether a pass runs: the program computes and shows the progress bar ($1 as above).
e2e_pass_running() {
    e2e_program_busy && e2e_progress_bar_shown "${1:-0}"
}

e2e_outer_size_is() {
    e2e_frame
    [ "$outer_w" -eq "$1" ] && [ "$outer_h" -eq "$2" ]
}

e2e_outer_size_is_not() {
    ! e2e_outer_size_is "$@"
}

# Waits until the window shows the default view at the picture size of its
# outer size (WindowPictureSize); $1 says when, for the failure.
e2e_expect_default_view_at_window_size() {
    e2e_frame
    e2e_reference -2.25 0.75 -1.5 1.5 255 255 $((outer_w - 6)) $((outer_h - 50)) 1000 "$E2E_WORK/view.png"
    e2e_wait_for_picture "$E2E_WORK/view.png" 60 >/dev/null ||
        fail "no default view at $((outer_w - 6)) x $((outer_h - 50)) $1"
}

# Whether every pixel of the window more than $1 pixels below its top is
# white: no picture and no progress bar.
e2e_picture_area_white() {
    local min quantum
    e2e_screenshot "$E2E_WORK/area.png" || return 1
    read -r min quantum < <(convert "$E2E_WORK/area.png" -crop "+0+$1" +repage \
        -format '%[min] %[fx:QuantumRange]\n' info:)
    [ "$min" = "$quantum" ]
}
