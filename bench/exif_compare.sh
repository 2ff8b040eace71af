#!/usr/bin/env bash
# EXIF reads of Corvale beside exiv2 and exiftool: the DateTimeOriginal of the same 1,000 JPEGs
# (640x480, EXIF written by exiftool, each with its own date), read from the page cache.
#   whole runs (hyperfine, process start included):
#     cvcmd previewing "FileName prefix exif_data Property:DateTimeOriginal" over the 1,000 files,
#     cvcmd previewing a rule that reads no EXIF (its own overhead), exiv2 -Pv, exiftool -T;
#   in process: exif_bench on the same files (value reads per second).
# usage: bench/exif_compare.sh [build folder]   (default: build; needs cvcmd, corvale-mkcvr, exif_bench)
set -euo pipefail

build=$(realpath "${1:-$(dirname "$0")/../build}")
runs=${RUNS:-5}
files=1000
for tool in hyperfine python3 exiv2 exiftool convert; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done
for f in "$build/bin/cvcmd" "$build/bin/PropertyTag.txt" "$build/tools/corvale-mkcvr" "$build/bench/exif_bench"; do
    [[ -e $f ]] || { echo "missing $f (build with -DCORVALE_BENCH=ON)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pics=$work/pics
mkdir -p "$pics" "$work/prog/favorite" "$work/xdg"

convert -size 640x480 gradient:'#204080-#e0c060' -quality 85 "$work/base.jpg"
exiftool -q -overwrite_original -Make=Canon "-Model=Canon EOS 5D Mark III" -Orientation#=1 \
    -XResolution=72 -YResolution=72 -ResolutionUnit=inches -Software=Bench \
    "-DateTimeOriginal=2010:05:17 14:05:09" "-EXIF:CreateDate=2010:05:17 14:05:09" \
    "-EXIF:ModifyDate=2010:05:17 14:05:09" -ExposureTime=1/250 -FNumber=2.8 -ISO=200 \
    -FocalLength=50 -ExposureCompensation=-1/3 -Flash#=16 \
    -GPSLatitudeRef=N "-GPSLatitude=48 51 29.5" "$work/base.jpg"
for ((i = 1; i <= files; i++)); do cp "$work/base.jpg" "$pics/$(printf 'IMG_%04d.jpg' "$i")"; done
# One exiftool pass gives every file its own capture time.
exiftool -q -overwrite_original '-DateTimeOriginal+<0:0:${filesequence}' "$pics"

cp "$build/bin/cvcmd" "$build/bin/PropertyTag.txt" "$work/prog/"
printf 'FileName prefix exif_data Property:DateTimeOriginal\n' >"$work/exif.rules"
printf 'FileName prefix "x"\n' >"$work/none.rules"
"$build/tools/corvale-mkcvr" "$work/exif.rules" "$work/prog/favorite/exif.cvr"
"$build/tools/corvale-mkcvr" "$work/none.rules" "$work/prog/favorite/none.cvr"

# Every tool must read the same 1,000 values.
export XDG_DATA_HOME=$work/xdg
corvale=$("$work/prog/cvcmd" "/f=$pics/*.jpg" /r=exif.cvr /p | grep -c 'will be renamed to ---> "'"$pics"'/[0-9]\{4\}\.[0-9][0-9]\.')
exiv=$(exiv2 -q -K Exif.Photo.DateTimeOriginal -Pv "$pics"/*.jpg | grep -c .)
etool=$(exiftool -fast2 -T -DateTimeOriginal "$pics" | grep -c "^[0-9]\{4\}:")
echo "values read: cvcmd $corvale, exiv2 $exiv, exiftool $etool (of $files)"

cat "$pics"/*.jpg >/dev/null
hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$work/times.json" \
    -n "cvcmd exif_data DateTimeOriginal" "$work/prog/cvcmd '/f=$pics/*.jpg' /r=exif.cvr /p" \
    -n "cvcmd without EXIF" "$work/prog/cvcmd '/f=$pics/*.jpg' /r=none.cvr /p" \
    -n "exiv2 -Pv" "exiv2 -q -K Exif.Photo.DateTimeOriginal -Pv $pics/*.jpg" \
    -n "exiftool -T" "exiftool -fast2 -T -DateTimeOriginal $pics" >"$work/hyperfine.log"

CORVALE_EXIF_BENCH_DIR=$pics "$build/bench/exif_bench" --benchmark_filter='BM_GetTagValue|BM_ExifDatePrefixRule' \
    --benchmark_min_time=2 --benchmark_format=json >"$work/bench.json" 2>/dev/null

python3 - "$work/times.json" "$work/bench.json" "$files" <<'EOF'
import json, sys
times, bench, files = json.load(open(sys.argv[1])), json.load(open(sys.argv[2])), int(sys.argv[3])
print(f"{files} JPEGs of 640x480, page cache; one DateTimeOriginal read per file")
print(f"{'command':36} {'mean s':>8} {'files/s':>9}")
for r in times["results"]:
    print(f"{r['command']:36} {r['mean']:8.3f} {files / r['mean']:9.0f}")
print("in process (exif_bench)")
for b in bench["benchmarks"]:
    print(f"  {b['name']:34} {b['real_time'] / 1000:8.1f} us {b['items_per_second']:9.0f}/s")
EOF
