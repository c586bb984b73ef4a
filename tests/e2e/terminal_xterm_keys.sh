#!/usr/bin/env bash
# In xterm (on a private Xvfb), whose Alt sends ESC before the key (metaSendsEscape), ESC typed
# and a digit right after it are ESC and the digit, not Alt with the digit: the program puts xterm's
# modifyOtherKeys at level 2, where Alt with a key is a sequence of its own, and gives xterm its own
# level back at the end. Ctrl+Z, a sequence at that level too, still suspends. ESC and a key that
# sends a sequence pressed 40 ms after it (Left, Ctrl+C) are both keys. A paste of 16 digits (set
# as xterm's selection with OSC 52, base64 for 1000000000000002, pasted with Shift+Insert,
# bracketed) is refused whole. Then, through a link that holds back what follows each ESC
# (slow_link.py), a split Left arrow is still one. The
# screen is read back through xterm's print-immediate, bound to F9.
PROGRAM=$(readlink -f "$1")
[ -x "$PROGRAM" ] || { echo "usage: $0 /path/to/tivrolan" >&2; exit 2; }
source "$(dirname "$0")/lib.bash"
HERE=$(dirname "$(readlink -f "$0")")
MONTH='Enter a month number'

# stop_ours: kills our xterm and our program, whatever state they are in.
stop_ours() {
  local pid
  for pid in $(own_pids "$(command -v xterm)") $(own_pids "$PROGRAM"); do kill -KILL "$pid" 2>/dev/null; done
}
at_exit stop_ours
# fail_picture: xterm's screen as last read, and what xterm said.
fail_picture() {
  echo "--- screen ---"
  cat "$WORK/screen" 2>/dev/null
  [ -s "$WORK/xterm.err" ] && { echo "--- xterm ---"; cat "$WORK/xterm.err"; }
}

# screen: xterm's screen as text, in $WORK/screen (printed by xterm on F9); whether it came.
screen() {
  rm -f "$WORK"/shot*
  xdotool key F9
  wait_until 2.5 printed
}
# printed: whether xterm's print is there; if so, copied to $WORK/screen once it has been written.
printed() { ls "$WORK"/shot* >/dev/null 2>&1 && sleep 0.1 && cat "$WORK"/shot* > "$WORK/screen"; }
# screen_shows REGEX: whether a new look at xterm's screen shows REGEX.
screen_shows() { screen && grep -qE -- "$1" "$WORK/screen"; }
# wait_screen REGEX SECONDS: until xterm's screen shows REGEX (0), or not in time (1).
wait_screen() { POLL=0.2 wait_until "$2" screen_shows "$1"; }
typed() { sed -n "s/.*$MONTH *? \([^║]*\)║.*/\1/p" "$WORK/screen" | sed 's/ *$//' | head -1; }

start_xvfb 1280x800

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
printf '\033]52;p;MTAwMDAwMDAwMDAwMDAwMg==\007'
stty -g > "$WORK/stty.before"; TERM=xterm "$PROGRAM"; echo \$? > "$WORK/rc"; stty -g > "$WORK/stty.after"
python3 "$WORK/query.py" "$WORK/after.reply"
TERM=xterm python3 "$HERE/slow_link.py" 150 "$PROGRAM"; echo \$? > "$WORK/rc.slow"
SH
# An interactive shell in xterm, so that the run is a job that Ctrl+Z can stop and fg continue.
PS1='$ ' xterm -geometry 100x30 -xrm 'XTerm*metaSendsEscape: true' -xrm 'XTerm*disallowedWindowOps: 20,21,SetXprop' -xrm "XTerm*printFileImmediate: $WORK/shot" \
  -xrm 'XTerm*printAttributes: 0' -xrm 'XTerm*VT100.translations: #override <Key>F9: print-immediate()' \
  -e bash --norc --noprofile -i 2>"$WORK/xterm.err" &
# xterm_focused: sets WIN to the xterm window and gives it the focus; whether that went.
xterm_focused() {
  WIN=$(xdotool search --onlyvisible --class xterm 2>/dev/null | head -1)
  [ -n "$WIN" ] && xdotool windowfocus "$WIN" 2>/dev/null
}
POLL=0.1 wait_until 20 xterm_focused
[ -n "$WIN" ] || fail "no xterm window"
wait_screen '^\$' 10 || fail "no shell in xterm"
xdotool type "bash $WORK/run.sh"
xdotool key Return

wait_screen "$MONTH \\?" 30 || fail "the month prompt did not appear in xterm"
xdotool key shift+Insert
sleep 0.5
screen
[ "$(typed)" = "" ] || fail "the pasted 16 digits left '$(typed)'"
grep -q 'Enter a day number' "$WORK/screen" && fail "the paste was taken as the month"
xdotool type 12
wait_screen "$MONTH \\? 12 " 5 || fail "12 was not typed"
xdotool key Escape
sleep 0.04
xdotool key Left
xdotool type 9
wait_screen "$MONTH \\? 9 " 5 || fail "ESC, then Left 40 ms later, then 9 gave '$(typed)', expected '9'"
xdotool key BackSpace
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
stopped() { [[ $(ps -o stat= -p "$1") == T* ]]; }
wait_until 5 stopped "$PID" || fail "Ctrl+Z did not stop the program"
wait_screen 'Stopped' 10 || fail "the shell did not see the job stop"
xdotool type fg
xdotool key Return
wait_screen "$MONTH \\? 1 " 10 || fail "no redraw after the job was continued"
xdotool key Escape
sleep 0.04
xdotool key ctrl+c
wait_screen 'Hit any key to return to system' 10 || fail "ESC, then Ctrl+C 40 ms later did not break the program"
sleep 0.3
xdotool key space
POLL=0.1 wait_until 10 test -s "$WORK/after.reply"
[ "$(cat "$WORK/rc" 2>/dev/null)" = 0 ] || fail "the program's status was '$(cat "$WORK/rc" 2>/dev/null)'"
cmp -s "$WORK/stty.before" "$WORK/stty.after" || fail "the terminal's settings differ after the run"
[ "$(od -An -c "$WORK/after.reply" | tr -d ' \n')" = '033[>4;0m' ] ||
  fail "xterm's modifyOtherKeys after the run: $(od -An -c "$WORK/after.reply")"

# Again through a link that holds back what follows each ESC by 150 ms: the ESC delay fits itself
# to it, and a Left arrow split that wide still moves the cursor.
wait_screen "$MONTH \\?" 30 || fail "the month prompt did not appear through the slow link"
xdotool type 12
wait_screen "$MONTH \\? 12 " 5 || fail "12 was not typed through the slow link"
xdotool key Left
sleep 0.5
xdotool type 9
wait_screen "$MONTH \\? 19 " 5 || fail "through the slow link 12, Left, 9 gave '$(typed)', expected '19'"
xdotool key Escape
wait_screen "$MONTH \\? +║" 5 || fail "ESC did not clear the field through the slow link"
xdotool key ctrl+c
wait_screen 'Hit any key to return to system' 10 || fail "Ctrl+C did not break the program through the slow link"
sleep 0.3
xdotool key space
POLL=0.1 wait_until 10 test -s "$WORK/rc.slow"
[ "$(cat "$WORK/rc.slow" 2>/dev/null)" = 0 ] || fail "through the slow link the status was '$(cat "$WORK/rc.slow" 2>/dev/null)'"
echo "PASS"
