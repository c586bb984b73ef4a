#!/usr/bin/env bash
# A 640 x 480 screen, with no window manager and under openbox: the window fits it, frame and title
# bar included, as large as fits in the picture's proportions, and a --scale that cannot be had says
# so; the picture is averaged down (window pixels that share two colours), not thinned out; the
# fill and aspect keys act and are kept in the XDG config folder for the next start, and a grown
# window stays on the screen.
set -u
source "$(dirname "$0")/window_lib.bash"

start_xvfb 640x480
CONF=$WORK/config/tivrolan/tivrolan-vga.conf

# geometry WINDOW: "X Y W H" of its drawable area on the screen.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print x, y, w, h}'
}
size_is() { [ "$(geometry "$WIN" | cut -d' ' -f3-)" = "$1" ]; }
wait_size() { POLL=0.1 wait_until 5 size_is "$1"; }
# on_screen: whether the window and its frame (none without a window manager) are all on the screen.
on_screen() {
  local x y w h l=0 r=0 t=0 b=0 extents
  read -r x y w h <<<"$(geometry "$WIN")"
  extents=$(xprop -id "$WIN" _NET_FRAME_EXTENTS)
  [[ $extents == *=* ]] && read -r l r t b <<<"$(sed 's/.*= //; s/,//g' <<<"$extents")"
  [ $((x - l)) -ge 0 ] && [ $((y - t)) -ge 0 ] && [ $((x + w + r)) -le 640 ] && [ $((y + h + b)) -le 480 ]
}
# averaged: whether the picture is drawn with blends of two colours, as area averaging draws it.
averaged() { capture "$WORK/small.xwd" && "$CHECK" frame "$WORK/small.xwd" | grep -qE ' scaled [1-9][0-9]*$'; }
conf_has() { grep -qx "$1" "$CONF" 2>/dev/null; }

# No window manager, no frame: the whole width.
start_program XDG_CONFIG_HOME="$WORK/config" -- --scale=2
wait_size "640 355" || fail "with no window manager the window is $(geometry "$WIN"), not 640 x 355"
on_screen || fail "the window at $(geometry "$WIN") leaves the screen"
[ "$(cat "$WORK/stderr")" = "tivrolan-vga: --scale=2 does not fit the screen's 640x480 usable area; the window opens at 640x355, smaller than --scale=1" ] ||
  fail "standard error says: $(cat "$WORK/stderr")"
POLL=0.2 wait_until 10 averaged || fail "the small picture is not averaged: $("$CHECK" frame "$WORK/small.xwd")"
key ctrl+alt+z
POLL=0.1 wait_until 5 conf_has fill=yes || fail "Ctrl+Alt+Z was not kept: $(cat "$CONF" 2>&1)"
"$XCLOSE" "$WIN"
wait_exit 10 || fail "the window did not close"

# Under openbox: its frame and title bar fit too; the fill chosen before is the window's again.
openbox >/dev/null 2>&1 &
WM_PID=$!
stop_wm() { kill "$WM_PID" 2>/dev/null; }
at_exit stop_wm
sleep 1
start_program XDG_CONFIG_HOME="$WORK/config"
POLL=0.1 wait_until 5 on_screen || fail "under openbox the window at $(geometry "$WIN") leaves the screen"
read -r _ _ w h <<<"$(geometry "$WIN")"
[ $((w * 5)) -ge $((h * 9 - 9)) ] && [ $((w * 5)) -le $((h * 9 + 9)) ] && [ "$w" -ge 620 ] ||
  fail "under openbox the window is ${w}x$h, not the largest in proportion that fits"
[ -s "$WORK/stderr" ] && fail "standard error says: $(cat "$WORK/stderr")"
# Fill remembered: in a wider window the picture takes its whole height.
xdotool windowsize "$WIN" 600 200
wait_size "600 200" || fail "the window did not become 600 x 200: $(geometry "$WIN")"
filled() { capture "$WORK/fill.xwd" && "$CHECK" frame "$WORK/fill.xwd" | grep -qE '^[0-9]+ 0 [0-9]+ 200 '; }
POLL=0.1 wait_until 5 filled || fail "fill was not remembered: $("$CHECK" frame "$WORK/fill.xwd")"
# 4:3 grows the window downwards: it stays on the screen.
key ctrl+alt+r
POLL=0.1 wait_until 5 conf_has aspect=4:3 || fail "Ctrl+Alt+R was not kept: $(cat "$CONF" 2>&1)"
tall() { read -r _ _ w h <<<"$(geometry "$WIN")" && [ "$h" -gt 400 ] && on_screen; }
POLL=0.1 wait_until 5 tall || fail "the 4:3 window is at $(geometry "$WIN")"
"$XCLOSE" "$WIN"
wait_exit 10 || fail "the window did not close"
echo PASS
