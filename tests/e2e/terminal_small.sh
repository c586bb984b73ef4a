#!/usr/bin/env bash
# A terminal smaller than 80 x 24 gets a plain message with the size needed and the way out instead
# of a broken picture; when it grows, the picture comes back.
source "$(dirname "$0")/terminal_lib.bash"

start_shell 70 20
type_line "$PROGRAM; echo rc=\$?"
wait_for 'needs a terminal of at least 80 x 24' 10 || fail "no size message in a 70 x 20 terminal"
screen_text | grep -q '70 x 20' || fail "the message does not give the present size"
screen_text | grep -q 'Ctrl+C to leave' || fail "the message does not say how to leave"
screen_text | grep -qE '▓|▒|░' && fail "parts of the picture drawn in a terminal too small for it"

"${TMUX_CMD[@]}" resize-window -t main -x 100 -y 30
wait_for '▓▓▓▓▓▓▓▓▓▓' 5 || fail "the picture did not come back when the terminal grew"
screen_text | grep -q 'needs a terminal' && fail "the size message stayed after the terminal grew"

# Shrunk again while it runs: the message comes back with the new size; one row short of 80 x 24
# is too small too.
"${TMUX_CMD[@]}" resize-window -t main -x 60 -y 24
wait_for '60 x 24' 5 || fail "no size message after shrinking to 60 x 24"
"${TMUX_CMD[@]}" resize-window -t main -x 80 -y 23
wait_for '80 x 23' 5 || fail "no size message at 80 x 23"
echo "PASS"
