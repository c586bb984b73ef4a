#!/usr/bin/env bash
# Job control: a program in the background never takes the terminal from the foreground job. It
# stops until `fg` brings it on (and then draws), SIGTERM ends it while it waits, a piped run with
# its output in a file runs in the background without a display, and a burst of suspends and
# continues is brought back by one `fg` with a full redraw.
source "$(dirname "$0")/terminal_lib.bash"

bands_drawn() { [ "$(row_text 0)" = "$(printf '%0.s▓' $(seq 80))" ]; }
# find_pid LABEL: the program's pid in PID once it runs under the pane's shell (maybe under
# timeout); fails unless it does within 5 s.
find_pid() { wait_until 5 program_running || fail "$1: the program did not start"; }
# program_running: sets PID to a process of the program; whether there is one.
program_running() { PID=$(program_left | head -1); [ -n "$PID" ]; }

# Both ends redirected, in the background (timeout puts it there): no display, it runs by itself.
start_shell 100 30
run_line "printf '1\\n14\\n1990\\n\\033' | timeout 20 $PROGRAM > $WORK/out.txt"
wait_for '^rc=' 20 || fail "the redirected background run did not end by itself"
screen_text | grep -q '^rc=0$' || fail "the redirected background run ended with $(screen_text | grep '^rc=')"
screen_text | grep -q '[▓▒╔]' && fail "the redirected background run drew on the terminal"
check_clean "the redirected background run"

# Output on the terminal, in the background: it waits, stopped, and never draws; timeout's
# SIGTERM ends it.
start_shell 100 30
run_line "printf '1\\n14\\n1990\\n\\033' | timeout 3 $PROGRAM"
find_pid "timeout"
wait_state "$PID" '^T' 5 || fail "under timeout: not stopped to wait for the terminal ($(proc_state "$PID"))"
wait_for '^rc=124$' 10 || fail "under timeout: SIGTERM did not end the waiting program"
screen_text | grep -q '[▓▒╔]' && fail "under timeout: the background program drew on the terminal"
check_clean "a run under timeout"

# SIGTERM, SIGHUP and SIGINT while it waits in the background after `&`, or stopped by the
# suspend key: each is taken as soon as the program is continued (`kill %1` sends SIGCONT after
# it; here both are sent by hand), and ends it as that signal does.
for case in TERM:143:background HUP:129:background INT:130:suspended; do
  IFS=: read -r sig status how <<<"$case"
  start_shell 100 30
  if [ "$how" = background ]; then
    type_line "clear; stty -g > $WORK/stty.before; $PROGRAM &"
  else
    type_line "clear; stty -g > $WORK/stty.before; $PROGRAM"
    wait_for 'Enter a month number \? *║' 10 || fail "SIG$sig: no month prompt"
    keys C-z
  fi
  find_pid "SIG$sig"
  wait_state "$PID" '^T' 5 || fail "SIG$sig: not stopped ($(proc_state "$PID"))"
  kill -"$sig" "$PID"
  kill -CONT "$PID"
  type_line "wait %1; echo rc=\$?; stty -g > $WORK/stty.after"
  wait_for "^rc=$status\$" 10 || fail "SIG$sig: the $how program did not end with $status"
  [ "$how" = background ] && screen_text | grep -q '[▓▒╔]' && fail "SIG$sig: the background program drew"
  check_clean "SIG$sig to a $how program"
done

# `&`, then fg: it draws; Ctrl+Z and bg: it stops again for the terminal without drawing; fg
# brings the whole screen back, and the run goes on to its end.
start_shell 100 30
type_line "stty -g > $WORK/stty.before; $PROGRAM &"
find_pid "fg"
wait_state "$PID" '^T' 5 || fail "fg: not stopped in the background"
type_line "fg; echo rc=\$?; stty -g > $WORK/stty.after"
wait_for 'Enter a month number \? *║' 10 || fail "fg: the screen did not appear"
keys C-z
wait_for 'Stopped' 5 || fail "fg: Ctrl+Z did not stop it"
type_line "clear; bg"
wait_state "$PID" '^T' 5 || fail "bg: it runs on in the background ($(proc_state "$PID"))"
type_line "stty -g > $WORK/stty.bg"
sleep 0.5
screen_text | grep -q '[▓▒╔]' && fail "bg: the background program drew on the terminal"
cmp -s "$WORK/stty.bg" "$WORK/stty.before" || fail "bg: the terminal was taken from the shell"
type_line "fg; echo rc=\$?; stty -g > $WORK/stty.after"
wait_for 'Enter a month number \? *║' 10 || fail "fg after bg: the screen did not come back"
bands_drawn || fail "fg after bg: row 1 not redrawn: $(row_text 0)"
drive_to_end 60 || fail "fg after bg: the run did not go on to its end"
screen_text | grep -q '^rc=0$' || fail "fg after bg: the run ended with $(screen_text | grep '^rc=')"
check_clean "a run brought to the foreground"

# A burst of 50 suspends and continues, three times: wherever it leaves the program, one fg
# brings it back, running, with the whole screen drawn.
start_shell 100 30
run_line "$PROGRAM"
wait_for 'Enter a month number \? *║' 10 || fail "storm: no month prompt"
PID=$(program_pid)
for round in 1 2 3; do
  for _ in $(seq 50); do kill -TSTP "$PID"; kill -CONT "$PID"; done
  sleep 0.5
  if [[ $(proc_state "$PID") == T* ]]; then
    # (A job brought back by fg has lost the rest of its command line: the status is echoed here.)
    type_line "clear; fg; echo rc=\$?; stty -g > $WORK/stty.after"
    wait_for 'Enter a month number \?' 5 || fail "storm $round: fg did not bring it back"
  fi
  sleep 0.5
  [[ $(proc_state "$PID") == *+* && $(proc_state "$PID") != T* ]] ||
    fail "storm $round: not running in the foreground after one fg ($(proc_state "$PID"))"
  bands_drawn || fail "storm $round: row 1 not redrawn: $(row_text 0)"
  # Keys are taken one by one again: raw mode is back.
  keys -l "$round"
  wait_typed 'Enter a month number' "$round"
  keys BSpace
  wait_typed 'Enter a month number' ""
done
kill -TERM "$PID"
wait_for '^rc=143$' 10 || fail "storm: SIGTERM did not end it"
check_clean "a suspend storm"
echo "PASS"
