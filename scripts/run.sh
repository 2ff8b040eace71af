#!/usr/bin/env bash
# Sets up, builds and runs the main job: cvcmd previews and applies a favourite rule to a sample folder.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
sample=$(mktemp -d "${TMPDIR:-/tmp}/corvale-sample.XXXXXX")
for f in "Holiday Photo.JPG" "notes (copy 2).TXT" "song.MP3"; do echo "$f" > "$sample/$f"; done
echo "Sample folder: $sample"
./build/bin/cvcmd "/f=$sample/*" "/r=lowercase extension" /p
./build/bin/cvcmd "/f=$sample/*" "/r=lowercase extension"
ls -1 "$sample"
