#!/usr/bin/env bash
# Sets up, builds and runs the main job: the desktop program Corvale4. Without a display it shows
# cvcmd at work on a sample folder instead.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/bin/Corvale4 "$@"
fi

echo "No display: Corvale4 needs one (try: xvfb-run -a ./build/bin/Corvale4). Showing cvcmd instead."
sample=$(mktemp -d "${TMPDIR:-/tmp}/corvale-sample.XXXXXX")
for f in "Holiday Photo.JPG" "notes (copy 2).TXT" "song.MP3"; do echo "$f" > "$sample/$f"; done
echo "Sample folder: $sample"
./build/bin/cvcmd "/f=$sample/*" "/r=lowercase extension" /p
./build/bin/cvcmd "/f=$sample/*" "/r=lowercase extension"
ls -1 "$sample"
