#!/usr/bin/env bash
# A terminal of exactly 80 x 24 (the default of most terminal windows) runs the program fully: it
# shows 24 of the 25 rows, those with the cursor and what was just written. Row 25 is left out while
# it is a shade band and comes into view with the function-key line (Ctrl+T); the answers, the
# month window and the end work as at 80 x 25. An exactly 80 x 25 terminal shows every row.
source "$(dirname "$0")/terminal_lib.bash"

start_shell 80 24
run_program
wait_for 'Enter a month number' 10 || fail "no month prompt at 80 x 24"
screen_text | grep -q 'needs a terminal' && fail "80 x 24 counted as too small"
[ "$(row_text 0)" = "$(printf '▓%.0s' $(seq 80))" ] || fail "row 1 (the top band) is not the first row shown"
# Row 24 (under the stack of month windows' shadow) is the last one shown, not row 25's band.
row_text 23 | grep -qE '^▓{13} {38}▓{29}$' || fail "row 24 is not the last row shown"
# Row 1 says what the title box holds: the rows are not shifted.
row_text 2 | grep -q 'Tivrolan V1.0' || fail "the title is not on row 3"

# The function-key line: the view moves down a row to show it.
keys C-t
wait_for '^1 +2 +3 +4 +5' 5 || fail "the function-key line did not come into view"
row_text 1 | grep -q 'Tivrolan V1.0' || fail "the view did not move by one row for the key line"
# Switched off, row 25 is cleared, and what was just written stays in view.
keys C-t
row_blank() { [ -z "$(row_text "$1" | tr -d ' ')" ]; }
wait_until 5 row_blank 23 || fail "the cleared row 25 is not shown"

# Typed answers show where the cursor is, and the month window opens.
keys -l 3
wait_typed 'Enter a month number' 3
keys Enter
keys -l 14
keys Enter
keys -l 1990
keys Enter
wait_for '\[ March 1990 \]' 10 || fail "the month window did not appear at 80 x 24"
wait_for 'Press ENTER> to replay or ESC to exit' 10 || fail "no replay question at 80 x 24"
keys Escape
check_settings_restored "a run at 80 x 24"
grep -q '^rc=0$' <<<"$(screen_text)" || fail "exit code is not 0 at 80 x 24"

# Exactly 80 x 25: every row, the bottom band on row 25.
start_shell 80 25
run_program
wait_for 'Enter a month number' 10 || fail "no month prompt at 80 x 25"
screen_text | grep -q 'needs a terminal' && fail "80 x 25 counted as too small"
[ "$(row_text 24)" = "$(printf '▓%.0s' $(seq 80))" ] || fail "row 25 is not shown at 80 x 25"
row_text 2 | grep -q 'Tivrolan V1.0' || fail "the title is not on row 3 at 80 x 25"
keys C-c
wait_for 'Hit any key' 10 || fail "no break report at 80 x 25"
sleep 0.5  # the key that answers it must come after the type-ahead is emptied
keys x
check_settings_restored "a break at 80 x 25"
echo "PASS"
