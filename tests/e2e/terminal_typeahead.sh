#!/usr/bin/env bash
# No typed key is lost, however far the user types ahead of a busy program:
#  - two more whole queries (22 keys) typed in one go while the month window opens, when the PC's
#    keyboard buffer holds only 15: both are answered, in order;
#  - a paste of 10,000 characters: a whole query first, so that the program is busy opening its
#    month window while the rest waits, then a replay, a month answered with a 1 and 4,999 pairs of
#    a digit and Backspace (every one of them changes what the line reads if it is lost), day and
#    year: the month window of exactly that answer.
# After the run the terminal's settings are as before and no process of the program is left.
source "$(dirname "$0")/terminal_lib.bash"

MONTH='Enter a month number'
month_shown() { screen_text | grep -q "\\[ $1 \\]" && screen_text | grep -q 'Press ENTER> to replay'; }
# wait_month MONTH [SECONDS]: until the month window of MONTH shows (0), or not in SECONDS (30).
wait_month() { POLL=0.1 wait_until "${2:-30}" month_shown "$1"; }

start_shell 100 30
run_program
[ -n "$PID" ] || fail "no program process found"
wait_for "$MONTH \\?" 30 || fail "the month prompt did not appear"

# The first query's answers and, behind them, the two queries typed ahead: ENTER at the month
# window, then month, day and year, twice. All 33 keys reach the terminal at once.
keys -l $'1\r14\r1990\r\r2\r28\r1991\r\r3\r3\r1992\r'
wait_month 'March 1992' || fail "the queries typed ahead did not all arrive"
typed=$(typed_after "$MONTH")/$(typed_after 'Enter a day number')/$(typed_after 'Enter Year (4 digit)')
[ "$typed" = 3/3/1992 ] || fail "the prompt window shows $typed, expected 3/3/1992"

# The paste, sent as one block.
printf '\r7\r8\r1993\r\r1' >"$WORK/paste"
for _ in $(seq 4999); do printf '5\177'; done >>"$WORK/paste"
printf '\r20\r2001\r' >>"$WORK/paste"
[ "$(wc -c <"$WORK/paste")" -ge 10000 ] || fail "the paste is shorter than 10,000 characters"
"${TMUX_CMD[@]}" load-buffer -b big "$WORK/paste"
"${TMUX_CMD[@]}" paste-buffer -b big -t main
wait_month 'January 2001' 90 || fail "the paste did not arrive whole"
typed=$(typed_after "$MONTH")/$(typed_after 'Enter a day number')/$(typed_after 'Enter Year (4 digit)')
[ "$typed" = 1/20/2001 ] || fail "after the paste the prompt window shows $typed, expected 1/20/2001"

keys Escape
check_settings_restored "the type-ahead run"
grep -q '^rc=0' <<<"$(screen_text)" || fail "exit code not 0: $(screen_text | grep '^rc=')"
process_gone() { ! kill -0 "$1" 2>/dev/null; }
wait_until 2 process_gone "$PID"
kill -0 "$PID" 2>/dev/null && fail "the program (pid $PID) is still there"
echo "PASS"
