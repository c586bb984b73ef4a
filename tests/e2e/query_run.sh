#!/usr/bin/env bash
# A whole run of the built program in a terminal: answers typed at the three prompts, the month
# shown with its day blinking, ENTER for a second query with a refused month, ESC out through the
# credit box, exit code 0 and the terminal settings as they were. Then a run driven by a pipe,
# which must end by itself.
set -u
PROGRAM=$(readlink -f "${1:-}")
[ -x "$PROGRAM" ] || { echo "usage: $0 /path/to/tivrolan" >&2; exit 2; }
WORK=$(mktemp -d)
TM=(tmux -L "tivrolan-query-$$" -f /dev/null)

cleanup() {
  "${TM[@]}" kill-session -t query 2>/dev/null
  "${TM[@]}" kill-server 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

screen_text() { "${TM[@]}" capture-pane -t query -p; }
fail() {
  echo "FAIL: $*" >&2
  echo "--- pane ---" >&2
  screen_text >&2 2>/dev/null
  exit 1
}
keys() { "${TM[@]}" send-keys -t query "$@"; }
answer() { keys -l "$1" && keys Enter; }
# wait_for REGEX SECONDS: until a line of the pane matches.
wait_for() {
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -le $deadline ]; do
    screen_text | grep -qE -- "$1" && return 0
    sleep 0.05
  done
  return 1
}

"${TM[@]}" kill-server 2>/dev/null
"${TM[@]}" new-session -d -s query -x 100 -y 30 \
  "env -u COLORTERM TERM=xterm-256color PS1='$ ' bash --norc --noprofile -i" || fail "tmux did not start"
wait_for '^\$' 20 || fail "no shell prompt"

keys -l "stty -g > $WORK/before; $PROGRAM; echo rc=\$?; stty -g > $WORK/after"
keys Enter
wait_for 'Enter a month number \? *║' 30 || fail "no month prompt"
answer 1
wait_for 'Enter a day number   \? *║' 30 || fail "no day prompt"
answer 14
wait_for 'Enter Year \(4 digit\) \? *║' 30 || fail "no year prompt"
answer 1990
wait_for 'Press ENTER> to replay or ESC to exit' 30 || fail "no month window"
screen_text | grep -q '\[ January 1990 \]' || fail "not January 1990"
screen_text | grep -q 'Sun  Mon  Tue  Wed  Thu  Fri  Sat' || fail "no weekday header"

# The 14th is on the third week row (the 19th row), under Sun: shown and hidden in turn.
shown=0 hidden=0
for _ in $(seq 200); do
  row=$(screen_text | sed -n 19p)
  if [[ $row == *"║  14   15   16"* ]]; then shown=1; elif [[ $row == *"║       15   16"* ]]; then hidden=1; fi
  [ $shown = 1 ] && [ $hidden = 1 ] && break
  sleep 0.05
done
[ $shown = 1 ] && [ $hidden = 1 ] || fail "the 14th does not blink (shown=$shown hidden=$hidden)"

keys Enter
wait_for 'Enter a month number \? *║' 30 || fail "ENTER did not ask again"
screen_text | grep -q 'January 1990' && fail "the month window stayed after ENTER"
answer 13
wait_for 'Month 1 to 12' 30 || fail "month 13 was not refused"
wait_for 'Enter a month number \? *║' 20 || fail "the month is not asked again in place"
answer 12
answer 25
answer 2026
wait_for '\[ December 2026 \]' 30 || fail "no December 2026"
keys Escape
wait_for 'This program was created in part with' 30 || fail "no credit box after ESC"
wait_for '^rc=0' 15 || fail "the program did not end with exit code 0"
for _ in $(seq 50); do [ -s "$WORK/after" ] && break; sleep 0.1; done
cmp -s "$WORK/before" "$WORK/after" || fail "terminal settings changed: $(cat "$WORK/before") / $(cat "$WORK/after")"
# The final screen stays: the credit box above the shell prompt.
screen_text | grep -q 'Copyright (C) Tivrolan window library' || fail "the credit box did not stay on screen"

# Standard input from a pipe: one query and ESC, then the end by itself.
keys -l "clear; stty -g > $WORK/before2; printf '1\\n14\\n1990\\n\\033' | timeout --foreground 30 $PROGRAM; echo pipe rc=\$?; stty -g > $WORK/after2"
keys Enter
wait_for '^pipe rc=' 40 || fail "the piped run did not end"
screen_text | grep -q '^pipe rc=0' || fail "the piped run ended with $(screen_text | grep '^pipe rc=')"
for _ in $(seq 50); do [ -s "$WORK/after2" ] && break; sleep 0.1; done
cmp -s "$WORK/before2" "$WORK/after2" || fail "terminal settings changed by the piped run"

# And with neither end a terminal.
printf '1\n14\n1990\n\033' | timeout 30 "$PROGRAM" > "$WORK/out" 2>&1
rc=$?
[ $rc = 0 ] || fail "the run with both ends redirected ended with $rc"
echo "PASS"
