#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Started right after the window manager, on a machine that two busy loops
# keep busy, the program shows its first picture on every start, with its
# frame at the stored place and size, and the picture stays: the window
# manager's answers, however late, clear nothing.
source "$(dirname "$0")/harness.sh"

for _ in 1 2; do
    (while :; do :; done) &
    E2E_PIDS+=($!)
done

starts=${E2E_STARTS:-5}
e2e_reference -2.25 0.75 -1.5 1.5 255 255 544 500 1000 "$E2E_WORK/default.png"
for start in $(seq "$starts"); do
    first=${#E2E_PIDS[@]}
    e2e_start_display
    e2e_start_program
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
