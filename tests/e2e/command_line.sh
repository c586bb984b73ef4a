#!/usr/bin/env bash
# The command line of both built programs, as a user meets it in a terminal: --help and --version
# answer on standard output with 0, a wrong option or value says which and why on standard error
# with the usage and ends with 2, and in none of these is anything started - not one control
# sequence reaches the terminal (no alternate screen, no cursor hidden) and no window is opened.
set -u
PROGRAM=$(realpath "${1:?the tivrolan program}")
VGA=$(dirname "$PROGRAM")/tivrolan-vga
source "$(dirname "$0")/lib.bash"
failures=0
# fail_check MESSAGE...: "FAIL: MESSAGE" on stderr, counted; the script goes on to the next check.
fail_check() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# One case: program, arguments, the exit code, a text the right stream must hold, which stream.
check() {
  local program=$1 args=$2 code=$3 text=$4 stream=$5 other rc
  # In a terminal of its own (script gives it a pty): nothing but plain text comes back.
  timeout -s KILL 10 script -qec "$program $args; echo rc=\$?" /dev/null </dev/null >"$WORK/pty" 2>&1
  grep -q "^rc=$code" "$WORK/pty" || fail_check "$program $args: $(grep -a '^rc=' "$WORK/pty") instead of rc=$code"
  if grep -q $'\e' "$WORK/pty"; then
    fail_check "$program $args: control sequences reached the terminal: $(grep -a -o $'\e[^a-zA-Z]*[a-zA-Z]' "$WORK/pty" | head -3 | cat -v)"
  fi
  # With the streams apart: the text on the right one, nothing on the other.
  (cd "$WORK" && timeout -s KILL 10 env -u DISPLAY -u WAYLAND_DISPLAY $program $args >"$WORK/out" 2>"$WORK/err" </dev/null)
  rc=$?
  [ "$rc" = "$code" ] || fail_check "$program $args: exit code $rc instead of $code"
  other=$([ "$stream" = out ] && echo err || echo out)
  grep -qF -- "$text" "$WORK/$stream" || fail_check "$program $args: no '$text' on std$stream: $(head -c 300 "$WORK/$stream")"
  [ -s "$WORK/$other" ] && fail_check "$program $args: std$other has '$(head -c 200 "$WORK/$other")'"
  own_pids "$program" | xargs -r kill -KILL 2>/dev/null  # one a broken build left running
  [ -n "$(ls "$WORK" | grep -v '^\(pty\|out\|err\)$')" ] && fail_check "$program $args: it wrote files: $(ls "$WORK")"
}

for p in "$PROGRAM" "$VGA"; do
  name=$(basename "$p")
  check "$p" --help 0 "usage: $name [" out
  check "$p" -h 0 "man $name" out
  check "$p" --version 0 "$name 1." out
  check "$p" "--bogus" 2 "$name: unknown option '--bogus'" err
  check "$p" "-q" 2 "Try '$name --help'" err
  check "$p" "x" 2 "$name: unexpected argument 'x'" err
  check "$p" "--help=1" 2 "option --help takes no value" err
done
# Help and version that cannot be written (a full disk) are a failure, named on standard error.
for p in "$PROGRAM" "$VGA"; do
  name=$(basename "$p")
  for arg in --help --version; do
    said=$("$p" $arg 2>&1 >/dev/full)
    rc=$?
    [ "$rc" = 1 ] || fail_check "$name $arg >/dev/full: exit code $rc instead of 1"
    [ "$said" = "$name: write error: No space left on device" ] || fail_check "$name $arg >/dev/full said '$said'"
  done
done
check "$PROGRAM" "--scale=2" 2 "unknown option '--scale=2'" err
check "$VGA" "--scale=abc" 2 "tivrolan-vga: bad value 'abc' for --scale: not a whole number" err
check "$VGA" "--scale=0" 2 "out of range (1 to 99)" err
check "$VGA" "--scale" 2 "option --scale needs a value (N)" err
check "$VGA" "--aspect=16:9" 2 "bad value '16:9' for --aspect" err
# A usage error ends with 2 before the display is looked for: without one a started window
# program would end with 1.
check "$VGA" "--scale=3 --aspect=4:3 --bogus" 2 "unknown option '--bogus'" err

[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "command line: all cases passed"
