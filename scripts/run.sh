#!/usr/bin/env bash
# Sets up, builds and runs the main job: the desktop program Corvale4. Without a display it shows
# cvcmd at work on a sample folder instead, and removes the folder afterwards. Only the programs
# and what ships beside them are built; test.sh turns the tests and benchmarks back on.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh -DCORVALE_TESTS=OFF -DCORVALE_BENCH=OFF

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/bin/Corvale4 "$@"
fi

echo "No display: Corvale4 needs one (try: xvfb-run -a ./build/bin/Corvale4). Showing cvcmd instead."
sample=$(mktemp -d "${TMPDIR:-/tmp}/corvale-sample.XXXXXX")
trap 'rm -rf "$sample"' EXIT
for f in "Holiday Photo.JPG" "notes (copy 2).TXT" "song.MP3"; do echo "$f" > "$sample/$f"; done
echo "Sample folder: $sample"
./build/bin/cvcmd "/f=$sample/*" "/r=lowercase extension" /p
./build/bin/cvcmd "/f=$sample/*" "/r=lowercase extension"
ls -1 "$sample"
rm -rf "$sample"
echo "Sample folder removed."
