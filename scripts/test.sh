#!/usr/bin/env bash
# Sets up, builds and runs every test: a sanitizer build with every test, a short run of each fuzz
# target, then the full test suite, whose summary ends the output. Every build treats warnings as
# errors.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=$(nproc)

echo "== sanitizer build (every test)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVALE_SANITIZE=ON -DCORVALE_BENCH=OFF \
  -DCORVALE_WERROR=ON
cmake --build build-asan --parallel "$jobs"
# The leak check does not follow dynamic TLS (intercept_tls_get_addr=0): the sanitizer runtime can
# take a block of it for a glibc 2.19 one and read a range that is not there, crashing its tracer
# at exit (google/sanitizers issue 1322), depending only on where the blocks happen to lie.
ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -L 'support|engine|cli|desktop|shellext|platform'

echo "== fuzz targets"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DCORVALE_FUZZ=ON -DCORVALE_DESKTOP=OFF -DCORVALE_BENCH=OFF \
  -DCMAKE_CXX_FLAGS=-fsanitize=address -DCORVALE_WERROR=ON
cmake --build build-fuzz --parallel "$jobs" --target fuzz_string_archive fuzz_rename_rules \
  fuzz_job_file fuzz_hand_over fuzz_id3_rewriter fuzz_registry_text fuzz_drop_files
for f in build-fuzz/fuzz/fuzz_*; do
  corpus=$(mktemp -d)
  "$f" -max_total_time="${CORVALE_FUZZ_SECONDS:-30}" -max_len=4096 "$corpus" tests/fuzz/seeds/"$(basename "$f")" 2>&1 | tail -n 2
  rm -rf "$corpus"
done

echo "== full build and tests"
# Tests and benchmarks on, whatever an earlier run.sh left in build/.
./scripts/build.sh -DCORVALE_WERROR=ON -DCORVALE_TESTS=ON -DCORVALE_BENCH=ON
log=$(mktemp)
status=0
ctest --test-dir build --output-on-failure -j "$jobs" 2>&1 | tee "$log" || status=$?
# The run ends with ctest's summary line.
grep -E '^[0-9]+% tests passed' "$log" | tail -n 1
rm -f "$log"
exit "$status"
