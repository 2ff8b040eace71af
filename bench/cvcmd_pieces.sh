#!/usr/bin/env bash
# Times cvcmd building its file list from many wildcard pieces: 400 pieces "<folder>/*.TXT|" over
# one folder of 2,000 files (800,000 names), previewed with the output thrown away.
# Usage: bench/cvcmd_pieces.sh [build-folder] [pieces] [files]   (default: build 400 2000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/${1:-build}/bin"
pieces=${2:-400}
files=${3:-2000}
work=$(mktemp -d "${TMPDIR:-/tmp}/corvale-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$bin/cvcmd" "$work/cvcmd"
mkdir -p "$work/favorite" "$work/files"
cp "$bin/favorite/lowercase extension.cvr" "$work/favorite/lower.cvr"
(cd "$work/files" && seq -f "f%05g.TXT" 1 "$files" | xargs -d '\n' touch)
spec=$(for ((i = 0; i < pieces; i++)); do printf '%s/files/*.TXT|' "$work"; done)
export XDG_DATA_HOME="$work/xdg"
echo "$pieces pieces over $files files, preview:"
/usr/bin/time -f "  %e s, %M KiB peak" "$work/cvcmd" "/f=$spec" /r=lower /p >/dev/null
