#!/usr/bin/env bash
# kitty's terminfo entry has no Ss, though kitty takes the cursor's shapes: known by its answer to
# XTVERSION (played by kitty_terminal.py), it gets them, so insert and overtype look different,
# and its own default style at the end.
source "$(dirname "$0")/terminal_lib.bash"
HERE=$(cd "$(dirname "$0")" && pwd)
fail_details() { grep -ao $'\e[^a-zA-Z]*[a-zA-Z]' "$WORK/out.log" | sort | uniq -c | cat -v | grep -v "H$\|C$\|m$\|b$\|D$\|A$\|B$"; }
MONTH='Enter a month number'

start_shell 100 30 TERM=xterm-kitty
type_line "python3 $HERE/kitty_terminal.py $WORK/kitty.log"
wait_for '^\$ ?$' 10 || fail "the protocol's shell did not start"
# The bytes the program sends, recorded by script(1) between it and the terminal.
type_line "script -q -f -e -c '$PROGRAM' '$WORK/out.log'; echo rc=\$?"
wait_for "$MONTH \\?" 30 || fail "the month prompt did not appear"
sleep 0.3
POLL=0.1 wait_until 3 grep -q $'\e\\[3 q' "$WORK/out.log" || fail "the overtype shape was not set"
grep -q $'\e\\[1 q' "$WORK/out.log" && fail "the insert shape set before Insert was pressed"
keys IC
POLL=0.1 wait_until 5 grep -q $'\e\\[1 q' "$WORK/out.log" || fail "Insert did not set the insert shape"
drive_to_end 60 || fail "the run did not end"
tail -c 300 "$WORK/out.log" | grep -q $'\e\\[0 q' || fail "kitty's default cursor style not put back at the end"
echo "PASS"
