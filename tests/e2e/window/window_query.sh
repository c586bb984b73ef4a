#!/usr/bin/env bash
# A query typed into the window as a person types it (XTEST): after 1 / 14 / 1990 every cell of
# the window is a glyph of the generated font in two palette colours, the month window is there and
# its 14th blinks, yellow on blue. Print Screen then writes a PNG equal to the window's picture to
# the user's pictures folder and says where in the title bar.
set -u
source "$(dirname "$0")/window_lib.bash"

start_xvfb
# The user's pictures folder, as xdg-user-dir finds it.
mkdir -p "$WORK/home/.config" "$WORK/home/Bilder"
echo 'XDG_PICTURES_DIR="$HOME/Bilder"' >"$WORK/home/.config/user-dirs.dirs"
start_program HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config"
[ "$(xdotool getwindowgeometry "$WIN" | sed -n 's/.*Geometry: //p')" = 720x400 ] ||
  fail "the window is not 720 x 400 on a 1024 x 768 screen"
answer_query

# The month window's line editor cursor is off now: every picture must decode in full.
shown= hidden=
# seen_both: one shot of row 19, checked; whether the 14th has been seen both ways.
seen_both() {
  shot || fail "a cell is not a glyph of the font: $(cat "$SHOT_FILE.err")"
  row=$(text_of "$SHOT_FILE" | sed -n 19p)
  attrs=$(attrs_of "$SHOT_FILE" | sed -n 19p | cut -c85-88)  # columns 43 and 44
  if [[ $row == *"║  14   15   16"* ]]; then
    [ "$attrs" = 1E1E ] || fail "the shown 14th is in $attrs, not yellow on blue"
    shown=$SHOT_FILE
  elif [[ $row == *"║       15   16"* ]]; then
    [ "$attrs" = 1.1. ] || fail "the hidden 14th is in $attrs, not blank on blue"
    hidden=$SHOT_FILE
  fi
  [ -n "$shown" ] && [ -n "$hidden" ]
}
wait_until 10 seen_both
[ -n "$shown" ] && [ -n "$hidden" ] || fail "the 14th does not blink (shown=$shown hidden=$hidden)"
text_of "$shown" | grep -q '║ *\[ January 1990 \] *║\|\[ January 1990 \]' || fail "not January 1990"
text_of "$shown" | grep -q 'Sun  Mon  Tue  Wed  Thu  Fri  Sat' || fail "no weekday header"
# Only the 14th differs between the two phases (the cascade has no blinking cells).
diff <(sed 19d "$shown.txt" | sed 43d) <(sed 19d "$hidden.txt" | sed 43d) >/dev/null ||
  fail "more than the 14th changes between the blink phases"

# Print Screen: a PNG of the picture at 720 x 400 in the pictures folder, named after the time.
key Print
# picture_saved: sets png to the first picture in the pictures folder; whether there is one.
picture_saved() { png=$(ls "$WORK"/home/Bilder/tivrolan-*.png 2>/dev/null | head -1); [ -n "$png" ]; }
wait_until 2 picture_saved
[ -n "$png" ] || fail "Print Screen wrote no picture"
[[ $(basename "$png") =~ ^tivrolan-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}\.png$ ]] || fail "picture named $(basename "$png")"
title=$(xdotool getwindowname "$WIN")
[ "$title" = "Tivrolan - Saved $png" ] || fail "title bar says '$title'"
# The picture is the window in one of its two blink phases.
"$CHECK" same "$png" "$shown.xwd" >/dev/null || "$CHECK" same "$png" "$hidden.xwd" >/dev/null ||
  fail "the picture is not the window: $("$CHECK" same "$png" "$shown.xwd")"
# A second picture in the same second gets a name of its own.
key Print
two_pictures() { [ "$(ls "$WORK"/home/Bilder/tivrolan-*.png | wc -l)" -ge 2 ]; }
wait_until 2 two_pictures
[ "$(ls "$WORK"/home/Bilder/tivrolan-*.png | wc -l)" -ge 2 ] || fail "a second Print Screen wrote no second picture"
[ -z "$(ls "$WORK"/run)" ] || fail "a picture went to the current folder: $(ls "$WORK"/run)"

key Escape
wait_exit 15 || fail "ESC did not end the run"
[ "$RC" = 0 ] || fail "exit code $RC after ESC"
echo PASS
