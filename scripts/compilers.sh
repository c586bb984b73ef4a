#!/usr/bin/env bash
# Builds everything (programs, tools, tests, and with libstdc++ the benchmarks) with clang++, once
# against libstdc++ and once against libc++ (the presets clang and clang-libcxx), and runs the unit
# and headless tests of each. Warnings are errors here as in every build of ours.
#   scripts/compilers.sh                 both presets
#   scripts/compilers.sh clang-libcxx    the ones named
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${CLANG_PACKAGES[@]}"
presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(clang clang-libcxx)
# The unit tests share the machine with whatever else runs; six at once is plenty for them.
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 6 ] && jobs=6
for preset in "${presets[@]}"; do
  echo "== $preset: configure"
  cmake --preset "$preset" -DTIVROLAN_TESTS=ON
  echo "== $preset: build"
  start=$SECONDS
  cmake --build --preset "$preset"
  echo "== $preset: built in $((SECONDS - start))s"
  # The test preset picks the unit and headless tests (labels unit and headless).
  start=$SECONDS
  ctest --preset "$preset" -j "$jobs"
  echo "== $preset: tested in $((SECONDS - start))s"
done
