#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Started right after the window manager, on a machine that six busy loops
# keep busy, as a session starts its programs: the window is shown and framed
# on every start, even where the window manager, still starting, drops the
# program's first map request; the first picture follows, with the frame at
# the stored place and size, and the picture stays: the window manager's
# answers, however late, clear nothing.
source "$(dirname "$0")/harness.sh"

for _ in 1 2 3 4 5 6; do
    (while :; do :; done) &
    E2E_PIDS+=($!)
done

# Whether the window manager has taken the window: it states its state.
managed() {
    xprop -id "$WINDOW" WM_STATE 2>/dev/null | grep -q 'window state: Normal'
}

starts=${E2E_STARTS:-8}
e2e_reference -2.25 0.75 -1.5 1.5 255 255 544 500 1000 "$E2E_WORK/default.png"
for start in $(seq "$starts"); do
    first=${#E2E_PIDS[@]}
    e2e_start_display_and_launch_window_manager
    e2e_start_program
    e2e_wait_until e2e_window_manager_running || fail "start $start: openbox did not start"
    e2e_wait_until managed || fail "start $start: the window manager did not take the window"
    e2e_wait_for_picture "$E2E_WORK/default.png" 60 >/dev/null || fail "start $start: no first picture"
    e2e_frame
    [ "$left" -eq 201 ] && [ "$top" -eq 122 ] || fail "start $start: frame at $left, $top"
    [ "$outer_w" -eq 550 ] && [ "$outer_h" -eq 550 ] || fail "start $start: outer size $outer_w x $outer_h"
    e2e_expect_no_band "$E2E_WORK/default.png"
    for _ in 1 2 3 4 5; do
        sleep 0.3
        e2e_screenshot "$E2E_WORK/later.png" && "$E2E_TOOL" match "$E2E_WORK/later.png" "$E2E_WORK/default.png" >/dev/null ||
            fail "start $start: the first picture did not stay"
    done
    echo "start $start: ok"
    for pid in "${E2E_PIDS[@]:$first}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${E2E_PIDS[@]:$first}"; do wait "$pid" 2>/dev/null || true; done
    E2E_PIDS=("${E2E_PIDS[@]:0:$first}")
done
echo "starts under load: ok"
