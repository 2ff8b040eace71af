#!/usr/bin/env bash
# Times cvcmd previewing and renaming 10,000 files in a temporary folder.
# Usage: bench/cvcmd_10000.sh [build-folder]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/${1:-build}/bin"
work=$(mktemp -d "${TMPDIR:-/tmp}/corvale-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$bin/cvcmd" "$work/cvcmd"
mkdir -p "$work/favorite" "$work/files"
cp "$bin/favorite/lowercase name and extension.cvr" "$work/favorite/lower.cvr"

make_files() {
  rm -rf "$work/files" && mkdir -p "$work/files"
  (cd "$work/files" && seq -f "Photo %05g.JPG" 1 10000 | xargs -d '\n' touch)
}

make_files
export XDG_DATA_HOME="$work/xdg"
echo "preview of 10,000 files:"
/usr/bin/time -f "  %e s, %M KiB peak" "$work/cvcmd" "/f=$work/files/*" "/r=lower" /p > /dev/null
echo "rename of 10,000 files:"
/usr/bin/time -f "  %e s, %M KiB peak" "$work/cvcmd" "/f=$work/files/*" "/r=lower" > /dev/null
test -e "$work/files/photo 00001.jpg"
if command -v hyperfine > /dev/null; then
  hyperfine --warmup 1 --runs 5 "$work/cvcmd '/f=$work/files/*' /r=lower /p"
fi
