#!/usr/bin/env bash
# Through a link that holds back what follows every ESC by 150 ms (slow_link.py between the pane and
# the program, on a terminal of its own), the ESC delay fits itself to the link: a Left arrow split
# that wide still moves the cursor, at a prompt and in the month window (where ESC leaves), and a
# lone ESC still acts well within a second. With ESCDELAY set the delay is what it says: 100 ms
# types the split arrow's "[D".
source "$(dirname "$0")/terminal_lib.bash"
MONTH='Enter a month number'
WINDOW='Press ENTER> to replay or ESC to exit'
LINK="python3 $(dirname "$(readlink -f "$0")")/slow_link.py 150"

start_shell 100 30
run_line "$LINK $PROGRAM"
wait_for "$MONTH \\?" 30 || fail "the month prompt did not appear through the slow link"
keys -l 12
wait_typed "$MONTH" 12
keys Left
sleep 0.5
keys -l 9
wait_typed "$MONTH" 19
# A lone ESC still acts, and soon.
start=$(date +%s%N)
keys Escape
wait_typed "$MONTH" ""
elapsed=$((($(date +%s%N) - start) / 1000000))
[ "$elapsed" -lt 1500 ] || fail "ESC took $elapsed ms to clear the field"
keys -l 11; keys Enter
wait_for 'Enter a day number *\?' 10 || fail "no day prompt"
keys -l 14; keys Enter
wait_for 'Enter Year \(4 digit\) \?' 10 || fail "no year prompt"
keys -l 1990; keys Enter
wait_for "$WINDOW" 30 || fail "no month window"
keys Left
sleep 1.5
shows "$WINDOW" || fail "a split Left arrow in the month window left it"
keys Escape
check_clean "the slow link"

run_line "ESCDELAY=100 $LINK $PROGRAM"
wait_for "$MONTH \\?" 30 || fail "the month prompt did not appear with ESCDELAY=100"
keys -l 12
wait_typed "$MONTH" 12
keys Left
wait_typed "$MONTH" '[D'
keys C-c
wait_for 'Hit any key to return to system' 10 || fail "Ctrl+C did not break the program"
sleep 0.3
keys Space
check_clean "the slow link with ESCDELAY=100"
echo "PASS"
