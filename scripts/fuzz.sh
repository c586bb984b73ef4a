#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset, clang) and runs each for a while.
#   scripts/fuzz.sh            every target, 30 seconds each
#   scripts/fuzz.sh 300        every target, 5 minutes each
#   scripts/fuzz.sh 60 pack_cells input_decoder
# The corpora grow in build-fuzz/corpus/<target>; a crash leaves its input in build-fuzz/ and
# stops the script with a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
seconds=${1:-30}
shift || true
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_all
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in build-fuzz/fuzz/fuzz_*; do
    [ -x "$exe" ] && [ -f "$exe" ] && targets+=("${exe##*/fuzz_}")
  done
fi
for target in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus"
  echo "== fuzz_$target: ${seconds}s"
  log=build-fuzz/fuzz_$target.log
  status=0
  "build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix="build-fuzz/crash-$target-" -print_final_stats=1 "$corpus" >"$log" 2>&1 || status=$?
  grep -E '^(INFO: Seed|Done|stat::number_of_executed_units|stat::peak_rss_mb)|ERROR|SUMMARY|runtime error|Test unit' "$log" || true
  if [ "$status" -ne 0 ]; then
    echo "fuzz_$target failed (exit $status); the whole log is $log" >&2
    exit 1
  fi
done
