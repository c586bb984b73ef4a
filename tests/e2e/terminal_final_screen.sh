#!/usr/bin/env bash
# A run whose piped answers end while the month window is shown stops right there; the picture it
# leaves above the prompt shows the chosen day, though the day was blinking. The input ends at a
# different moment of the blink each time, so some of the runs end in the blink's dark phase.
source "$(dirname "$0")/terminal_lib.bash"

start_shell 100 30
for delay in 0 0.11 0.23 0.34; do
  type_line "clear; (printf '3\\r14\\r1990\\r'; sleep $delay) | $PROGRAM; echo rc=\$?"
  wait_for '^rc=' 30 || fail "the piped run did not end (delay $delay)"
  grep -q '^rc=0$' <<<"$(screen_text)" || fail "exit code is not 0 (delay $delay)"
  screen_text | grep -q '\[ March 1990 \]' || fail "the month window is not the last picture (delay $delay)"
  # The 14th stands under Wed on the third week row, between the 13th and the 15th.
  screen_text | grep -q '  11   12   13   14   15   16   17  ║' ||
    fail "the blinking day is missing from the last picture (delay $delay)"
done
echo "PASS"
