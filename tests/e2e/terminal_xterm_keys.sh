#!/usr/bin/env bash
# In xterm (on a private Xvfb), whose Alt sends ESC before the key (metaSendsEscape), ESC typed
# and a digit right after it are ESC and the digit, not Alt with the digit: the program puts xterm's
# modifyOtherKeys at level 2, where Alt with a key is a sequence of its own, and gives xterm its own
# level back at the end. Ctrl+Z, a sequence at that level too, still suspends. The screen is read back through xterm's print-immediate, bound to F9.
export LC_ALL=C.UTF-8
PROGRAM=$(readlink -f "$1")
[ -x "$PROGRAM" ] || { echo "usage: $0 /path/to/tivrolan" >&2; exit 2; }
WORK=$(mktemp -d)
source "$(dirname "$0")/own_processes.bash"
XVFB_PID=
MONTH='Enter a month number'

cleanup() {
  for pid in $(own_pids "$(command -v xterm)") $(own_pids "$PROGRAM"); do kill -KILL "$pid" 2>/dev/null; done
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- screen ---" >&2
  cat "$WORK/screen" >&2 2>/dev/null
  [ -s "$WORK/xterm.err" ] && { echo "--- xterm ---" >&2; cat "$WORK/xterm.err" >&2; }
  exit 1
}

# screen: xterm's screen as text, in $WORK/screen.
screen() {
  rm -f "$WORK"/shot*
  xdotool key F9
  local i
  for i in $(seq 50); do
    ls "$WORK"/shot* >/dev/null 2>&1 && sleep 0.1 && cat "$WORK"/shot* > "$WORK/screen" && return 0
    sleep 0.05
  done
  return 1
}
# wait_screen REGEX SECONDS
wait_screen() {
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -le $deadline ]; do
    screen && grep -qE -- "$1" "$WORK/screen" && return 0
    sleep 0.2
  done
  return 1
}
typed() { sed -n "s/.*$MONTH *? \([^║]*\)║.*/\1/p" "$WORK/screen" | sed 's/ *$//' | head -1; }

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
XVFB_PID=$!
for i in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.05; done
[ -s "$WORK/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(cat "$WORK/display")

# After the run the shell asks xterm for its modifyOtherKeys level, as the program did.
cat > "$WORK/query.py" <<'PY'
import os, select, sys, termios, time, tty
saved = termios.tcgetattr(0)
tty.setraw(0)
os.write(1, b"\x1b[?4m")
reply, end = b"", time.time() + 2
while not reply.endswith(b"m") and time.time() < end:
    if select.select([0], [], [], 0.1)[0]:
        reply += os.read(0, 64)
termios.tcsetattr(0, termios.TCSADRAIN, saved)
open(sys.argv[1], "wb").write(reply)
PY
cat > "$WORK/run.sh" <<SH
stty -g > "$WORK/stty.before"; TERM=xterm "$PROGRAM"; echo \$? > "$WORK/rc"; stty -g > "$WORK/stty.after"
python3 "$WORK/query.py" "$WORK/after.reply"
SH
# An interactive shell in xterm, so that the run is a job that Ctrl+Z can stop and fg continue.
PS1='$ ' xterm -geometry 100x30 -xrm 'XTerm*metaSendsEscape: true' -xrm "XTerm*printFileImmediate: $WORK/shot" \
  -xrm 'XTerm*printAttributes: 0' -xrm 'XTerm*VT100.translations: #override <Key>F9: print-immediate()' \
  -e bash --norc --noprofile -i 2>"$WORK/xterm.err" &
for i in $(seq 200); do
  WIN=$(xdotool search --onlyvisible --class xterm 2>/dev/null | head -1)
  [ -n "$WIN" ] && xdotool windowfocus "$WIN" 2>/dev/null && break
  sleep 0.1
done
[ -n "$WIN" ] || fail "no xterm window"
wait_screen '^\$' 10 || fail "no shell in xterm"
xdotool type "bash $WORK/run.sh"
xdotool key Return

wait_screen "$MONTH \\?" 30 || fail "the month prompt did not appear in xterm"
xdotool type 12
wait_screen "$MONTH \\? 12 " 5 || fail "12 was not typed"
xdotool key --delay 0 Escape 1
sleep 0.3
screen
[ "$(typed)" = 1 ] || fail "ESC and 1 typed at once gave '$(typed)', expected '1'"
# Alt with a digit is no key at a prompt.
xdotool key alt+2
sleep 0.3
screen
[ "$(typed)" = 1 ] || fail "Alt+2 typed '$(typed)'"
# Ctrl+Z comes as a sequence at that level, and still suspends the job.
PID=$(own_pids "$PROGRAM" | head -1)
[ -n "$PID" ] || fail "the program's process is not found"
xdotool key ctrl+z
for i in $(seq 100); do [[ $(ps -o stat= -p "$PID") == T* ]] && break; sleep 0.05; done
[[ $(ps -o stat= -p "$PID") == T* ]] || fail "Ctrl+Z did not stop the program"
wait_screen 'Stopped' 10 || fail "the shell did not see the job stop"
xdotool type fg
xdotool key Return
wait_screen "$MONTH \\? 1 " 10 || fail "no redraw after the job was continued"
xdotool key ctrl+c
wait_screen 'Hit any key to return to system' 10 || fail "Ctrl+C did not break the program"
sleep 0.3
xdotool key space
for i in $(seq 100); do [ -s "$WORK/after.reply" ] && break; sleep 0.1; done
[ "$(cat "$WORK/rc" 2>/dev/null)" = 0 ] || fail "the program's status was '$(cat "$WORK/rc" 2>/dev/null)'"
cmp -s "$WORK/stty.before" "$WORK/stty.after" || fail "the terminal's settings differ after the run"
[ "$(od -An -c "$WORK/after.reply" | tr -d ' \n')" = '033[>4;0m' ] ||
  fail "xterm's modifyOtherKeys after the run: $(od -An -c "$WORK/after.reply")"
echo "PASS"
