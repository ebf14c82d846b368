#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Saving through the real dialog writes the picture on screen as a BMP file;
# the dialog offers the last name again and replaces the file without a question.
# A file with a second hard link, and a file in a folder that takes no new
# file, are written in place; a name with a double quote is saved as typed.
# F10 reaches the menu.
source "$(dirname "$0")/harness.sh"

# A folder made immutable must lose the flag whatever ends the test, or it
# could not be removed.
LOCKED=""
trap 'if [ -n "$LOCKED" ]; then chattr -i "$LOCKED" 2>/dev/null || true; fi; e2e_cleanup' EXIT
trap 'exit 1' INT TERM HUP

e2e_start_display
e2e_start_program

e2e_reference -2.25 0.75 -1.5 1.5 255 255 544 500 1000 "$E2E_WORK/default.png"
e2e_wait_for_picture "$E2E_WORK/default.png" 60 || fail "the first picture is not the default view"

# Opens "&Speichern *.bmp" from the menu with the keys given (by default Alt+D, S)
# and waits for the dialog; DIALOG holds its id.
open_save_dialog() {
    xdotool windowactivate --sync "$WINDOW" 2>/dev/null || true
    # shellcheck disable=SC2086
    xdotool key --clearmodifiers ${1:-alt+d s}
    DIALOG=""
    for _ in $(seq 100); do
        DIALOG=$(xdotool getactivewindow 2>/dev/null) || true
        [ -n "$DIALOG" ] && [ "$DIALOG" != "$WINDOW" ] && break
        DIALOG=""
        sleep 0.1
    done
    [ -n "$DIALOG" ] || fail "the save dialog did not open"
    sleep 0.5
}

# Waits until the file $1 holds the picture $2, pixel for pixel, as ImageMagick reads it.
wait_for_file_picture() {
    local deadline=$((SECONDS + 20)) differing
    while [ $SECONDS -lt $deadline ]; do
        if [ -s "$1" ]; then
            differing=$(compare -metric AE "$1" "$2" null: 2>&1) || true
            [ "$differing" = "0" ] && return 0
        fi
        sleep 0.3
    done
    echo "differing pixels: ${differing:-no file}" >&2
    return 1
}

# The dialog opens in the program's folder; a name typed without an extension gets ".bmp".
open_save_dialog
xdotool type --delay 50 "bild"
xdotool key Return
wait_for_file_picture "$E2E_WORK/bild.bmp" "$E2E_WORK/default.png" || fail "bild.bmp is not the picture"
[ "$(head -c 2 "$E2E_WORK/bild.bmp")" = "BM" ] || fail "bild.bmp is no BMP file"
[ "$(identify -format '%w %h' "$E2E_WORK/bild.bmp")" = "544 500" ] || fail "bild.bmp is not 544 x 500 pixels"
e2e_screenshot "$E2E_WORK/shot.png"
"$E2E_TOOL" match "$E2E_WORK/shot.png" "$E2E_WORK/bild.bmp" || fail "bild.bmp differs from the picture on screen"
[ ! -e "$E2E_WORK/bild" ] || fail "a file without the extension was written"

# Chooses a colour with Alt+F and its letter, and waits for the picture of scheme $2; it goes to $3.
choose_colour() {
    xdotool windowactivate --sync "$WINDOW" 2>/dev/null || true
    xdotool key --clearmodifiers alt+f "$1"
    e2e_reference -2.25 0.75 -1.5 1.5 255 255 544 500 "$2" "$3"
    e2e_wait_for_picture "$3" 60 || fail "the picture of colour scheme $2 did not appear"
}

# Types the full name $1 into the open dialog and confirms it.
type_name() {
    xdotool key ctrl+a
    xdotool type --delay 30 "$1"
    sleep 0.5
    xdotool key Return
    # A completion list the typing opened takes the first Return.
    sleep 1
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$DIALOG" ] && xdotool key Return
    return 0
}

# Fails when anything but the main window is active, or a message box of the program is shown.
main_window_active() {
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$WINDOW" ]
}
expect_no_message() {
    local box
    e2e_wait_until main_window_active || fail "a window other than the main window is active after saving ($1)"
    box=$(xdotool search --onlyvisible --name '^Quendolin$' 2>/dev/null) || true
    [ -z "$box" ] || fail "a message box is shown after saving ($1)"
}

# Another colour; the dialog, opened with F10, Right, Down and Enter, offers
# "bild" again, and the file is replaced without a question.
choose_colour b 8 "$E2E_WORK/blue.png"
open_save_dialog "F10 Right Down Return"
xdotool key Return
wait_for_file_picture "$E2E_WORK/bild.bmp" "$E2E_WORK/blue.png" || fail "bild.bmp was not replaced by the blue picture"
expect_no_message "a question?"

# A second hard link: both names show the new picture.
ln "$E2E_WORK/bild.bmp" "$E2E_WORK/zweiter-name.bmp"
choose_colour r 6 "$E2E_WORK/red.png"
open_save_dialog
xdotool key Return
wait_for_file_picture "$E2E_WORK/bild.bmp" "$E2E_WORK/red.png" || fail "bild.bmp does not show the red picture"
wait_for_file_picture "$E2E_WORK/zweiter-name.bmp" "$E2E_WORK/red.png" || fail "the second name keeps the old picture"
[ "$(stat -c %h "$E2E_WORK/bild.bmp")" = 2 ] || fail "bild.bmp lost its second link"
expect_no_message "hard link"

# A double quote is part of the one name typed, not the start of a list of names.
open_save_dialog
type_name "$E2E_WORK/a'b\"c"
wait_for_file_picture "$E2E_WORK/a'b\"c.bmp" "$E2E_WORK/red.png" || fail "the name with a double quote was not saved as typed"
[ ! -e "$E2E_WORK/c.bmp" ] || fail "the name with a double quote was saved as c.bmp"
expect_no_message "double quote"

# A writable file in an immutable folder, where no new file may be made.
mkdir "$E2E_WORK/gesperrt"
cp "$E2E_WORK/blue.png" "$E2E_WORK/gesperrt/bild.bmp"
if chattr +i "$E2E_WORK/gesperrt" 2>/dev/null; then
    LOCKED="$E2E_WORK/gesperrt"
    lsattr -d "$LOCKED" | awk '{print $1}' | grep -q i || fail "chattr +i did not make the folder immutable"
    choose_colour g 5 "$E2E_WORK/green.png"
    open_save_dialog
    type_name "$LOCKED/bild.bmp"
    wait_for_file_picture "$LOCKED/bild.bmp" "$E2E_WORK/green.png" || fail "the file in the immutable folder was not written"
    expect_no_message "immutable folder"
    [ "$(ls -A "$LOCKED")" = "bild.bmp" ] || fail "the immutable folder holds other entries: $(ls -A "$LOCKED")"
    chattr -i "$LOCKED"
    LOCKED=""
else
    echo "save: immutable folders are not supported here; that part is skipped"
fi

echo "save: ok"
