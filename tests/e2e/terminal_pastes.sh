#!/usr/bin/env bash
# A paste is one piece of typing however long it is: one that does not fit the answer's five places
# is refused whole, never taken in part where the PC's 15-key buffer cut it (a bracketed paste, and
# one that comes in a single read without the markers); one that fits is typed whole.
source "$(dirname "$0")/terminal_lib.bash"
MONTH='Enter a month number'

# paste TEXT [-p]: TEXT pasted into the pane, bracketed with -p.
paste() { "${TMUX_CMD[@]}" set-buffer -b e2e "$1" && "${TMUX_CMD[@]}" paste-buffer ${2:-} -d -b e2e -t main; }

start_shell 100 30
run_program
wait_for "$MONTH \\?" 30 || fail "the month prompt did not appear"
sleep 0.3
for text in 1000000000000002 'February 14, 1990' abcdefghijklmnopqrst; do
  for how in -p ""; do
    paste "$text" $how
    sleep 0.5
    [ "$(typed_after "$MONTH")" = "" ] || fail "pasting '$text' ${how:-unbracketed} left '$(typed_after "$MONTH")'"
  done
done
shows 'Enter a day number' && fail "a paste was taken as the month"
# What fits goes in whole, after what was typed.
keys -l 1
paste 2 -p
wait_typed "$MONTH" 12
paste 345 -p
wait_typed "$MONTH" 12345
keys C-c
wait_for 'Hit any key to return to system' 10 || fail "Ctrl+C did not break the program"
sleep 0.3
keys Space
check_settings_restored "the pastes"
echo "PASS"
