#!/usr/bin/env bash
# A paste is one piece of typing however long it is: one that does not fit the answer's five places
# is refused whole, never taken in part where the PC's 15-key buffer cut it (a bracketed paste, and
# one that comes in a single read without the markers); one that fits is typed whole. The terminal
# marks pastes only while the program runs.
source "$(dirname "$0")/terminal_lib.bash"
MONTH='Enter a month number'

# paste TEXT [-p]: TEXT pasted into the pane, bracketed with -p.
paste() { "${TMUX_CMD[@]}" set-buffer -b e2e "$1" && "${TMUX_CMD[@]}" paste-buffer ${2:-} -d -b e2e -t main; }

start_shell 100 30
# The shell's own line editor leaves the marking alone, so that only the program's way out decides.
type_line "bind 'set enable-bracketed-paste off'"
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

# The terminal stops marking pastes once the program has gone, however it went: a paste into the
# cat(1) that follows it comes without the markers.
marks_left() {
  type_line "clear; cat -v"
  sleep 0.5
  paste pasted -p
  wait_for 'pasted' 5 || fail "the paste into cat did not arrive ($1)"
  shows '200~' && fail "pastes are still marked after $1"
  keys Enter C-d
  wait_for '^\$' 5 || fail "cat did not end"
}
marks_left "the end"
run_program
kill -TERM "$PID"
check_settings_restored "SIGTERM"
marks_left "SIGTERM"
echo "PASS"
