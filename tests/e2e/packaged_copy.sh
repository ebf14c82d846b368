#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# QUENDOLIN is the program in a copy of an installation (bin/quendolin), with
# nothing beside it and started from an empty folder: "&Hilfe" must open the
# help file from the copy's share/quendolin, and report it missing once it is
# taken away from there.
source "$(dirname "$0")/harness.sh"

help_file=$(dirname "$QUENDOLIN")/../share/quendolin/Quendolin.chm
[ -f "$help_file" ] || fail "no help file in $(dirname "$help_file")"
[ ! -e "$(dirname "$QUENDOLIN")/Quendolin.chm" ] || fail "a help file lies beside the program"

e2e_start_display
e2e_start_program
e2e_press_for_window alt+h "Quendolin-Hilfe" || fail "the help window did not open"
kill "$QUENDOLIN_PID"
wait "$QUENDOLIN_PID" 2>/dev/null || true

# Put aside, not into the program's current folder, where it would be found.
mkdir "$E2E_WORK/aside"
mv "$help_file" "$E2E_WORK/aside/"
e2e_start_program
e2e_press_for_window alt+h "Quendolin" || fail "no message about the missing help file"
mv "$E2E_WORK/aside/Quendolin.chm" "$help_file"
echo "help of the installed copy: ok"
