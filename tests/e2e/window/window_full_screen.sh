#!/usr/bin/env bash
# Alt+Enter with a window manager (openbox) and with none at all, on a 1920 x 1080 screen: the
# window covers the screen, the picture at 2x in its middle with black round it, and a second
# Alt+Enter puts the window back where it was at its size, the picture whole again. With no window
# manager nobody acts on SDL's full-screen request: the window covers the screen itself.
set -u
source "$(dirname "$0")/window_lib.bash"

start_xvfb 1920x1080
WM_PID=
stop_wm() { [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null; }
at_exit stop_wm

# geometry: "X Y W H" of the window's drawable area on the screen.
geometry() {
  xwininfo -id "$WIN" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print x, y, w, h}'
}
at() { [ "$(geometry)" = "$1" ]; }
# prompt_in FILE X Y W H: whether that box of the picture FILE decodes to the month prompt.
prompt_in() {
  local file=$1
  shift
  "$CHECK" cells "$file" "$@" >"$WORK/cells.txt" 2>"$WORK/cells.err" &&
    head -25 "$WORK/cells.txt" | grep -qE 'Enter a month number \? *║'
}
# window_prompt: whether the whole window shows the prompt at 2x.
window_prompt() { capture "$WORK/win.xwd" && prompt_in "$WORK/win.xwd" 0 0 1440 800; }
# screen_prompt: whether the whole screen shows the prompt at 2x in its middle, black round it.
screen_prompt() {
  xwd -root -silent >"$WORK/root.xwd" && prompt_in "$WORK/root.xwd" 240 140 1440 800 &&
    "$CHECK" frame "$WORK/root.xwd" >"$WORK/frame.txt" 2>&1 && read -r fx fy _ fh _ <"$WORK/frame.txt" &&
    [ "$fx $fy $fh" = "240 140 800" ]
}

for wm in none openbox; do
  if [ "$wm" = openbox ]; then
    openbox >/dev/null 2>&1 &
    WM_PID=$!
    sleep 1
  fi
  start_program
  POLL=0.1 wait_until 30 window_prompt || fail "($wm) no month prompt at 2x: $(cat "$WORK/cells.err")"
  windowed=$(geometry)
  key alt+Return
  POLL=0.1 wait_until 5 at "0 0 1920 1080" || fail "($wm) Alt+Enter: the window is at $(geometry)"
  POLL=0.1 wait_until 5 screen_prompt ||
    fail "($wm) full screen does not show the picture at 2x in the middle: $(cat "$WORK/cells.err" "$WORK/frame.txt")"
  key alt+Return
  POLL=0.1 wait_until 5 at "$windowed" || fail "($wm) Alt+Enter again: the window is at $(geometry), not $windowed"
  POLL=0.1 wait_until 5 window_prompt || fail "($wm) back from full screen the picture is wrong: $(cat "$WORK/cells.err")"
  # And full screen once more, as the first time.
  key alt+Return
  POLL=0.1 wait_until 5 screen_prompt || fail "($wm) full screen the second time is wrong: $(cat "$WORK/cells.err")"
  "$XCLOSE" "$WIN" || fail "x_close_window failed"
  wait_exit 10 || fail "($wm) closing the window did not end the run"
  [ "$RC" = 0 ] || fail "($wm) closing the window ended the run with $RC"
  [ -s "$WORK/stderr" ] && fail "($wm) the program wrote to stderr: $(head -c 300 "$WORK/stderr")"
done
echo PASS
