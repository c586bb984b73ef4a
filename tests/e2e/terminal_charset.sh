#!/usr/bin/env bash
# Glyphs for the terminal the program finds. A UTF-8 terminal gets the code page's glyphs even when
# the locale says otherwise (LC_ALL=C): the terminal is asked. An xterm that does not decode UTF-8
# (started with LC_ALL=C) gets frames, shades and blocks through the DEC line-drawing set and ASCII
# for the rest: no byte of the drawing is above 7Fh, so nothing shows as "â" and control bytes.
# SHOTS=folder keeps a picture of each xterm (xwd) there.
source "$(dirname "$0")/terminal_lib.bash"

# tmux decodes UTF-8; the program's locale does not say so.
start_shell 100 30 LC_ALL=C LANG=C
run_program
wait_for 'Enter a month number' 10 || fail "no month prompt with LC_ALL=C in tmux"
screen_text | grep -q '╔═══' || fail "the frames are not drawn in full glyphs with LC_ALL=C in tmux"
drive_to_end 60 || fail "the LC_ALL=C run did not end"
check_settings_restored "LC_ALL=C in tmux"

# xterm on a private X server, its output recorded by script(1) in between.
start_xvfb

# xterm_run NAME LOCALE XTERM-OPTIONS...: the program in an xterm of that locale, answered and left
# with ESC by typed keys; its output in $WORK/NAME.log, its status in $WORK/NAME.rc. The program's
# own locale is C, or PROGRAM_LOCALE.
xterm_run() {
  local name=$1 locale=$2
  shift 2
  env LC_ALL="$locale" xterm -geometry 100x30 -title "tivrolan-$name-$$" "$@" \
    -e sh -c "LC_ALL=${PROGRAM_LOCALE:-C} script -q -f -e -c '$PROGRAM' '$WORK/$name.log'; echo \$? >'$WORK/$name.rc'" &
  local xterm=$!
  WIN=
  POLL=0.1 wait_until 10 window_named "tivrolan-$name-$$" || fail "$name: no xterm window"
  local win=$WIN
  # Typed as a person types: into the window that has the focus (xterm ignores sent events).
  xdotool windowfocus --sync "$win" 2>/dev/null
  POLL=0.1 wait_until 10 grep -q 'Enter a month number' "$WORK/$name.log" 2>/dev/null || fail "$name: no month prompt"
  sleep 0.5
  local answer
  for answer in 3 14 1990; do
    xdotool type --delay 30 "$answer"
    xdotool key Return
    sleep 0.5
  done
  POLL=0.1 wait_until 10 grep -q 'Press ENTER> to replay' "$WORK/$name.log" || fail "$name: the month window did not come"
  sleep 1
  # A picture to look at, where one is asked for.
  [ -n "${SHOTS:-}" ] && xwd -silent -id "$win" -out "$SHOTS/$name.xwd" 2>/dev/null
  xdotool key Escape
  POLL=0.1 wait_until 15 test -s "$WORK/$name.rc"
  [ "$(cat "$WORK/$name.rc" 2>/dev/null)" = 0 ] || fail "$name: the run did not end with 0"
  wait "$xterm" 2>/dev/null
}
# What the program wrote after the glyph question (the one UTF-8 character of a non-UTF-8 run).
drawing() { perl -0777 -ne 's/^.*?\e\[6n//s; print' "$WORK/$1.log"; }

xterm_run eightbit C
drawing eightbit | perl -0777 -ne 'exit(/[\x80-\xff]/ ? 1 : 0)' ||
  fail "bytes above 7Fh sent to an xterm that does not decode UTF-8"
drawing eightbit | grep -q $'\e(0lq' || fail "no frame drawn through the line-drawing set"
drawing eightbit | grep -q 'Enter a month number ?' || fail "the prompt is not readable"
grep -q $'\e(B' <<<"$(tail -c 200 "$WORK/eightbit.log")" || fail "the normal character set was not put back"

# An xterm that does not decode UTF-8 under a program whose locale says UTF-8 (as after ssh from
# a Latin-1 terminal): the terminal's answer wins. The first frame may go out in UTF-8 before the
# answer; everything after the switch to the line-drawing set is 7-bit, the month window too.
PROGRAM_LOCALE=C.UTF-8 xterm_run latin1 C
perl -0777 -ne 'my $ld = index($_, "\e(0"); exit 2 if $ld < 0; exit(substr($_, $ld) =~ /[\x80-\xff]/ ? 1 : 0)' \
  "$WORK/latin1.log" || fail "UTF-8 bytes sent after the answer of an xterm that does not decode UTF-8"
perl -0777 -ne 'exit(/\e\(0.*Press ENTER/s ? 0 : 1)' "$WORK/latin1.log" ||
  fail "the month window not drawn through the line-drawing set under a UTF-8 locale"

xterm_run utf8 C.UTF-8 -u8
drawing utf8 | grep -q '╔═══' || fail "an xterm that decodes UTF-8 did not get the glyphs under LC_ALL=C"
grep -q $'\e(0' "$WORK/utf8.log" && fail "the line-drawing set used in a UTF-8 xterm"
echo "PASS"
