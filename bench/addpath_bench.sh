#!/usr/bin/env bash
# Time and peak memory of adding 100,000 files to the file list, one benchmark per process so that
# each peak belongs to its own case. Usage: bench/addpath_bench.sh [build-folder]  (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench="$root/${1:-build}/bench/addpath_bench"
work=$(mktemp -d "${TMPDIR:-/tmp}/corvale-addpath.XXXXXX")
trap 'rm -rf "$work"' EXIT

# One tree for every run: 100 folders of 1,000 empty files.
for d in $(seq 0 99); do
  mkdir -p "$work/tree/Folder $d"
  (cd "$work/tree/Folder $d" && seq -f "Picture %g.JPG" 0 999 | xargs -d '\n' touch)
done
export CORVALE_ADDPATH_FOLDER="$work/tree" QT_QPA_PLATFORM=offscreen

for case in BM_AddFolderRecursive BM_AddFilesOneByOne BM_AddFolderAgainAllDuplicates BM_RemoveEveryOtherRow; do
  echo "== $case"
  /usr/bin/time -f "   process: %e s wall, %M KiB peak" \
    "$bench" --benchmark_filter="^$case/" --benchmark_counters_tabular=true 2>&1 \
    | grep -E "^(BM_|-|Benchmark|   process)" || true
done
