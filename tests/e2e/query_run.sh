#!/usr/bin/env bash
# A whole run of the built program in a terminal: answers typed at the three prompts, the month
# shown with its day blinking, ENTER for a second query with a refused month, ESC out through the
# credit box, exit code 0 and the terminal settings as they were. Then a run driven by a pipe,
# which must end by itself.
set -u
source "$(dirname "$0")/terminal_lib.bash"

start_shell 100 30
run_program
wait_for 'Enter a month number \? *║' 30 || fail "no month prompt"
type_line 1
wait_for 'Enter a day number   \? *║' 30 || fail "no day prompt"
type_line 14
wait_for 'Enter Year \(4 digit\) \? *║' 30 || fail "no year prompt"
type_line 1990
wait_for 'Press ENTER> to replay or ESC to exit' 30 || fail "no month window"
screen_text | grep -q '\[ January 1990 \]' || fail "not January 1990"
screen_text | grep -q 'Sun  Mon  Tue  Wed  Thu  Fri  Sat' || fail "no weekday header"

# The 14th is on the third week row (the 19th row), under Sun: shown and hidden in turn.
shown=0 hidden=0
# seen_both: one look at the row; whether the 14th has been seen both ways.
seen_both() {
  local row
  row=$(screen_text | sed -n 19p)
  if [[ $row == *"║  14   15   16"* ]]; then shown=1; elif [[ $row == *"║       15   16"* ]]; then hidden=1; fi
  [ $shown = 1 ] && [ $hidden = 1 ]
}
wait_until 10 seen_both
[ $shown = 1 ] && [ $hidden = 1 ] || fail "the 14th does not blink (shown=$shown hidden=$hidden)"

keys Enter
wait_for 'Enter a month number \? *║' 30 || fail "ENTER did not ask again"
screen_text | grep -q 'January 1990' && fail "the month window stayed after ENTER"
type_line 13
wait_for 'Month 1 to 12' 30 || fail "month 13 was not refused"
wait_for 'Enter a month number \? *║' 20 || fail "the month is not asked again in place"
type_line 12
type_line 25
type_line 2026
wait_for '\[ December 2026 \]' 30 || fail "no December 2026"
keys Escape
wait_for 'This program was created in part with' 30 || fail "no credit box after ESC"
check_settings_restored "a normal end"
wait_for '^rc=0' 1 || fail "the program ended with $(screen_text | grep '^rc=')"
# The final screen stays: the credit box above the shell prompt.
screen_text | grep -q 'Copyright (C) Tivrolan window library' || fail "the credit box did not stay on screen"

# Standard input from a pipe: one query and ESC, then the end by itself.
keys -l "clear; stty -g > $WORK/before2; printf '1\\n14\\n1990\\n\\033' | timeout --foreground 30 $PROGRAM; echo pipe rc=\$?; stty -g > $WORK/after2"
keys Enter
wait_for '^pipe rc=' 40 || fail "the piped run did not end"
screen_text | grep -q '^pipe rc=0' || fail "the piped run ended with $(screen_text | grep '^pipe rc=')"
wait_until 5 test -s "$WORK/after2"
cmp -s "$WORK/before2" "$WORK/after2" || fail "terminal settings changed by the piped run"

# And with neither end a terminal.
printf '1\n14\n1990\n\033' | timeout 30 "$PROGRAM" > "$WORK/out" 2>&1
rc=$?
[ $rc = 0 ] || fail "the run with both ends redirected ended with $rc"
echo "PASS"
