#!/usr/bin/env bash
# How a run of the window ends besides ESC: closing the window (its close button's message, or a
# window manager's close) and SIGTERM (a session's log-out) end it at once with exit code 0 and no
# process left; without a display, with one nothing answers on, or with one that refuses the
# connection for want of authorisation, it says so in one line and exits 1; /dev/null as standard input
# (a desktop launcher) is no input; with standard output not a terminal a report shows in the
# window and waits for its key, and standard output gets it too; with standard input redirected
# from a pipe it reads the answers from there, as the terminal program does, and ends by itself
# through the credit box.
set -u
source "$(dirname "$0")/window_lib.bash"

# No display at all: one line on standard error, exit code 1, no window wanted.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$PROGRAM" 2>&1 </dev/null)
status=$?
[ "$status" = 1 ] || fail "without a display the exit code is $status"
[ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || fail "without a display it says more than one line: $out"
[[ $out == "tivrolan-vga: "*DISPLAY*WAYLAND_DISPLAY* ]] || fail "without a display it says: $out"

# A display nothing answers on (a stale ssh -X, a sudo without X authority), and a Wayland socket
# that is not there: the same, at once, instead of a window nobody sees.
unused=$(for n in $(seq 90 199); do [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { echo $n; break; }; done)
# A driver that draws nowhere, asked for by name, is no display either.
for env in "DISPLAY=:$unused" "WAYLAND_DISPLAY=$WORK/no-such-socket" "WAYLAND_DISPLAY=wayland-77 XDG_RUNTIME_DIR=$WORK" \
  "DISPLAY=:$unused SDL_VIDEODRIVER=offscreen"; do
  start=$SECONDS
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY $env timeout 10 "$PROGRAM" 2>&1 </dev/null)
  status=$?
  [ "$status" = 1 ] || fail "with $env the exit code is $status"
  [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || fail "with $env it says more than one line: $out"
  [[ $out == "tivrolan-vga: cannot open a window on the display (${env%% *}"* ]] || fail "with $env it says: $out"
  [ $((SECONDS - start)) -le 3 ] || fail "with $env it took $((SECONDS - start)) s to give up"
done

# A display that wants an authorisation cookie the program does not have (a sudo without
# XAUTHORITY): one line that says the display refused the connection, and the server's reason, not
# "nothing answers there" after the X library's own line.
printf '\x01\x00\x00\x01x\x00\x01\x30\x00\x12MIT-MAGIC-COOKIE-1\x00\x10%s' 0123456789abcdef >"$WORK/xauth"
: >"$WORK/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -auth "$WORK/xauth" 3>"$WORK/display" </dev/null >/dev/null 2>&1 &
XVFB_PID=$!
wait_until 10 test -s "$WORK/display" || fail "Xvfb did not start"
locked=":$(head -1 "$WORK/display")"
out=$(env -u WAYLAND_DISPLAY DISPLAY="$locked" XAUTHORITY="$WORK/no-cookies" timeout 10 "$PROGRAM" 2>&1 </dev/null)
status=$?
[ "$status" = 1 ] || fail "on a display that refuses the connection the exit code is $status"
[ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || fail "on a display that refuses the connection it says more than one line: $out"
[[ $out == "tivrolan-vga: cannot open a window on the display (DISPLAY=$locked): the display refused the connection (authorisation: "*[Aa]uthoriz*")" ]] ||
  fail "on a display that refuses the connection it says: $out"
stop_xvfb

start_xvfb

# SIGTERM, as a desktop session's log-out sends it: the run ends as from the close button, at
# once, with 0 and nothing said; at the prompt, and while the month window's day blinks.
start_program
wait_screen 'Enter a month number \? *║' 30 || fail "no month prompt"
kill -TERM "$PID"
wait_exit 2 || fail "SIGTERM at the month prompt did not end the run"
[ "$RC" = 0 ] || fail "SIGTERM at the month prompt ended the run with status $RC, not 0"
[ -s "$WORK/stderr" ] && fail "SIGTERM: the program wrote to stderr: $(head -c 300 "$WORK/stderr")"
[ -z "$(program_left)" ] || fail "a tivrolan-vga process is left after SIGTERM"
start_program
answer_query
kill -TERM "$PID"
wait_exit 2 || fail "SIGTERM in the ENTER/ESC loop did not end the run"
[ "$RC" = 0 ] || fail "SIGTERM in the ENTER/ESC loop: status $RC"

# Closed at the month prompt, as a window manager's close button does.
start_program
wait_screen 'Enter a month number \? *║' 30 || fail "no month prompt"
"$XCLOSE" "$WIN" || fail "x_close_window failed"
wait_exit 10 || fail "closing the window did not end the run"
[ "$RC" = 0 ] || fail "closing the window ended the run with status $RC, not 0"
kill -0 "$PID" 2>/dev/null && fail "the program process is still there"
[ -z "$(program_left)" ] || fail "a tivrolan-vga process is left: $(ps -o pid=,stat=,args= -p "$(program_left | paste -sd,)")"
xdotool search --name '^Tivrolan' >/dev/null 2>&1 && fail "the window is still there"

# Closed while the month window's day blinks (the wait then ends on a timer, not on input).
start_program
answer_query
"$XCLOSE" "$WIN" || fail "x_close_window failed"
wait_exit 10 || fail "closing the window in the ENTER/ESC loop did not end the run"
[ "$RC" = 0 ] || fail "closing the window in the ENTER/ESC loop: status $RC"

# Started as a desktop launcher starts it, with /dev/null as standard input: that is no input for
# the program, whose keyboard is the window's, so the run waits at the month prompt.
start_line "env DISPLAY=$DISPLAY '$PROGRAM' </dev/null 2>'$WORK/stderr'" "no window with /dev/null as standard input"
wait_screen 'Enter a month number \? *║' 30 || fail "no month prompt with /dev/null as standard input"
sleep 1
[ -e "$WORK/rc" ] && fail "with /dev/null as standard input the run ended by itself (status $(cat "$WORK/rc"))"
"$XCLOSE" "$WIN" || fail "x_close_window failed"
wait_exit 10 || fail "closing the window did not end the run started from /dev/null"

# Started from a launcher whose standard output is no terminal: Ctrl+C at the prompt shows the
# break report in the window and waits for its key there; standard output gets the report too.
start_line "env DISPLAY=$DISPLAY '$PROGRAM' </dev/null 2>'$WORK/stderr' | cat >'$WORK/stdout'" \
  "no window with standard output a pipe"
wait_screen 'Enter a month number \? *║' 30 || fail "no month prompt with standard output a pipe"
type_text 12
key ctrl+c
wait_screen 'Enter a month number \? 12\*Brea' 10 || fail "no break report in the window"
wait_screen '^Hit any key to return to system' 10 || fail "no 'Hit any key' in the window"
sleep 1
[ -e "$WORK/rc" ] && fail "the report did not wait for its key (status $(cat "$WORK/rc"))"
key space
wait_exit 10 || fail "the key did not end the run after the report"
[ "$RC" = 0 ] || fail "exit code $RC after the break report"
grep -q '\*Break\*' "$WORK/stdout" && grep -q 'Hit any key to return to system' "$WORK/stdout" ||
  fail "standard output did not get the report: $(cat -A "$WORK/stdout")"

# Closed by a window manager, as its close button or wmctrl -c does.
openbox >/dev/null 2>&1 &
WM_PID=$!
sleep 1
start_program
wait_screen 'Enter a month number \? *║' 30 || fail "no month prompt under openbox"
wmctrl -c Tivrolan || fail "wmctrl -c failed"
wait_exit 10 || fail "wmctrl -c did not end the run"
[ "$RC" = 0 ] || fail "wmctrl -c ended the run with status $RC"
kill "$WM_PID"
wait "$WM_PID" 2>/dev/null

# Standard input from a pipe: one query, ESC, the credit box, exit code 0.
printf '1\n14\n1990\n\033' >"$WORK/answers"
start_line "cat '$WORK/answers' | env DISPLAY=$DISPLAY '$PROGRAM' >'$WORK/stdout' 2>'$WORK/stderr'" \
  "no window with standard input redirected"
wait_screen 'This program was created in part with' 30 || fail "no credit box with standard input redirected"
wait_exit 10 || fail "the redirected run did not end by itself"
[ "$RC" = 0 ] || fail "the redirected run ended with status $RC"
echo PASS
