#!/usr/bin/env bash
# Every way of starting the program in a terminal: without a controlling terminal (setsid) it
# shows the screen on the terminal its standard input and output are; with standard descriptors
# closed it runs as with them on /dev/null; a terminal that cannot move the cursor gets one line
# saying so and exit code 1, without a single control sequence; with no terminal at all it runs
# without a display. After each the settings are as before and no process is left.
source "$(dirname "$0")/terminal_lib.bash"

# No controlling terminal: the screen on standard input and output, a whole run to its end. The
# suspend key would stop setsid's job, not the program: it is an ordinary key here.
start_shell 100 30
run_line "setsid -w $PROGRAM"
wait_for 'Enter a month number \? *║' 15 || fail "setsid: no month prompt"
keys C-z
sleep 0.3
keys -l 3
wait_typed 'Enter a month number' 3
keys BSpace
drive_to_end 60 || fail "setsid: the run did not go to its end"
screen_text | grep -q '^rc=0$' || fail "setsid: the run ended with $(screen_text | grep '^rc=')"
screen_text | grep -q 'Copyright (C) Tivrolan window library' || fail "setsid: no credit box at the end"
check_clean "a run without a controlling terminal"

# No terminal at all (no controlling one, neither end a terminal): a run without a display.
start_shell 100 30
run_line "printf '1\\n14\\n1990\\n\\033' | setsid -w $PROGRAM > $WORK/nodisplay.out 2>&1"
wait_for '^rc=' 20 || fail "no terminal: the run did not end"
screen_text | grep -q '^rc=0$' || fail "no terminal: the run ended with $(screen_text | grep '^rc=')"
[ -s "$WORK/nodisplay.out" ] && fail "no terminal: it wrote '$(head -c 200 "$WORK/nodisplay.out")'"
check_clean "a run without any terminal"

# In the background of a process group that no shell can bring to the front (its shell is gone):
# the program cannot wait for the terminal, and says so instead of running unseen.
start_shell 100 30
# The program starts once the shell has taken the terminal back from the job that started it: on a
# busy machine it could otherwise still find its group in the foreground.
cat >"$WORK/orphan.sh" <<'EOF'
foreground_taken() { read -r fg own < <(ps -o tpgid=,pgid= -p $$) && [ "$fg" != "$own" ]; }
POLL=0.02 wait_until 10 foreground_taken
"$1" 2>"$2/orphan.err"
echo $? >"$2/orphan.rc"
EOF
export -f wait_until  # for orphan.sh
run_line "( ( bash $WORK/orphan.sh $PROGRAM $WORK ) & ); sleep 0.5"
POLL=0.1 wait_until 10 test -s "$WORK/orphan.rc"
[ "$(cat "$WORK/orphan.rc" 2>/dev/null)" = 1 ] || fail "orphaned: exit code '$(cat "$WORK/orphan.rc" 2>/dev/null)' instead of 1"
grep -q '^tivrolan: the terminal belongs to another job' "$WORK/orphan.err" ||
  fail "orphaned: says '$(cat "$WORK/orphan.err")'"
screen_text | grep -q '[▓▒╔]' && fail "orphaned: the program drew on the terminal"
check_clean "a program that cannot wait for the terminal"

# Standard input closed: the same as /dev/null, its end reached at the first prompt. (The
# terminal must not take descriptor 0, where its keys would be read as redirected input.)
start_shell 100 30
run_line "$PROGRAM <&-"
wait_for '^rc=' 15 || fail "stdin closed: the run did not end"
screen_text | grep -q 'Input past end of file in module ZURAZ2' || fail "stdin closed: not read as an empty input"
screen_text | grep -q '^rc=1$' || fail "stdin closed: the run ended with $(screen_text | grep '^rc=') (a failed run ends with 1)"
check_clean "a run with standard input closed"

# Standard output and error closed: an ordinary run on the terminal.
start_shell 100 30
run_line "$PROGRAM >&- 2>&-"
wait_for 'Enter a month number \? *║' 15 || fail "stdout closed: no month prompt"
drive_to_end 60 || fail "stdout closed: the run did not go to its end"
screen_text | grep -q '^rc=0$' || fail "stdout closed: the run ended with $(screen_text | grep '^rc=')"
check_clean "a run with standard output and error closed"

# A terminal that cannot move the cursor, by TERM: one line that says what is needed, exit code 1,
# and not one control sequence in all it wrote (script(1) records every byte).
for term in "TERM=dumb" "-u TERM"; do
  start_shell 100 30
  run_line "env $term script -q -e --log-out $WORK/dumb.log -c $PROGRAM"
  wait_for '^rc=' 15 || fail "$term: the program did not end"
  screen_text | grep -q '^rc=1$' || fail "$term: exit code $(screen_text | grep '^rc=') instead of 1"
  written=$(sed '1d;$d' "$WORK/dumb.log")
  [ "$(wc -l <<<"$written")" = 1 ] || fail "$term: more than one line: $written"
  [[ $written == "tivrolan: needs a terminal that can move the cursor"* ]] || fail "$term: says '$written'"
  grep -q $'\e' "$WORK/dumb.log" && fail "$term: control sequences written: $(cat -v "$WORK/dumb.log")"
  check_clean "$term"
done

# A terminal that does not answer the query for synchronized output (tmux does not): the question
# goes out before the screen is cleared, and once only, so nothing of it can stay in sight.
start_shell 100 30
run_line "script -q -e --log-out $WORK/run.log -c 'printf \"1\\n14\\n1990\\n\\033\" | $PROGRAM'"
wait_for '^rc=' 20 || fail "query: the run did not end"
screen_text | grep -q '^rc=0$' || fail "query: the run ended with $(screen_text | grep '^rc=')"
perl -0777 -ne '
  my @asked = /\e\[\?2026\$p/g;
  exit 1 unless @asked == 1 && /\e\[\?2026\$p.*?\e\[2J/s && $-[0] < index($_, "\xe2\x96\x93");
' "$WORK/run.log" || fail "query: not asked once before the screen is cleared: $(head -c 300 "$WORK/run.log" | cat -v)"
screen_text | grep -qE '2026|\$[py]' && fail "query: its question or answer is on screen"
check_clean "a run on a terminal that does not answer"
echo "PASS"
