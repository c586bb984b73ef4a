#!/usr/bin/env bash
# Soak in a real terminal: random keys (printable, control, escape sequences, pastes of 10,000
# characters) for a minute in all over many runs, each run ended at a random moment by SIGTERM,
# SIGHUP or SIGINT (or by the program itself, when the keys happened to end it). After every run the
# terminal settings must be as before it, the program must have handed the terminal back (its
# farewell ends the output), and what it wrote, recorded by script(1), must hold nothing but text
# and the front end's own sequences: no raw control byte other than CR, LF and BS (the renderer's
# short moves), BEL (the console bell) and the CAN that opens the farewell, no C1 control, no
# broken UTF-8.
#
# The runs are independent of each other, and the driver spends nearly all its time waiting (for
# its pauses, for the program to take keys and to end): the minute is shared out among lanes that
# run side by side, each with a tmux server and a random sequence of its own.
#
#   tests/e2e/soak.sh path/to/tivrolan     SOAK_SECONDS: the minute (60) shared by SOAK_LANES (4)
#                                          SOAK_SEED: the first lane's seed, the next lanes' follow
#   A lane's failure gives its seed: SOAK_LANES=1 SOAK_SEED=<it> repeats that lane's keys.
set -euo pipefail
export LC_ALL=C.UTF-8
PROGRAM=$(readlink -f "$1")
[ -x "$PROGRAM" ] || { echo "usage: $0 /path/to/tivrolan" >&2; exit 2; }
SECONDS_WANTED=${SOAK_SECONDS:-60}
LANES=${SOAK_LANES:-4}
[ "$LANES" -ge 1 ] || { echo "SOAK_LANES must be 1 or more" >&2; exit 2; }
SEED=${SOAK_SEED:-$(( ($(date +%s) + $$) % 32768 ))}
source "$(dirname "$0")/lib.bash"
# Private servers, their sockets in the scratch directory: several soaks (ctest runs in other build
# trees) may run at once. Each lane sets its own TMUX_CMD.
LANE=0
LANE_SEED=$SEED
ROUND=0
ACTIONS=()
declare -A ENDINGS=()

# stop_lanes: ends every lane's tmux server.
stop_lanes() {
  local lane
  for ((lane = 1; lane <= LANES; lane++)); do
    tmux -S "$WORK/tmux.$lane" kill-server 2>/dev/null || true
  done
}
at_exit stop_lanes

# fail_lane MESSAGE...: the lane's failure report (what failed, what the run did, its pane) to a
# file of its own, printed once every lane has ended; ends the lane with 1.
fail_lane() {
  {
    echo "FAIL (lane $LANE, seed $LANE_SEED, run $ROUND): $*"
    echo "--- what the run did ---"
    printf '  %s\n' "${ACTIONS[@]}"
    if [ -f "$WORK/raw.$ROUND" ]; then
      cp "$WORK/raw.$ROUND" "${TMPDIR:-/tmp}/tivrolan-soak-failure.$LANE.raw"
      echo "--- the run's output is kept in ${TMPDIR:-/tmp}/tivrolan-soak-failure.$LANE.raw ---"
    fi
    echo "--- pane ---"
    "${TMUX_CMD[@]}" capture-pane -t "$TARGET" -p 2>/dev/null || true
  } >"$WORK/failure.$LANE" 2>&1
  exit 1
}

# output_good LOG: whether check_output finds nothing wrong in LOG; what it found in `why`.
output_good() { why=$(check_output "$1"); }

# One run inside script(1): the settings before, the program (its pid recorded by the shell that
# becomes it), its status, the settings after. In a "quiet" run the terminal does not echo, so that
# keys still on their way when the program dies show nothing.
# Keys can still be on their way when the program has ended: the wrapper ignores the signals the
# terminal makes of them (the program gets the default actions back), so that it lives to record.
# An interrupt key among those late keys would make the terminal discard output it holds that the
# terminal emulator has not read yet, the program's farewell among it (what any shell's Ctrl+C does
# to the last output of a program): the wrapper's terminal does not flush on it.
cat >"$WORK/run.sh" <<'RUN'
w=$1 n=$2 prog=$3 mode=$4
trap '' INT QUIT TSTP
stty noflsh
[ "$mode" = quiet ] && stty -echo
stty -g >"$w/before.$n"
sh -c 'echo $$ >"$1"; exec env --default-signal=INT,QUIT,TSTP "$2"' sh "$w/pid.$n" "$prog"
echo $? >"$w/rc.$n"
stty -g >"$w/after.$n"
RUN

keys() { "${TMUX_CMD[@]}" send-keys -t "$TARGET" "$@" 2>/dev/null || true; }
alive() { [ ! -s "$WORK/rc.$ROUND" ]; }

