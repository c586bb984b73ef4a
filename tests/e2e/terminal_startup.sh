#!/usr/bin/env bash
# The start-up screen in a 100 x 30 terminal: the three bands with their glyphs and colours at the
# top left (16 colours, and the exact VGA colours where the terminal declares true colour), then a
# normal end: the terminal's settings as before the run and the last screen above the prompt.
source "$(dirname "$0")/terminal_lib.bash"

# The rows looked at, with their colours, taken one right after the other: the bands stand alone
# for only a second. (Captured row by row, each row spells its colours out in full; all in one
# tmux command, so that a busy machine cannot put time between them.)
ROWS="0 4 5 19 20 24 25"
snapshot() {
  local r i=0 line captures=()
  for r in $ROWS; do captures+=(capture-pane -t main -p -e -S "$r" -E "$r" \;); done
  "${TMUX_CMD[@]}" "${captures[@]}" > "$WORK/rows"
  for r in $ROWS; do
    i=$((i + 1))
    sed -n "${i}p" "$WORK/rows" > "$WORK/row$r"
  done
}

# check_row ROW GLYPH SGR...: the snapshot's row holds 80 GLYPHs, drawn with exactly these colour
# sequences.
check_row() {
  local row=$1 glyph=$2
  shift 2
  local want line text sgr
  want=$(printf "%0.s$glyph" $(seq 80))
  line=$(cat "$WORK/row$row")
  text=$(sed 's/\x1b\[[0-9;]*m//g' <<<"$line")
  [ "$text" = "$want" ] || fail "row $((row + 1)) reads '$text'"
  sgr=$(grep -o $'\e\\[[0-9;]*m' <<<"$line" | tr -d '\033' | tr '\n' ' ')
  [ "$sgr" = "$* " ] || fail "row $((row + 1)) colours are '$sgr', expected '$* '"
}

start_shell 100 30
run_program
snapshot
check_row 0 '▓' '[34m' '[40m'   # rows 1-5: dark shade, blue on black
check_row 4 '▓' '[34m' '[40m'
check_row 5 '▒' '[31m' '[40m'   # rows 6-20: medium shade, red on black
check_row 19 '▒' '[31m' '[40m'
check_row 20 '▓' '[35m' '[40m'  # rows 21-25: dark shade, magenta on black
check_row 24 '▓' '[35m' '[40m'
[ -z "$(cat "$WORK/row25")" ] || fail "something drawn below row 25"

drive_to_end 90 || fail "the program did not come to its end"
grep -q '^rc=0$' <<<"$(screen_text)" || fail "exit code is not 0"
check_settings_restored "a normal end"
rc_row=$(screen_text | grep -n '^rc=' | cut -d: -f1)
[ "$rc_row" -ge 26 ] || fail "the shell continues inside the picture (line $rc_row)"
screen_text | head -25 | grep -q '[^ ]' || fail "the final screen did not stay visible"

# True colour: the same bands in the VGA's own colours.
start_shell 100 30 COLORTERM=truecolor
run_program
snapshot
check_row 0 '▓' '[38;2;0;0;170m' '[48;2;0;0;0m'
check_row 5 '▒' '[38;2;170;0;0m' '[48;2;0;0;0m'
check_row 20 '▓' '[38;2;170;0;170m' '[48;2;0;0;0m'
echo "PASS"
