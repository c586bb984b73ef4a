#!/usr/bin/env bash
# Wrong answers in a real terminal: each is refused inside the prompt window (the reason on its
# bottom frame, the question asked again in place) and not a cell outside the window changes;
# the frame is clean again once an answer is taken. An answer cannot grow past its field, typed
# or pasted, and nothing of it is left after the windows are gone. Input that runs out at a
# prompt ends the run with the report and exit code 1.
set -u
source "$(dirname "$0")/terminal_lib.bash"

MONTH='Enter a month number'

# The 25 rows of the program's screen, as text and with their colours.
plain_rows() { screen_text | head -25; }
colour_rows() { "${TMUX_CMD[@]}" capture-pane -t main -p -e | head -25; }

# same_outside_prompt_window BEFORE_TEXT BEFORE_COLOURS: every cell outside rows 6-10, columns
# 49-79 reads as it did. Rows 6-10 are compared as text left and right of the window; every other
# row with its colours as well.
same_outside_prompt_window() {
  local -a was now was_c now_c
  mapfile -t was <<<"$1"
  mapfile -t was_c <<<"$2"
  mapfile -t now < <(plain_rows)
  mapfile -t now_c < <(colour_rows)
  local r
  for r in $(seq 0 24); do
    if ((r >= 5 && r <= 9)); then
      [ "${now[r]:0:48}" = "${was[r]:0:48}" ] && [ "${now[r]:79:1}" = "${was[r]:79:1}" ] ||
        fail "row $((r + 1)) changed outside the prompt window: '${now[r]}'"
    else
      [ "${now_c[r]}" = "${was_c[r]}" ] || fail "row $((r + 1)) changed: '${now[r]}'"
    fi
  done
}

# Columns 49 to 79 of a row (bash counts characters, cut would count bytes).
window_cols() {
  local line
  line=$(plain_rows | sed -n "${1}p")
  printf '%s' "${line:48:31}"
}
frame_row() { window_cols 10; }

start_shell 100 30
run_program
wait_for "$MONTH \\? *║" 30 || fail "no month prompt"
sleep 0.3
before=$(plain_rows)
before_colours=$(colour_rows)

# Ten wrong answers, no two refused for the same reason in a row, so each shows its own hint.
answers=(abc 40000 1.5% 0 12a 99999 4e4% 13 1,2 32768)
hints=('Redo from start' 'Overflow' 'Type mismatch' 'Month 1 to 12' 'Redo from start' 'Overflow'
  'Type mismatch' 'Month 1 to 12' 'Redo from start' 'Overflow')
for i in "${!answers[@]}"; do
  type_line "${answers[i]}"
  wait_for "╚═* ${hints[i]} ═*╝" 10 || fail "'${answers[i]}' was not refused with '${hints[i]}'"
  wait_typed "$MONTH" ""
  [[ $(frame_row) =~ ^╚═+\ ${hints[i]}\ ═+╝$ ]] || fail "frame after '${answers[i]}': '$(frame_row)'"
  same_outside_prompt_window "$before" "$before_colours"
done

type_line 3
wait_typed "$MONTH" 3
type_line 0
type_line 1990
wait_for '\[ March 1990 \]' 30 || fail "no March 1990 after 3, 0, 1990"
wait_for 'Press ENTER> to replay or ESC to exit' 10 || fail "no key prompt"
[ "$(typed_after 'Enter a day number')" = 0 ] || fail "day shows '$(typed_after 'Enter a day number')'"
[ "$(typed_after 'Enter Year (4 digit)')" = 1990 ] || fail "year shows '$(typed_after 'Enter Year (4 digit)')'"
# The frame row with its colours exactly as before the first wrong answer.
[ "$(colour_rows | sed -n 10p)" = "$(sed -n 10p <<<"$before_colours")" ] ||
  fail "the prompt window's frame is not clean: '$(frame_row)'"

# The field: twelve digits typed one by one, then twelve pasted at once.
keys Enter
wait_for "$MONTH \\? *║" 30 || fail "ENTER did not ask again"
sleep 0.3
before=$(plain_rows)
before_colours=$(colour_rows)
for _ in $(seq 12); do keys -l 9; sleep 0.02; done
wait_typed "$MONTH" 99999
sleep 0.3
same_outside_prompt_window "$before" "$before_colours"
row7=$(plain_rows | sed -n 7p)
[ "${row7:78:2}" = "║▒" ] || fail "the answer ran over the frame: '$row7'"
keys Escape
wait_typed "$MONTH" ""
"${TMUX_CMD[@]}" set-buffer -b e2e 123456789012
"${TMUX_CMD[@]}" paste-buffer -p -d -b e2e -t main
sleep 0.5
[ "$(typed_after "$MONTH")" = "" ] ||
  fail "the paste left '$(typed_after "$MONTH")'"
same_outside_prompt_window "$before" "$before_colours"
keys Escape
wait_typed "$MONTH" ""
for _ in $(seq 12); do keys -l 9; sleep 0.02; done
wait_typed "$MONTH" 99999
keys Enter
wait_for "╚═* Overflow ═*╝" 10 || fail "99999 was not refused with Overflow"
type_line 1
type_line 14
type_line 1990
wait_for '\[ January 1990 \]' 30 || fail "no January 1990"
keys Escape
wait_for 'This program was created in part with' 30 || fail "no credit box after ESC"
check_settings_restored "a normal end"
wait_for '^rc=0' 1 || fail "the program ended with $(screen_text | grep '^rc=')"
# Nothing is left but the credit box, rows 8 to 16 and columns 18 to 61 with its shadow.
mapfile -t final < <(plain_rows)
for r in $(seq 0 24); do
  row=${final[r]}
  if ((r >= 7 && r <= 15)); then row="${row:0:17}${row:61}"; fi
  [[ $row =~ ^\ *$ ]] || [[ $row =~ ^rc=0\ *$ ]] || [[ $row =~ ^\$\ *$ ]] ||
    fail "row $((r + 1)) of the last screen holds '$row'"
done

# Standard input that ends before the first answer: the report and exit code 1.
keys -l "clear; $PROGRAM </dev/null; echo devnull rc=\$?"
keys Enter
wait_for '^devnull rc=' 30 || fail "the run from /dev/null did not end"
screen_text | grep -q 'Input past end of file in module ZURAZ2   at address ' || fail "no report"
screen_text | grep -q '^devnull rc=1' || fail "the run from /dev/null ended with $(screen_text | grep '^devnull rc=')"
echo "PASS"
