#!/usr/bin/env bash
# Fails when a C++ file of the project is not formatted with the project's .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages "${FORMAT_PACKAGES[@]}"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
echo "format: all files formatted"
