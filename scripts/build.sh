#!/usr/bin/env bash
# Configures and builds into build/ (programs in build/bin/): everything, tests and benchmarks
# included. Arguments go to the configure step and win over the defaults here (run.sh turns the
# tests and benchmarks off); warnings stay warnings unless -DCORVALE_WERROR=ON is given.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVALE_WERROR=OFF -DCORVALE_TESTS=ON \
  -DCORVALE_BENCH=ON "$@"
cmake --build build --parallel "$(nproc)"
