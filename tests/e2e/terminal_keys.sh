#!/usr/bin/env bash
# Keys typed in the terminal reach the program as PC keys: characters, ESC, Backspace, Home, End,
# Left, Del, Ctrl+Left, Ins, function keys, ENTER, a bracketed paste, and Ctrl+C as the break key.
# The hardware cursor shows at the editing position while a prompt waits.
source "$(dirname "$0")/terminal_lib.bash"

MONTH='Enter a month number'
DAY='Enter a day number'

cursor() { "${TMUX_CMD[@]}" display -p -t main '#{cursor_flag} #{cursor_y} #{cursor_x}'; }

start_shell 100 30
run_program
wait_for "$MONTH \\?" 30 || fail "the month prompt did not appear"
keys -l abc
wait_typed "$MONTH" abc
keys Escape                      # ESC deletes the whole line
wait_typed "$MONTH" ""
keys -l 25; keys Home; keys -l 1  # overtype at the first position
wait_typed "$MONTH" 15
keys End BSpace
wait_typed "$MONTH" 1
keys -l x; keys Left DC          # Del under the position
wait_typed "$MONTH" 1
keys C-Left IC; keys -l 1        # to the word start, insert mode, insert
wait_typed "$MONTH" 11
keys End BSpace F1; keys -l 2    # F1 is ignored
wait_typed "$MONTH" 12

# The cursor stands right after the typed text, visible.
row=$(screen_text | grep -n "$MONTH ?" | cut -d: -f1)
line=$(screen_text | sed -n "${row}p")
prefix=${line%%"$MONTH ? 12"*}
col=$(( $(printf '%s' "$prefix$MONTH ? 12" | wc -m) ))
[ "$(cursor)" = "1 $((row - 1)) $col" ] || fail "cursor at '$(cursor)', expected '1 $((row - 1)) $col'"

keys Enter
wait_for "$DAY *\\?" 10 || fail "ENTER did not take the month"
# Pasted: the text is typed, the cursor-up sequence inside it neither moves nor types anything.
"${TMUX_CMD[@]}" set-buffer -b e2e $'1\e[A4'
"${TMUX_CMD[@]}" paste-buffer -p -d -b e2e -t main
wait_typed "$DAY" 14
keys Enter
wait_for "Enter Year \\(4 digit\\) \\?" 10 || fail "ENTER did not take the day"
keys -l 1990; keys Enter
wait_for 'Press ENTER> to replay or ESC to exit' 30 || fail "no month window after the year"
keys Enter                       # replay: the prompts come back
wait_for "$MONTH \\? *║" 30 || fail "ENTER did not start a new query"
keys C-c                         # Ctrl+C at a prompt is the break
wait_for '\*Break\*' 10 || fail "Ctrl+C did not break the program"
wait_for 'Hit any key to return to system' 10 || fail "no key prompt after the break"
sleep 0.3                        # keys already on their way when it shows are thrown away
keys Space
check_settings_restored "a break"
echo "PASS"
