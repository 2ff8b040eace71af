#!/usr/bin/env bash
# Digest throughput of Corvale beside coreutils (md5sum, sha1sum, sha256sum) and zlib's CRC-32 on
# one 256 MiB file of random bytes, read from the page cache.
#   Corvale end to end: cvcmd previewing a rule "FileName suffix file_<digest>" (process start included);
#   Corvale in process: digest_bench's file benchmarks on the same file.
# usage: bench/digest_compare.sh [build folder]   (default: build; needs cvcmd, corvale-mkcvr, digest_bench)
set -euo pipefail

build=$(realpath "${1:-$(dirname "$0")/../build}")
runs=${RUNS:-5}
for tool in hyperfine python3 md5sum sha1sum sha256sum; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done
for f in "$build/bin/cvcmd" "$build/tools/corvale-mkcvr" "$build/bench/digest_bench"; do
    [[ -x $f ]] || { echo "missing $f (build with -DCORVALE_BENCH=ON)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file=$work/random-256MiB.bin
head -c $((256 * 1024 * 1024)) /dev/urandom >"$file"

mkdir -p "$work/prog/favorite"
cp "$build/bin/cvcmd" "$work/prog/"
[[ -f $build/bin/PropertyTag.txt ]] && cp "$build/bin/PropertyTag.txt" "$work/prog/"
for d in crc32_code md5_hash sha1_hash sha256_hash; do
    printf 'FileName suffix file_%s\n' "$d" >"$work/$d.rules"
    "$build/tools/corvale-mkcvr" "$work/$d.rules" "$work/prog/favorite/$d.cvr"
done
printf 'FileName suffix "x"\n' >"$work/none.rules"
"$build/tools/corvale-mkcvr" "$work/none.rules" "$work/prog/favorite/none.cvr"

printf 'import sys, zlib\nprint("%%08X" %% zlib.crc32(open(sys.argv[1], "rb").read()))\n' >"$work/crc32.py"

cat "$file" >/dev/null
cvcmd="$work/prog/cvcmd /f=$file -p /r="
hyperfine --style basic --shell=none --warmup 1 --runs "$runs" --export-json "$work/times.json" \
    -n "md5sum" "md5sum $file" \
    -n "sha1sum" "sha1sum $file" \
    -n "sha256sum" "sha256sum $file" \
    -n "python3 zlib.crc32" "python3 $work/crc32.py $file" \
    -n "cvcmd crc32" "${cvcmd}crc32_code" \
    -n "cvcmd md5" "${cvcmd}md5_hash" \
    -n "cvcmd sha1" "${cvcmd}sha1_hash" \
    -n "cvcmd sha256" "${cvcmd}sha256_hash" \
    -n "cvcmd without digest" "${cvcmd}none" >"$work/hyperfine.log"

CORVALE_DIGEST_FILE=$file "$build/bench/digest_bench" --benchmark_filter='BM_File' \
    --benchmark_min_time=2 --benchmark_format=json >"$work/bench.json" 2>/dev/null

python3 - "$work/times.json" "$work/bench.json" "$(stat -c %s "$file")" <<'EOF'
import json, sys
times, bench, size = json.load(open(sys.argv[1])), json.load(open(sys.argv[2])), int(sys.argv[3])
print(f"file: {size} bytes (256 MiB), page cache; MB = 10^6 bytes")
print(f"{'command':28} {'mean s':>8} {'MB/s':>8} {'best MB/s':>10}")
for r in times["results"]:
    print(f"{r['command']:28} {r['mean']:8.3f} {size / r['mean'] / 1e6:8.0f} {size / r['min'] / 1e6:10.0f}")
print(f"{'in process (digest_bench)':28}")
for b in bench["benchmarks"]:
    print(f"  {b['name']:26} {b['real_time'] / 1000:8.3f} {b['bytes_per_second'] / 1e6:8.0f}")
EOF
