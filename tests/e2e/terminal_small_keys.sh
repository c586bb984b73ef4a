#!/usr/bin/env bash
# While the terminal is too small to show the screen, no key typed blind reaches the program: the
# keys wait until the screen shows again, and Ctrl+C ends the program at once, with status 0 and
# the terminal's settings back.
source "$(dirname "$0")/terminal_lib.bash"
WINDOW='Press ENTER> to replay or ESC to exit'

# screen_changed TEXT: whether the pane no longer reads TEXT.
screen_changed() { [ "$(screen_text)" != "$1" ]; }
start_shell 100 30
run_program
for answer in 3 14 1990; do
  wait_for 'Enter (a month number|a day number|Year \(4 digit\)) *\?' 30 || fail "no prompt for $answer"
  before=$(screen_text)
  keys -l "$answer"; keys Enter
  wait_until 5 screen_changed "$before"
done
wait_for "$WINDOW" 30 || fail "no month window"

# ESC in the month window ends the program, but not while it cannot be seen.
"${TMUX_CMD[@]}" resize-window -t main -x 30 -y 3
wait_for 'Press Ctrl\+C to leave' 5 || fail "the size message does not say how to leave"
keys Escape
# Had it reached the program, the program would have said goodbye and ended by now (3.3 s).
sleep 4.5
[ -n "$(program_pid)" ] || fail "ESC typed blind reached the program"
"${TMUX_CMD[@]}" resize-window -t main -x 100 -y 30
check_clean "ESC held until the screen showed"

# Started too small: keys typed blind, then Ctrl+C ends it at once.
"${TMUX_CMD[@]}" resize-window -t main -x 30 -y 3
run_line "$PROGRAM"
wait_for 'Press Ctrl\+C to leave' 10 || fail "no size message in a 30 x 3 terminal"
keys -l 12; keys Enter Escape
sleep 0.5
start=$(date +%s%N)
keys C-c
wait_for '^rc=0' 5 || fail "Ctrl+C in a terminal too small did not end the program with 0"
elapsed=$((($(date +%s%N) - start) / 1000000))
[ "$elapsed" -lt 3000 ] || fail "Ctrl+C took $elapsed ms to end the program"
check_clean "Ctrl+C in a terminal too small"
echo "PASS"
