#!/usr/bin/env bash
# In a terminal with the kitty keyboard protocol (played by kitty_terminal.py between the pane and
# a shell) the program pushes the disambiguating mode, so the ESC key acts at once however long
# ESCDELAY is and a sequence split on a slow link still arrives whole however short it is; the
# mode is popped on every way out and every suspend, and pushed again on every resume.
source "$(dirname "$0")/terminal_lib.bash"
HERE=$(cd "$(dirname "$0")" && pwd)
LOG=$WORK/kitty.log
MONTH='Enter a month number'

fail_details() { echo "--- keyboard modes ---"; cat "$LOG"; }
# modes_are REGEX: whether the last change of the terminal's stack of modes matches.
modes_are() { grep -v '^query' "$LOG" | tail -1 | grep -qE -- "$1"; }
# wait_log REGEX: until the last change of the terminal's stack of modes matches.
wait_log() {
  wait_until 5 modes_are "$1" && return 0
  fail "the keyboard modes did not come to '$1'"
}
# run_with DELAY: starts the program with ESCDELAY=DELAY in the protocol's shell.
run_with() {
  rm -f "$WORK/stty.before" "$WORK/stty.after"
  # Under a wrapper that reports the status even of a signal's end.
  type_line "clear; stty -g > $WORK/stty.before; ESCDELAY=$1 bash -c '\"\$0\"; echo rc=\$?' $PROGRAM; stty -g > $WORK/stty.after"
  wait_for "$MONTH \\?" 30 || fail "the month prompt did not appear"
  PID=$(program_pid)
  [ -n "$PID" ] || fail "the program is not running"
}

start_shell 100 30
type_line "python3 $HERE/kitty_terminal.py $LOG"
wait_for '^\$ ?$' 10 || fail "the protocol's shell did not start"

# ESC at once though a lone ESC byte would wait five seconds.
run_with 5000
grep -q '^query' "$LOG" || fail "the program did not ask for the keyboard flags"
wait_log '^push 1 -> \[1\]$'
keys -l 12
wait_typed "$MONTH" 12
start=$(date +%s%N)
keys Escape
wait_typed "$MONTH" ""
elapsed=$((($(date +%s%N) - start) / 1000000))
[ "$elapsed" -lt 2000 ] || fail "ESC took $elapsed ms to act"

# Suspended by Ctrl+Z, which comes as a sequence: the mode is popped before the shell takes over,
# and pushed again on fg.
keys C-z
wait_state "$PID" '^T' 10 || fail "Ctrl+Z did not stop the program"
wait_log '^pop 1 -> \[\]$'
type_line "fg"
wait_log '^push 1 -> \[1\]$'
wait_for "$MONTH \\?" 10 || fail "no redraw after fg"

# Ended by a signal: popped.
kill -TERM "$PID"
wait_for '^rc=143' 10 || fail "SIGTERM did not end the program with 143"
wait_log '^pop 1 -> \[\]$'
check_clean "SIGTERM"

# A Left arrow split 200 ms apart, with no delay for a lone ESC at all, and the normal end.
run_with 0
wait_log '^push 1 -> \[1\]$'
keys -l 12
wait_typed "$MONTH" 12
keys F12
keys -l 3
wait_typed "$MONTH" 13
keys BSpace BSpace
wait_typed "$MONTH" ""
drive_to_end 60 || fail "the program did not come to its end"
wait_for '^rc=0' 10 || fail "the normal end did not exit with 0"
wait_log '^pop 1 -> \[\]$'
check_clean "the normal end"
[ "$(grep -c '^push' "$LOG")" = "$(grep -c '^pop' "$LOG")" ] || fail "pushes and pops do not pair up"
echo "PASS"
