#!/usr/bin/env bash
# The window's keyboard is a PC keyboard: Shift alone raises a keyboard interrupt and ends the
# credit box's three-second pause at once (the control run waits it out), the line editor's keys
# arrive as the PC's key words, text beyond ASCII that code page 437 has arrives as its characters,
# keys and characters the PC has no counterpart for ring the desktop's bell (and type nothing), and
# Ctrl+Pause is Ctrl+Break: the run ends with its break report.
set -u
source "$(dirname "$0")/window_lib.bash"

start_xvfb

# seconds_to_exit: from the credit box's first picture to the end of the run, in tenths.
credit_box_tenths() {
  wait_screen 'This program was created in part with' 20 || fail "no credit box after ESC"
  # From the picture that first showed it, not from when that picture was read.
  local start=$SHOT_TIME
  "$@"
  wait_exit 10 || fail "the run did not end after the credit box"
  [ "$RC" = 0 ] || fail "exit code $RC after the credit box"
  TENTHS=$((($(date +%s%N) - start) / 100000000))
}

# Control: the pause runs its three seconds.
start_program
answer_query
key Escape
credit_box_tenths true
[ "$TENTHS" -ge 25 ] || fail "the credit box's pause took only $TENTHS tenths without a key"

# Shift alone, half a second in: the pause ends then.
start_program
answer_query
key Escape
credit_box_tenths eval 'sleep 0.5; key shift'
[ "$TENTHS" -le 15 ] || fail "a lone Shift did not end the pause ($TENTHS tenths)"

# Editing keys reach the line editor as the PC's keys: 1992, Left, Backspace, Left, Del leave 12;
# Home, Ins and 0 insert in front, End: 012, month 12.
start_program
wait_screen 'Enter a month number \? *║' 30 || fail "no month prompt"
type_text 1992
key Left BackSpace Left Delete Home Insert
type_text 0
key End
wait_screen 'Enter a month number \? 012 *║' 10 ||
  fail "editing keys: the line reads '$(text_of "$SHOT_FILE" | grep -o 'month number ? [^║]*')'"
key Return
wait_screen 'Enter a day number   \? *║' 10 || fail "no day prompt"

# Text beyond ASCII, typed as an input method or a compose key types it (one keysym each): the
# PC's characters.
type_text '▒═½'
wait_screen 'Enter a day number   \? ▒═½ *║' 10 ||
  fail "CP437 text: the line reads '$(text_of "$SHOT_FILE" | grep -o 'day number   ? [^║]*')'"
key Escape
wait_screen 'Enter a day number   \? *║' 10 || fail "ESC did not clear the line"

# The bell, as the desktop hears it: once for a key no PC has, once for a character code page 437
# lacks, never for an ordinary key.
"$(dirname "$XCLOSE")/x_bell_watch" >"$WORK/bells" &
WATCH=$!
POLL=0.1 wait_until 5 grep -q ready "$WORK/bells"
type_text 1
key XF86AudioPlay
sleep 0.5
[ "$(grep -c bell "$WORK/bells")" = 1 ] || fail "the play key rang $(grep -c bell "$WORK/bells") bells"
type_text '€'
sleep 0.5
[ "$(grep -c bell "$WORK/bells")" = 2 ] || fail "after € $(grep -c bell "$WORK/bells") bells"
kill "$WATCH"
wait_screen 'Enter a day number   \? 1 *║' 10 ||
  fail "the play key or € typed something: '$(text_of "$SHOT_FILE" | grep -o 'day number   ? [^║]*')'"
key BackSpace
wait_screen 'Enter a day number   \? *║' 10 || fail "Backspace did not empty the line"

# Ctrl+Pause at the prompt: Ctrl+Break, the break report, any key, exit code 0.
key ctrl+Pause
wait_screen '\*Break\*' 10 || fail "Ctrl+Pause gave no break report"
wait_screen '^Hit any key to return to system' 10 || fail "no 'Hit any key' after the break report"
key space
wait_exit 10 || fail "the run did not end after the break report"
[ "$RC" = 0 ] || fail "exit code $RC after Ctrl+Break"
echo PASS
