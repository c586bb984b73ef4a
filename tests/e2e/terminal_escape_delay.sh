#!/usr/bin/env bash
# ESC and a slow link: a Left arrow split into ESC and "[D" 50 ms apart (as an ssh link delivers it
# at times) is still a Left arrow, at a prompt and in the month window, where a lone ESC leaves;
# ESC and a key pressed right after it are both keys; ESCDELAY sets how long a lone ESC waits, as
# in ncurses.
source "$(dirname "$0")/terminal_lib.bash"
MONTH='Enter a month number'
WINDOW='Press ENTER> to replay or ESC to exit'

# split_left GAP: ESC, then the rest of the Left arrow GAP seconds later.
split_left() { split_keys 1b "$1" '[D'; }

start_shell 100 30
run_program
wait_for "$MONTH \\?" 30 || fail "the month prompt did not appear"
keys -l 12
wait_typed "$MONTH" 12
split_left 0.05
keys -l 1
wait_typed "$MONTH" 11
# ESC, and Left pressed 40 ms after it: both keys (ESC clears the line, Left has nowhere to go),
# though the Left arrow's sequence came while the ESC still waited for one of its own.
"${TMUX_CMD[@]}" send-keys -t main Escape \; run-shell -d 0.04 '' \; send-keys -t main Left \; send-keys -t main -l 9
wait_typed "$MONTH" 9
keys BSpace
keys -l 11
wait_typed "$MONTH" 11
keys Enter
wait_for 'Enter a day number *\?' 10 || fail "no day prompt"
keys -l 14; keys Enter
wait_for 'Enter Year \(4 digit\) \?' 10 || fail "no year prompt"
keys -l 1990; keys Enter
wait_for "$WINDOW" 30 || fail "no month window"
screen_text | grep -q 'November 1990' || fail "no November 1990 after the month 11"
split_left 0.05
sleep 1
[ -n "$(program_pid)" ] || fail "a split Left arrow in the month window ended the program"
screen_text | grep -q "$WINDOW" || fail "a split Left arrow in the month window left it"
keys Escape
check_clean "ESC in the month window"

# ESCDELAY=20: the same split is ESC and the text "[D"; ESCDELAY=1500: a lone ESC waits that long.
run_line "ESCDELAY=20 $PROGRAM"
wait_for "$MONTH \\?" 30 || fail "the month prompt did not appear with ESCDELAY=20"
keys -l 12
wait_typed "$MONTH" 12
split_left 0.05
wait_typed "$MONTH" '[D'
keys C-c
wait_for 'Hit any key to return to system' 10 || fail "Ctrl+C did not break the program"
sleep 0.3
keys Space
check_clean "ESCDELAY=20"

run_line "ESCDELAY=1500 $PROGRAM"
wait_for "$MONTH \\?" 30 || fail "the month prompt did not appear with ESCDELAY=1500"
keys -l 12
wait_typed "$MONTH" 12
start=$(date +%s%N)
keys Escape
sleep 0.8
line=$(typed_after "$MONTH")
# Judged only when the look came well before the delay's end (a busy machine may be slower).
if [ $((($(date +%s%N) - start) / 1000000)) -lt 1300 ]; then
  [ "$line" = 12 ] || fail "with ESCDELAY=1500 a lone ESC acted within 0.8 s"
fi
wait_typed "$MONTH" ""
keys C-c
wait_for 'Hit any key to return to system' 10 || fail "Ctrl+C did not break the program"
sleep 0.3
keys Space
check_clean "ESCDELAY=1500"
echo "PASS"