printable() {
  local s="" i n=$((1 + RANDOM % 12))
  local chars='0123456789012345678901234567890123456789abcxyzABCXYZ ,.-+&%!#EeDdHhOo'
  for ((i = 0; i < n; i++)); do s+=${chars:RANDOM % ${#chars}:1}; done
  printf '%s' "$s"
}

# 10,000 characters: digits, letters, blanks, tabs, line ends, escape sequences and other controls.
make_paste() {
  awk -v seed="$RANDOM" 'BEGIN {
    srand(seed); n = 0; out = ""
    split("0 1 2 3 4 5 6 7 8 9 a Z . - + \t \r \n \033[A \033[1;5C \033O \033 \001 \003 \177 é ░", pool, " ")
    pool[length(pool) + 1] = " "
    while (n < 10000) { p = pool[1 + int(rand() * length(pool))]; out = out p; n += length(p) }
    printf "%s", substr(out, 1, 10000)
  }' >"$WORK/paste.$LANE"
}

random_action() {
  case $((RANDOM % 20)) in
    0 | 1 | 2 | 3 | 4)
      local t
      t=$(printable)
      ACTIONS+=("type '$t'")
      keys -l "$t"
      ;;
    5 | 6) ACTIONS+=("Enter"); keys Enter ;;
    7 | 8)
      local named=(Up Down Left Right Home End IC DC PPage NPage BSpace Tab BTab Escape F1 F2 F10 F12
        C-Left C-Right C-End C-Home M-a M-1 S-Tab C-t C-a C-e C-k C-u C-w C-@)
      local k=${named[RANDOM % ${#named[@]}]}
      ACTIONS+=("key $k")
      keys "$k"
      ;;
    9)
      local seqs=($'\e[1;5D' $'\e[3~' $'\e[2;5~' $'\eOP' $'\e[[A' $'\e[15;2~' $'\e[99;99;99z' $'\e[200~' $'\e[201~'
        $'\e[?1;2c' $'\e[12;40R' $'\e]0;x\a' $'\eOq' $'\e\e[A' $'\e' $'\e[' $'\e[1;' "$(printf '\e[%d' $RANDOM)")
      local s=${seqs[RANDOM % ${#seqs[@]}]}
      ACTIONS+=("sequence $(printf '%q' "$s")")
      keys -l "$s"
      ;;
    10)
      local c=$((1 + RANDOM % 26))
      ACTIONS+=("control $c")
      # Ctrl+C ends the run with "*Break*"; let it happen now and then.
      [ $c -eq 3 ] && [ $((RANDOM % 3)) -ne 0 ] && c=4
      keys -l "$(printf "\\$(printf '%03o' $c)")"
      ;;
    11)
      make_paste
      local bracketed=$((RANDOM % 2))
      ACTIONS+=("paste 10000 characters (bracketed if asked: $bracketed)")
      "${TMUX_CMD[@]}" load-buffer -b soak "$WORK/paste.$LANE"
      if [ $bracketed -eq 1 ]; then
        "${TMUX_CMD[@]}" paste-buffer -p -d -b soak -t "$TARGET" 2>/dev/null || true
      else
        "${TMUX_CMD[@]}" paste-buffer -d -b soak -t "$TARGET" 2>/dev/null || true
      fi
      ;;
    12 | 13)
      # An answer that moves the program on: a month, a day, a year.
      local a=$((1 + RANDOM % 12))
      ACTIONS+=("answer $a")
      keys -l "$a"
      keys Enter
      ;;
    *)
      local pause="0.$((RANDOM % 4))"
      ACTIONS+=("pause $pause")
      sleep "$pause"
      ;;
  esac
}

