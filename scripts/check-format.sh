#!/usr/bin/env bash
# Checks that every C and C++ source of the tree follows .clang-format; clang-format names each
# place that does not (fix a file with `clang-format -i <file>`).
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
  echo "clang-format is not installed"
  exit 1
fi
git ls-files -z -- '*.cpp' '*.h' '*.c' | xargs -0 clang-format --style=file --dry-run --Werror
echo "Every source follows .clang-format."
