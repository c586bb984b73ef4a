#!/usr/bin/env bash
# The program runs in the terminal's alternate screen and gives the user's screen back on every way
# out: what was there before the run is there after it, and no part of the picture is left. What
# the last screen said that the user must still read (the break report, a run-time error report)
# is written again on standard error, below the command line. A terminal with no terminfo entry
# is drawn with a plain set of sequences, and a line at the end says so.
source "$(dirname "$0")/terminal_lib.bash"

ALTERNATE_SCREEN=on start_shell 100 30
no_picture() { ! screen_text | grep -qE '▓|▒|░|═'; }
# The lines after the one matching $1, up to the next prompt.
after() { screen_text | sed -n "/$1/,\$p" | sed 1d; }

type_line "echo the user\\'s own line"
wait_for "^the user's own line" 5 || fail "the shell did not echo"
run_program
wait_for 'Enter a month number' 10 || fail "no month prompt"
keys C-c
wait_for 'Hit any key to return to system' 10 || fail "no break report"
sleep 0.5  # the key that answers it must come after the type-ahead is emptied
keys x
check_settings_restored "a break"
screen_text | grep -q "^the user's own line" || fail "the user's screen was not given back"
no_picture || fail "part of the picture is left after a break"
[ "$(after 'stty -g >' | grep -v '^-g >' | head -2 | tr '\n' '|')" = '*Break*|rc=0|' ] ||
  fail "the break report was not written again right below the command line: $(after 'stty -g >' | head -3)"

# A run-time error report: the piped answers end at the second prompt.
run_line "printf '3\\r' | $PROGRAM"
check_clean "an error report"
no_picture || fail "part of the picture is left after an error report"
screen_text | grep -qE '^Input past end of file in module ZURAZ2   at address [0-9A-F]{4}:[0-9A-F]{4}$' ||
  fail "the error report was not written again"
screen_text | grep -q 'Hit any key' && fail "the key prompt was written again though the key is gone"
grep -q '^rc=1$' <<<"$(screen_text)" || fail "exit code after the error report is not 1"

# Ended by a signal: the screen is given back by the handler.
run_program wrapped
wait_for 'Enter a month number' 10 || fail "no month prompt for the signal run"
kill -TERM "$PID"
check_settings_restored "SIGTERM"
no_picture || fail "part of the picture is left after SIGTERM"
grep -q '^rc=143$' <<<"$(screen_text)" || fail "SIGTERM did not end the run as a SIGTERM"

# No terminfo entry: 8 colours, no alternate screen (the report stays where it was written), and a
# note on standard error.
run_line "printf '3\\r' | TERM=tivrolan-no-such-terminal $PROGRAM"
check_clean "a terminal without a terminfo entry"
screen_text | grep -q '^tivrolan: TERM=tivrolan-no-such-terminal has no terminfo entry' ||
  fail "no note about the missing terminfo entry"
[ "$(screen_text | grep -c 'no terminfo entry')" = 1 ] || fail "the note is not one line"
screen_text | grep -q 'Input past end of file' || fail "the report is not on screen"
echo "PASS"