# The output must be text and sequences only (CSI, OSC, DCS, single-byte escapes), and end with the front end's farewell (CAN, colours
# and modes reset, cursor shown below the picture). What the terminal echoes after that, of keys that
# came too late, is not the program's.
check_output() {
  perl -0777 -ne '
    s/\AScript started[^\n]*\n//;
    my $end = rindex($_, "\x18\e[0m");
    if ($end < 0) { print "no farewell: the terminal was not handed back\n"; exit 1 }
    pos($_) = $end;
    /\G.*?\e\[\d+H\r\n/gs or do { print "the farewell is cut short\n"; exit 1 };
    $_ = substr($_, 0, pos($_));
    # CAN also ends whatever a frame cut short by a signal left half written: a sequence or the
    # first bytes of a glyph.
    s/(?:\e(?:\[[0-?]*[ -\/]*)?|[\xc0-\xf7][\x80-\xbf]{0,2})?\x18(?=\e\[0m)//g;
    s/\e\[[0-?]*[ -\/]*[@-~]//g;     # CSI
    s/\e\][^\a\e]*(?:\a|\e\\)//g;    # OSC, should there be one
    s/\eP[^\e]*\e\\//g;              # DCS: the start-up question for the cursor style
    s/\e[78=>c]//g;                  # single-byte escapes
    if (/\e/) { printf "a stray ESC at byte %d\n", $-[0]; exit 1 }
    if (/([\x00-\x06\x09\x0b\x0c\x0e-\x1f\x7f])/) { printf "raw control byte %02Xh at byte %d\n", ord($1), $-[0]; exit 1 }
    utf8::decode($_) or do { print "broken UTF-8\n"; exit 1 };
    if (/([\x{80}-\x{9f}])/) { printf "C1 control U+%04X\n", ord($1); exit 1 }
  ' "$1"
}

signals=(TERM HUP INT)
# lane N SECONDS: runs one after another for that long.
lane() {
  LANE=$1
  LANE_SEED=$(( (SEED + LANE - 1) % 32768 ))
  RANDOM=$LANE_SEED
  TMUX_CMD=(tmux -u -S "$WORK/tmux.$LANE" -f /dev/null)
  "${TMUX_CMD[@]}" new-session -d -s soak -x 100 -y 30 "sleep 100000" || fail_lane "tmux did not start"
  "${TMUX_CMD[@]}" set-option -g remain-on-exit on >/dev/null
  # Each run gets a window of its own, closed after it: input still queued for a window goes with it.
  TARGET=soak
  local start=$SECONDS n=0 mode deadline pid sig status why
  while [ $((SECONDS - start)) -lt "$2" ]; do
    n=$((n + 1))
    ROUND=$LANE-$n
    ACTIONS=()
    mode=plain
    [ $((RANDOM % 3)) -eq 0 ] && mode=quiet
    [ "$TARGET" = soak ] || "${TMUX_CMD[@]}" kill-window -t "$TARGET" 2>/dev/null || true
    TARGET=soak:run$n
    "${TMUX_CMD[@]}" new-window -d -t soak -n "run$n" \
      "script -q -f --log-out $WORK/raw.$ROUND -c 'sh $WORK/run.sh $WORK $ROUND $PROGRAM $mode'; sleep 100000"
    wait_until 5 test -s "$WORK/pid.$ROUND"
    [ -s "$WORK/pid.$ROUND" ] || fail_lane "the program did not start"
    pid=$(cat "$WORK/pid.$ROUND")
    ACTIONS+=("started ($mode), pid $pid")

    # Keys for a random stretch, then a signal: in a quiet run at once, else once the keys are in.
    deadline=$(( $(date +%s%N) / 1000000 + 300 + RANDOM % 5000 ))
    while alive && [ $(( $(date +%s%N) / 1000000 )) -lt "$deadline" ]; do random_action; done
    if alive; then
      [ "$mode" = plain ] && sleep "0.$((3 + RANDOM % 6))"
      sig=${signals[RANDOM % 3]}
      ACTIONS+=("SIG$sig")
      kill -"$sig" "$pid" 2>/dev/null || true
    fi
    wait_until 7.5 test -s "$WORK/after.$ROUND"
    if [ ! -s "$WORK/after.$ROUND" ]; then
      # It may wait for "Hit any key" after a break: give it its key, once.
      keys -l x
      wait_until 5 test -s "$WORK/after.$ROUND"
    fi
    [ -s "$WORK/after.$ROUND" ] || fail_lane "the program did not end: $(ps -o stat=,wchan=,args= -p "$pid" 2>&1)"
    status=$(cat "$WORK/rc.$ROUND")
    ACTIONS+=("ended with status $status")
    ENDINGS[$status]=$((${ENDINGS[$status]:-0} + 1))
    cmp -s "$WORK/before.$ROUND" "$WORK/after.$ROUND" ||
      fail_lane "terminal settings differ: $(cat "$WORK/before.$ROUND") / $(cat "$WORK/after.$ROUND")"
    # script(1) may still be writing the last bytes to its log.
    POLL=0.2 wait_until 0.8 output_good "$WORK/raw.$ROUND" || true
    [ -z "$why" ] || fail_lane "output: $why"
  done
  for status in "${!ENDINGS[@]}"; do echo "$status ${ENDINGS[$status]}"; done >"$WORK/endings.$LANE"
  echo "$n" >"$WORK/runs.$LANE"
}

start=$SECONDS
per_lane=$(( (SECONDS_WANTED + LANES - 1) / LANES ))
lanes=()
for ((l = 1; l <= LANES; l++)); do
  lane "$l" "$per_lane" &
  lanes+=($!)
done
failed=0
for pid in "${lanes[@]}"; do wait "$pid" || failed=1; done
if [ $failed = 1 ]; then
  cat "$WORK"/failure.* >&2 2>/dev/null || echo "FAIL: a lane ended without its report" >&2
  exit 1
fi
runs=0
ENDINGS=()
for ((l = 1; l <= LANES; l++)); do
  runs=$((runs + $(cat "$WORK/runs.$l")))
  while read -r status count; do ENDINGS[$status]=$((${ENDINGS[$status]:-0} + count)); done <"$WORK/endings.$l"
done
tally=""
for status in "${!ENDINGS[@]}"; do tally+=" status $status: ${ENDINGS[$status]},"; done
echo "soak passed: $runs runs in $LANES lanes of $per_lane s, $((SECONDS - start)) s (seeds from $SEED);${tally%,}"
