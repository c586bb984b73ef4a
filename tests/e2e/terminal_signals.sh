#!/usr/bin/env bash
# Every way a run can be cut short gives the terminal back: SIGTERM, SIGHUP, SIGINT, SIGQUIT and a
# fault end the program as those signals do, with the settings as before and the last picture above the
# prompt; the suspend key and SIGTSTP stop it with the settings restored, and after `fg` the screen is
# drawn again.
source "$(dirname "$0")/terminal_lib.bash"
# program_gone: whether no program runs under the pane's shell.
program_gone() { [ -z "$(program_pid)" ]; }

# A fault ends the run too; its status is left open (a sanitizer build reports it its own way).
for case in TERM:143 HUP:129 INT:130 QUIT:131 SEGV:any; do
  sig=${case%%:*} status=${case##*:}
  [ "$status" = any ] && status='[0-9]+'
  start_shell 100 30
  run_program wrapped
  [ -n "$PID" ] || fail "no program process found"
  kill -"$sig" "$PID"
  wait_for "^rc=$status\$" 10 || fail "SIG$sig: the program did not end with status $status"
  check_settings_restored "SIG$sig"
  rc_row=$(screen_text | grep -n '^rc=' | cut -d: -f1)
  [ "$rc_row" -ge 26 ] || fail "SIG$sig: the shell continues inside the picture (line $rc_row)"
  if [ "$sig" != SEGV ]; then  # (a sanitizer's fault report may scroll the picture away)
    row_text 0 | grep -q '^▓▓▓' || fail "SIG$sig: the last picture is gone"
  fi
done

# Suspend and resume, by the suspend key as a user does it and by the signal.
for how in key signal; do
  start_shell 100 30
  run_program
  if [ $how = key ]; then keys C-z; else kill -TSTP "$PID"; fi
  wait_for '^rc=148$' 10 || fail "$how: the program was not stopped"
  type_line "stty -g > $WORK/stty.stopped; clear"
  sleep 0.5
  cmp -s "$WORK/stty.before" "$WORK/stty.stopped" || fail "$how: settings not restored while stopped"
  screen_text | grep -q '▓' && fail "$how: the screen was not cleared for the resume check"
  type_line "fg"
  wait_for '▓▓▓▓▓▓▓▓▓▓' 5 || fail "$how: no redraw after fg"
  [ "$(row_text 0)" = "$(printf '%0.s▓' $(seq 80))" ] || fail "$how: row 1 not redrawn after fg: $(row_text 0)"
  # End it; the settings must again be as before.
  [ -n "$(program_pid)" ] && kill -TERM "$(program_pid)"
  wait_until 5 program_gone
  type_line "stty -g > $WORK/stty.after; echo rc=done"
  check_settings_restored "a resumed run ($how)"
done

# Where no shell could continue it (an orphaned process group: here the program is all that runs
# under script(1)), the suspend key cannot stop it; the run goes on in raw mode, keys arriving as
# they are typed.
start_shell 100 30
type_line "script -q -c $PROGRAM /dev/null; echo rc=\$?"
wait_for 'Enter a month number \? *║' 30 || fail "no month prompt under script(1)"
keys C-z
sleep 0.5
keys -l 12
wait_typed 'Enter a month number' 12
PID=$(program_pid)
[ -n "$PID" ] && kill -TERM "$PID"
wait_for '^rc=' 10 || fail "the run under script(1) did not end"
echo "PASS"
