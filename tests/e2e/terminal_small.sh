#!/usr/bin/env bash
# A terminal smaller than 80 x 24 (tmux's status line in an 80 x 24 xterm, GNU screen's hardstatus
# line, a 70 x 20 window) shows as much of the screen as fits, following the cursor and what was
# just written, above a line that says which part it is; the whole run can be made there. Only a
# terminal where nothing useful fits gets a message, and the picture comes back when it grows.
source "$(dirname "$0")/terminal_lib.bash"

# run_small LABEL: a whole run in the pane as it is: every prompt and what is typed after it seen,
# then the month window's replay question, the line saying which part is shown all along.
run_small() {
  run_program
  wait_for 'Enter a month number' 10 || fail "no month prompt ($1)"
  shows "Rows [0-9]+-[0-9]+.* of (the PC's )?80 ?x ?25" || fail "no line saying which part is shown ($1)"
  keys -l 3 && keys Enter
  wait_for 'Enter a day number' 5 || fail "the day prompt not in view ($1)"
  keys -l 14
  wait_for 'Enter a day number +\? 14' 5 || fail "what was typed not in view ($1)"
  keys Enter
  wait_for 'Enter Year' 5 || fail "the year prompt not in view ($1)"
  keys -l 1990 && keys Enter
  wait_for 'Press ENTER> to replay or ESC to exit' 10 || fail "the replay question not in view ($1)"
  shows "Rows [0-9]+-[0-9]+.* of (the PC's )?80 ?x ?25" || fail "the line went away ($1)"
  keys Escape
  check_settings_restored "$1"
  screen_text | grep -q '^rc=0$' || fail "the run did not end with 0 ($1)"
}

for size in "70 20" "80 23" "79 25" "40 12"; do
  start_shell ${size% *} ${size#* }
  run_small "${size/ / x }"
done

# GNU screen with its hardstatus line, in an 80 x 24 pane: 80 x 23 inside, TERM=screen.
start_shell 80 24
printf 'startup_message off\nhardstatus alwayslastline "screen status"\n' >"$WORK/screenrc"
type_line "screen -c \$E2E_W/screenrc"
wait_for 'screen status' 10 || fail "GNU screen did not start"
sleep 0.5
run_small "GNU screen with a hardstatus line"

# Nothing useful fits: the message, then the picture once the terminal grows.
start_shell 30 3
type_line "$PROGRAM; echo rc=\$?"
# message_says TEXT: whether the message, its lines joined, says TEXT.
message_says() { screen_text | tr '\n' ' ' | grep -q "$1"; }
wait_until 10 message_says 'needs a terminal of at least 32 x 4' || fail "no size message in a 30 x 3 terminal"
message_says 'this one is 30 x 3' || fail "the message does not give the present size"
message_says 'Ctrl+C to leave' || fail "the message does not say how to leave"
screen_text | grep -qE '▓|▒|░' && fail "parts of the picture drawn in a terminal too small for it"
"${TMUX_CMD[@]}" resize-window -t main -x 100 -y 30
wait_for '▓▓▓▓▓▓▓▓▓▓' 5 || fail "the picture did not come back when the terminal grew"
screen_text | grep -q 'needs a terminal' && fail "the size message stayed after the terminal grew"
shows "Rows [0-9]" && fail "the line saying which part is shown stayed in a terminal big enough"
# Shrunk again while it runs: the part and its line.
"${TMUX_CMD[@]}" resize-window -t main -x 80 -y 23
wait_for "Rows 2-23 of the PC's 80 x 25 screen" 5 || fail "no line saying which part is shown after shrinking to 80 x 23"

# xterm of 80 x 23 under a private X server: the bytes it was sent, recorded by script(1).
start_xvfb
xterm -geometry 80x23 -title "tivrolan-small-$$" -e sh -c "script -q -f -e -c '$PROGRAM' '$WORK/xterm.log'" &
XTERM=$!
WIN=
POLL=0.1 wait_until 10 window_named "tivrolan-small-$$" || fail "no xterm window"
POLL=0.1 wait_until 10 grep -q 'Enter a month number' "$WORK/xterm.log" 2>/dev/null || fail "no month prompt in an 80 x 23 xterm"
grep -q "Rows 2-23 of the PC's 80 x 25 screen" "$WORK/xterm.log" || fail "no line saying which part is shown in xterm"
grep -q 'needs a terminal' "$WORK/xterm.log" && fail "an 80 x 23 xterm counted as too small"
kill "$XTERM" 2>/dev/null
echo "PASS"
