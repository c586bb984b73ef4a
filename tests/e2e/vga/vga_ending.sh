#!/usr/bin/env bash
# How a run of the window ends besides ESC: closing the window ends it as a hang-up ends the terminal
# program (killed by SIGHUP, status 129) with no process left; without a display it says so in one
# line and exits 1; /dev/null as standard input (a desktop launcher) is no input; with it redirected
# from a pipe it reads the answers from there, as the terminal
# program does, and ends by itself through the credit box.
set -u
SOCKET=tivrolan-vga-ending-$$
source "$(dirname "$0")/vga_lib.bash"

# No display at all: one line on standard error, exit code 1, no window wanted.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$PROGRAM" 2>&1 </dev/null)
status=$?
[ "$status" = 1 ] || fail "without a display the exit code is $status"
[ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || fail "without a display it says more than one line: $out"
[[ $out == "tivrolan-vga: "*DISPLAY*WAYLAND_DISPLAY* ]] || fail "without a display it says: $out"

start_xvfb

# Closed at the month prompt, as a window manager's close button does.
run_program
wait_screen 'Enter a month number \? *║' 30 || fail "no month prompt"
"$XCLOSE" "$WIN" || fail "x_close_window failed"
wait_exit 10 || fail "closing the window did not end the run"
[ "$RC" = 129 ] || fail "closing the window ended the run with status $RC, not as SIGHUP (129)"
kill -0 "$PID" 2>/dev/null && fail "the program process is still there"
[ -z "$(program_left)" ] || fail "a tivrolan-vga process is left: $(ps -o pid=,stat=,args= -p "$(program_left | paste -sd,)")"
xdotool search --name '^Tivrolan' >/dev/null 2>&1 && fail "the window is still there"

# Closed while the month window's day blinks (the wait then ends on a timer, not on input).
run_program
answer_query
"$XCLOSE" "$WIN" || fail "x_close_window failed"
wait_exit 10 || fail "closing the window in the ENTER/ESC loop did not end the run"
[ "$RC" = 129 ] || fail "closing the window in the ENTER/ESC loop: status $RC"

# Started as a desktop launcher starts it, with /dev/null as standard input: that is no input for
# the program, whose keyboard is the window's, so the run waits at the month prompt.
run_line "env DISPLAY=$DISPLAY '$PROGRAM' </dev/null 2>'$WORK/stderr'" "no window with /dev/null as standard input"
wait_screen 'Enter a month number \? *║' 30 || fail "no month prompt with /dev/null as standard input"
sleep 1
[ -e "$WORK/rc" ] && fail "with /dev/null as standard input the run ended by itself (status $(cat "$WORK/rc"))"
"$XCLOSE" "$WIN" || fail "x_close_window failed"
wait_exit 10 || fail "closing the window did not end the run started from /dev/null"

# Standard input from a pipe: one query, ESC, the credit box, exit code 0.
printf '1\n14\n1990\n\033' >"$WORK/answers"
run_line "cat '$WORK/answers' | env DISPLAY=$DISPLAY '$PROGRAM' >'$WORK/stdout' 2>'$WORK/stderr'" \
  "no window with standard input redirected"
wait_screen 'This program was created in part with' 30 || fail "no credit box with standard input redirected"
wait_exit 10 || fail "the redirected run did not end by itself"
[ "$RC" = 0 ] || fail "the redirected run ended with status $RC"
echo PASS
