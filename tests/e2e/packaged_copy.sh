#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# QUENDOLIN is the program in a copy of an installation (bin/quendolin), with
# nothing beside it and started from an empty folder. Its window's class must
# be the StartupWMClass of the copy's desktop entry, so that task bars match
# the two. "&Hilfe" must open the help file from the copy's share/quendolin,
# and report it missing once it is taken away from there, whatever file of that
# name lies in the folder it is started from.
source "$(dirname "$0")/harness.sh"

share=$(dirname "$QUENDOLIN")/../share
help_file=$share/quendolin/Quendolin.chm
[ -f "$help_file" ] || fail "no help file in $(dirname "$help_file")"
[ ! -e "$(dirname "$QUENDOLIN")/Quendolin.chm" ] || fail "a help file lies beside the program"
desktop_entries=("$share"/applications/*.desktop)
[ ${#desktop_entries[@]} -eq 1 ] && [ -f "${desktop_entries[0]}" ] || fail "not one desktop entry in $share/applications"
wm_class=$(sed -n 's/^StartupWMClass=//p' "${desktop_entries[0]}")
[ -n "$wm_class" ] || fail "the desktop entry has no StartupWMClass"

# A file planted in the start folder (a download folder, say) is not the program's help.
echo "kein Hilfetext" >"$E2E_WORK/Quendolin.chm"

e2e_start_display
e2e_start_program
# WM_CLASS(STRING) = "instance", "class"
window_class=$(xprop -id "$WINDOW" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
[ "$window_class" = "$wm_class" ] ||
    fail "the window's class is \"$window_class\", the desktop entry's StartupWMClass \"$wm_class\""
e2e_press_for_window alt+h "Quendolin-Hilfe" || fail "the help window did not open"
kill "$QUENDOLIN_PID"
wait "$QUENDOLIN_PID" 2>/dev/null || true

mkdir "$E2E_WORK/aside"
mv "$help_file" "$E2E_WORK/aside/"
e2e_start_program
e2e_press_for_window alt+h "Quendolin" || fail "no message about the missing help file"
mv "$E2E_WORK/aside/Quendolin.chm" "$help_file"
echo "installed copy: window class $window_class as in its desktop entry, help found: ok"
