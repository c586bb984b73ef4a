#!/usr/bin/env bash
# Screens of every size, under a window manager (openbox) on a 1920 x 1080 screen: the first window
# fits the usable area at the largest whole scale that does, a scale asked for that does not fit is
# clamped with one line on standard error, a maximized or resized window keeps whole multiples (4:3
# too), --fill takes the whole window in proportion, and a second window does not open right over
# the first.
set -u
source "$(dirname "$0")/window_lib.bash"

start_xvfb 1920x1080
openbox >/dev/null 2>&1 &
WM_PID=$!
stop_wm() { kill "$WM_PID" 2>/dev/null; }
at_exit stop_wm
sleep 1

# geometry WINDOW: "X Y W H" of its drawable area on the screen.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print x, y, w, h}'
}
# frame WINDOW: "X Y W H" of the window with the window manager's frame round it.
frame() {
  local x y w h l r t b
  read -r x y w h <<<"$(geometry "$1")"
  read -r l r t b <<<"$(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')"
  echo $((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))
}
# prompt_at X Y W H: whether the picture at that box of the window decodes to the month prompt.
prompt_at() {
  capture "$WORK/big.xwd" && "$CHECK" cells "$WORK/big.xwd" "$@" >"$WORK/big.txt" 2>"$WORK/big.err" &&
    head -25 "$WORK/big.txt" | grep -qE 'Enter a month number \? *║'
}
# cells_at X Y W H: until the picture at that box decodes to the month prompt (0), or not in 10 s.
cells_at() { POLL=0.1 wait_until 10 prompt_at "$@"; }
# size_is WINDOW "W H": whether the window's drawable area is that size.
size_is() { [ "$(geometry "$1" | cut -d' ' -f3-)" = "$2" ]; }
# wait_size "W H": until the program's window is that size (0), or not in 5 s.
wait_size() { POLL=0.1 wait_until 5 size_is "$WIN" "$1"; }

# --scale=3 would be 2160 x 1200: clamped to 2, said in one line, the whole frame on the screen.
start_program -- --scale=3
wait_size "1440 800" || fail "--scale=3 opened at $(geometry "$WIN"), not 1440 x 800"
[ "$(cat "$WORK/stderr")" = "tivrolan-vga: --scale=3 does not fit the screen's 1920x1080 usable area; the window opens at --scale=2" ] ||
  fail "standard error says: $(cat "$WORK/stderr")"
read -r fx fy fw fh <<<"$(frame "$WIN")"
[ "$fx" -ge 0 ] && [ "$fy" -ge 0 ] && [ $((fx + fw)) -le 1920 ] && [ $((fy + fh)) -le 1080 ] ||
  fail "the frame at $fx,$fy ${fw}x$fh leaves the screen"
cells_at 0 0 1440 800 || fail "the 2x picture is not whole multiples: $(cat "$WORK/big.err")"
first=$(geometry "$WIN")

# A second window opens beside the first, not over it.
WIN1=$WIN
"$PROGRAM" </dev/null >/dev/null 2>&1 &
SECOND=$!
# second_window: sets WIN2 to a program window other than the first; whether it is there at 2x.
second_window() {
  WIN2=$(xdotool search --name '^Tivrolan' | grep -vx "$WIN1" | head -1)
  [ -n "$WIN2" ] && size_is "$WIN2" "1440 800"
}
POLL=0.1 wait_until 5 second_window
[ -n "$WIN2" ] || fail "no second window"
read -r x1 y1 _ <<<"$first"
read -r x2 y2 _ <<<"$(geometry "$WIN2")"
[ $(((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1))) -ge 400 ] ||
  fail "the second window opened at $x2,$y2, over the first at $x1,$y1"
"$XCLOSE" "$WIN2"
wait "$SECOND" || fail "the second window's run ended with status $?"
"$XCLOSE" "$WIN1"
wait_exit 10 || fail "the first window did not close"

# Maximized: still whole multiples, centred in the larger window.
for opts in "" "--aspect=4:3"; do
  start_program -- $opts
  wmctrl -i -r "$WIN" -b add,maximized_vert,maximized_horz || fail "wmctrl could not maximize"
  width_is() { [ "$(geometry "$WIN" | cut -d' ' -f3)" = "$1" ]; }
  POLL=0.1 wait_until 5 width_is 1920
  read -r _ _ w h <<<"$(geometry "$WIN")"
  [ "$w" = 1920 ] || fail "the maximized window is $w wide"
  if [ -z "$opts" ]; then
    cells_at $(((w - 1440) / 2)) $(((h - 800) / 2)) 1440 800 || fail "maximized ${w}x$h: $(cat "$WORK/big.err")"
  else
    # 4:3 in a window one title bar short of 1080 lines: 1x (720 x 540); in full screen: 2x.
    cells_at $(((w - 720) / 2)) $(((h - 540) / 2)) 720 540 || fail "4:3 maximized ${w}x$h: $(cat "$WORK/big.err")"
    key alt+Return
    wait_size "1920 1080" || fail "no full screen: $(geometry "$WIN")"
    cells_at 240 0 1440 1080 || fail "4:3 in full screen is not at 2x: $(cat "$WORK/big.err")"
    "$CHECK" frame "$WORK/big.xwd" | grep -qE ' 0$' || fail "4:3 is blended: $("$CHECK" frame "$WORK/big.xwd")"
  fi
  "$XCLOSE" "$WIN"
  wait_exit 10 || fail "the window did not close"
done

# --fill: the whole window in proportion, every picture pixel its own colour at its centre.
start_program -- --fill
xdotool windowsize "$WIN" 1800 1100
wait_size "1800 1100" || fail "the window did not become 1800 x 1100: $(geometry "$WIN")"
cells_at 0 50 1800 1000 || fail "--fill at 1800 x 1100: $(cat "$WORK/big.err")"
capture "$WORK/fill.xwd"
# Sharp: where two picture pixels meet, the window pixel between shares their colours.
"$CHECK" frame "$WORK/fill.xwd" | grep -qE ' scaled [1-9][0-9]*$' ||
  fail "--fill is not drawn sharp: $("$CHECK" frame "$WORK/fill.xwd")"
"$XCLOSE" "$WIN"
wait_exit 10 || fail "the window did not close"
echo PASS
