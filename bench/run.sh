#!/usr/bin/env bash
# Builds the bench preset and prints every figure of the README's Benchmarks section: the
# in-process benchmarks, the whole-process figures of the program in tmux and of the window
# version under Xvfb, then the web page's figures in headless Chromium.
#   bench/run.sh [extra Google Benchmark options, e.g. --benchmark_repetitions=5]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}" "${WEB_PACKAGES[@]}" "${BROWSER_PACKAGES[@]}" "${NODE_PACKAGES[@]}"
cmake --preset bench -DTIVROLAN_TESTS=OFF >/dev/null
cmake --build --preset bench --target tivrolan tivrolan_bench first_frame tivrolan-vga vga_shot_check
echo "== $(nproc) CPUs"
lscpu | head
echo "== in-process"
build-bench/bench/tivrolan_bench "$@"
echo "== whole process, in tmux"
bench/terminal_figures.sh build-bench/tivrolan
echo "== whole process, the window under Xvfb"
bench/window_figures.sh build-bench/tivrolan-vga
echo "== the web page, in headless Chromium"
bench/page_figures.sh
