#!/usr/bin/env bash
# The cursor is left as it was found. The program sets its shape while it runs (insert and
# overtype); at the end xterm gets back the style it said it had at the start (asked with
# DECRQSS), a steady bar here, not the blinking block of the default style. In tmux, which does
# not say, the entry's own reset (Se) is what is sent, never the default style.
source "$(dirname "$0")/terminal_lib.bash"

# tmux: the bytes sent at the end, recorded by script(1).
start_shell 100 30
type_line "script -q -f -e -c '$PROGRAM' '$WORK/tmux.log'; echo rc=\$?"
wait_for 'Enter a month number' 10 || fail "no month prompt in tmux"
drive_to_end 60 || fail "the run in tmux did not end"
grep -q $'\e\\[[13] q' "$WORK/tmux.log" || fail "the cursor's shape was never set in tmux"
tail -c 300 "$WORK/tmux.log" | grep -q $'\e\\[2 q' || fail "the entry's cursor reset (Se) was not sent at the end"
grep -q $'\e\\[0 q' "$WORK/tmux.log" && fail "the default cursor style sent where the entry has its own reset"

# xterm on a private X server: the style before the run, the run (left with Ctrl+C at the first
# prompt), then the style after it, as xterm reports it.
fail_details() { echo "--- xterm log ---"; tail -c 600 "$WORK/xterm.log" | cat -v; echo; cat -v "$WORK/style" 2>/dev/null; }
start_xvfb
xterm -geometry 100x30 -title "tivrolan-cursor-$$" -e sh -c "
  printf '\033[6 q'
  script -q -f -e -c '$PROGRAM' '$WORK/xterm.log'
  stty raw -echo
  printf '\033P\$q q\033\\\\'
  timeout --foreground 3 dd bs=1 count=10 of='$WORK/style' 2>/dev/null
  stty sane
  echo done >'$WORK/done'" &
XTERM=$!
WIN=
POLL=0.1 wait_until 10 window_named "tivrolan-cursor-$$" || fail "no xterm window"
xdotool windowfocus --sync "$WIN" 2>/dev/null
POLL=0.1 wait_until 10 grep -q 'Enter a month number' "$WORK/xterm.log" 2>/dev/null || fail "no month prompt in xterm"
grep -q $'\e\\[[13] q' "$WORK/xterm.log" || fail "the cursor's shape was never set in xterm"
# Ctrl+C breaks the program; its "Hit any key" wants one more.
xdotool key ctrl+c
POLL=0.1 wait_until 10 grep -q "key to return to system" "$WORK/xterm.log" || fail "no break report in xterm"
sleep 0.5
xdotool key Return
POLL=0.1 wait_until 15 test -s "$WORK/done" || fail "the run in xterm did not end"
wait "$XTERM" 2>/dev/null
style=$(tr -d '\033' <"$WORK/style")
[ "$style" = 'P1$r6 q\' ] || fail "the cursor's style after the run is '$style', not the steady bar it was"
echo "PASS"
