#!/usr/bin/env bash
# Pictures where a desktop keeps Print Screen for itself (openbox runs its own tool on it): Ctrl+Alt+S
# saves one all the same; the window says where, over the picture's foot for a few seconds (in full
# screen too, where no title bar shows) and in the title bar, and the PC's own screen never hears of
# it. Where the user has no pictures folder the picture goes to the current folder.
set -u
source "$(dirname "$0")/window_lib.bash"

start_xvfb
openbox >/dev/null 2>&1 &
WM_PID=$!
stop_wm() { kill "$WM_PID" 2>/dev/null; }
at_exit stop_wm
sleep 1
mkdir -p "$WORK/home/.config" "$WORK/home/Pictures"
echo 'XDG_PICTURES_DIR="$HOME/Pictures"' >"$WORK/home/.config/user-dirs.dirs"

# The line over the picture's foot: row 25 of the window's cells, as it reads.
row25() { text_of "$SHOT_FILE" | sed -n 25p; }
# row25_is REGEX: whether a new shot's row 25 matches REGEX.
row25_is() { shot && [[ $(row25) =~ $1 ]]; }
# wait_row25 REGEX SECONDS: until row 25 of a shot matches REGEX (0), or not in time (1).
wait_row25() { POLL=0.1 wait_until "$2" row25_is "$1"; }

start_program HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config"
answer_query
before=$(text_of "$SHOT_FILE")
key ctrl+alt+s
wait_row25 "^ Saved $WORK/home/Pictures/tivrolan-[0-9-]{17}\.png +$" 5 ||
  fail "the window's foot does not say where the picture went: '$(row25)'"
png=$(ls "$WORK"/home/Pictures/tivrolan-*.png 2>/dev/null)
[ -n "$png" ] || fail "Ctrl+Alt+S wrote no picture"
[[ $(row25) == " Saved $png "* ]] || fail "the foot names '$(row25)', the picture is $png"
attrs_of "$SHOT_FILE" | sed -n 25p | grep -qE '^(1F|1\.)+$' || fail "the line is not white on blue"
[ "$(xdotool getwindowname "$WIN")" = "Tivrolan - Saved $png" ] || fail "title bar says '$(xdotool getwindowname "$WIN")'"
# The picture saved is the PC's screen alone, and the rest of the window is as it was.
"$CHECK" cells "$png" | head -25 | sed -n 25p | grep -q Saved && fail "the line is in the picture saved"
diff <(sed 25d <<<"$before" | sed 18,20d) <(text_of "$SHOT_FILE" | sed 25d | sed 18,20d) >/dev/null ||
  fail "the window changed beyond its foot"
# A few seconds later the picture's foot is back, title and all.
wait_row25 '^▓+$' 8 || fail "the line stays over the picture: '$(row25)'"
[ "$(xdotool getwindowname "$WIN")" = Tivrolan ] || fail "the title bar still says '$(xdotool getwindowname "$WIN")'"

# In full screen the line is over the picture's foot there, where no title bar shows.
key alt+Return
# geometry_is SIZE: whether the window is SIZE (720x400 and the like).
geometry_is() { [ "$(xdotool getwindowgeometry "$WIN" | sed -n 's/.*Geometry: //p')" = "$1" ]; }
wait_until 2 geometry_is 1024x768
[ "$(xdotool getwindowgeometry "$WIN" | sed -n 's/.*Geometry: //p')" = 1024x768 ] || fail "Alt+Enter gave no full screen"
key ctrl+alt+s
# full_row25_saved: whether row 25 of the full-screen picture's middle says the picture was saved.
full_row25_saved() {
  capture "$WORK/full.xwd" && "$CHECK" cells "$WORK/full.xwd" 152 184 720 400 >"$WORK/full.txt" 2>/dev/null &&
    sed -n 25p "$WORK/full.txt" | grep -q "^ Saved $WORK/home/Pictures/"
}
POLL=0.1 wait_until 5 full_row25_saved
sed -n 25p "$WORK/full.txt" | grep -q "^ Saved $WORK/home/Pictures/" ||
  fail "in full screen the foot says '$(sed -n 25p "$WORK/full.txt")'"
[ "$(ls "$WORK"/home/Pictures/tivrolan-*.png | wc -l)" = 2 ] || fail "no second picture in full screen"
key Escape
wait_exit 15 || fail "ESC did not end the run"

# No pictures folder: the current one.
rm -r "$WORK/home/Pictures"
start_program HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config"
wait_screen 'Enter a month number \? *║' 30 || fail "no month prompt"
key ctrl+alt+s
wait_row25 "^ Saved $WORK/run/tivrolan-[0-9-]{17}\.png +$" 5 ||
  fail "without a pictures folder the foot says '$(row25)'"
[ -n "$(ls "$WORK"/run/tivrolan-*.png 2>/dev/null)" ] || fail "no picture in the current folder"
key Escape
echo PASS
