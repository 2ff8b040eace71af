#!/usr/bin/env bash
# Configures and builds into build/ (programs in build/bin/). Arguments go to the configure step
# and win over the defaults here; warnings stay warnings unless -DCORVALE_WERROR=ON is given.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVALE_WERROR=OFF "$@"
cmake --build build --parallel "$(nproc)"
