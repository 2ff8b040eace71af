#!/usr/bin/env bash
# cvcmd beside other tools doing the same work, run by hand (not in CI).
#
# Workloads, each built in a temporary folder (on /dev/shm when there is one, so the disk does not
# dominate) and removed at the end:
#   preview 10k   previewing "*.TXT" -> "*.txt" on 10,000 files: cvcmd /p, mmv -n, rename -n
#   rename 10k    the same renamed: cvcmd, mmv, rename (Perl)
#   rename 100k   100,000 files in one folder: cvcmd, a bare renameat2 loop (renameat2_loop.c),
#                 and cvcmd working its names out in turn ("cvcmd-inturn": run under a finite
#                 address-space limit, 8 GB through prlimit, so it starts no second thread);
#                 and cvcmd's peak memory (/usr/bin/time), from one more run
#   exif 1k       1,000 JPEGs renamed to "<DateTimeOriginal, colons as dots><name>": cvcmd with
#                 "FileName prefix exif_data Property:DateTimeOriginal", exiv2 -r mv
#   digests       the CRC-32, MD5, SHA-1 and SHA-256 of one 256 MiB file: cvcmd /p with
#                 "FileName suffix file_<digest>", libdeflate and zlib (crc32_*.c, 128 KiB reads),
#                 openssl dgst, md5sum/sha1sum/sha256sum; "cvcmd, no digest" previews the same file
#                 with a rule that reads nothing (process start and listing only); "net" rows give a
#                 cvcmd digest's median less that one
# The tools of a workload run interleaved, ROUNDS times (cvcmd first in odd rounds, last in even
# ones); a renaming workload's folder is made afresh before every run. Every run's result is
# checked: the exit status, the names present and their count, the digests equal to the peers'.
# Printed per workload: each tool's median time, and cvcmd/peer as the ratio of the medians with
# the lowest and highest ratio of one round's two times. Exit status 1 when any check failed.
#
# usage: bench/peers.sh
#   CVCMD      cvcmd to run (default: build/bin/cvcmd); PropertyTag.txt is taken from beside it
#   MKCVR      rule-file compiler (default: corvale-mkcvr in the tools folder of cvcmd's build)
#   ROUNDS     rounds per workload (default 10)
#   WORKLOADS  which to run (default: "preview10k rename10k rename100k exif1k digests")
#   CC         C compiler for the helper programs (default: cc)
set -uo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
cvcmd_src=$(realpath "${CVCMD:-$root/build/bin/cvcmd}")
mkcvr=${MKCVR:-$(dirname "$cvcmd_src")/../tools/corvale-mkcvr}
rounds=${ROUNDS:-10}
workloads=${WORKLOADS:-preview10k rename10k rename100k exif1k digests}
cc=${CC:-cc}

die() { echo "peers.sh: $*" >&2; exit 2; }
[[ -x $cvcmd_src ]] || die "no cvcmd at $cvcmd_src (build first, or set CVCMD)"
[[ -x $mkcvr ]] || die "no corvale-mkcvr at $mkcvr (set MKCVR)"
[[ $rounds =~ ^[1-9][0-9]*$ ]] || die "ROUNDS must be a positive number"
for tool in "$cc" perl prlimit mmv rename exiv2 exiftool convert openssl md5sum sha1sum sha256sum; do
    command -v "$tool" >/dev/null || die "missing tool: $tool (scripts/setup.sh installs the peers)"
done
rename --version 2>/dev/null | grep -qi 'file::rename\|perl' || die "rename is not the Perl rename (package rename)"

base=${TMPDIR:-/tmp}
[[ -d /dev/shm && -w /dev/shm ]] && base=/dev/shm
work=$(mktemp -d "$base/corvale-peers.XXXXXX") || die "cannot make a temporary folder"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/prog/favorite" "$work/xdg" "$work/bin" "$work/times" "$work/out"
export XDG_DATA_HOME=$work/xdg

# cvcmd looks for its rules in favorite/ beside the executable: a copy in a program folder of ours.
cp "$cvcmd_src" "$work/prog/cvcmd"
# With it the files it loads from its folder: the tag table and the reader modules.
for shipped in PropertyTag.txt corvale-digest.so corvale-exif.so corvale-media.so; do
    [[ -f $(dirname "$cvcmd_src")/$shipped ]] && cp "$(dirname "$cvcmd_src")/$shipped" "$work/prog/"
done
cvcmd=$work/prog/cvcmd
add_rule() {  # name, rule lines
    local name=$1
    shift
    printf '%s\n' "$@" >"$work/$name.rules"
    "$mkcvr" "$work/$name.rules" "$work/prog/favorite/$name.cvr" || die "corvale-mkcvr failed on $name"
}
add_rule lowerext 'FileExtension lowercase all'
add_rule exifdate 'FileName prefix exif_data Property:DateTimeOriginal'
add_rule nodigest 'FileName suffix "x"'
for d in crc32_code md5_hash sha1_hash sha256_hash; do add_rule "$d" "FileName suffix file_$d"; done

"$cc" -O2 -o "$work/bin/renameat2_loop" "$root/bench/renameat2_loop.c" || die "cannot build renameat2_loop"
"$cc" -O2 -o "$work/bin/crc32_libdeflate" "$root/bench/crc32_libdeflate.c" -ldeflate \
    || die "cannot build crc32_libdeflate (libdeflate-dev)"
"$cc" -O2 -o "$work/bin/crc32_zlib" "$root/bench/crc32_zlib.c" -lz || die "cannot build crc32_zlib (zlib1g-dev)"

failures=0
fail() {
    echo "CHECK FAILED: $*" >&2
    failures=$((failures + 1))
}

# timed WORKLOAD TOOL COMMAND...: runs the command with its output in $work/out/last (standard
# error in last.err) and appends its wall time in seconds to the tool's list; returns its status.
timed() {
    local workload=$1 tool=$2
    shift 2
    mkdir -p "$work/times/$workload"
    local t0=${EPOCHREALTIME/./} status
    "$@" >"$work/out/last" 2>"$work/out/last.err"
    status=$?
    local t1=${EPOCHREALTIME/./}
    echo "$(((t1 - t0) / 1000000)).$(printf '%06d' $(((t1 - t0) % 1000000)))" >>"$work/times/$workload/$tool"
    return $status
}

# The order of the tools in one round: as given in odd rounds, reversed in even ones.
round_order() {
    local round=$1
    shift
    if ((round % 2)); then printf '%s\n' "$@"; else printf '%s\n' "$@" | tac; fi
}

make_txt_files() {  # folder, count: f000001.TXT ... in a fresh folder
    rm -rf "$1" && mkdir -p "$1" || die "cannot make $1"
    (cd "$1" && perl -e 'for (1 .. $ARGV[0]) { open(my $f, ">", sprintf("f%06d.TXT", $_)) or die "$!\n" }' "$2") \
        || die "cannot make the files in $1"
}

count_names() { find "$1" -mindepth 1 -maxdepth 1 -name "$2" | wc -l; }

check_renamed() {  # tool, folder, count
    local upper lower all
    upper=$(count_names "$2" '*.TXT')
    lower=$(count_names "$2" '*.txt')
    all=$(count_names "$2" '*')
    [[ $upper -eq 0 && $lower -eq $3 && $all -eq $3 && -f $2/f000001.txt ]] \
        || fail "$1: $lower of $3 names renamed, $upper left, $all entries"
}

check_untouched() {  # tool, folder, count
    local upper all
    upper=$(count_names "$2" '*.TXT')
    all=$(count_names "$2" '*')
    [[ $upper -eq $3 && $all -eq $3 ]] || fail "$1 (preview): the folder changed ($upper of $3 left, $all entries)"
}

check_lines() {  # tool, expected count, pattern counted in the output, sample line
    local n
    n=$(grep -c -- "$3" "$work/out/last")
    [[ $n -eq $2 ]] || fail "$1: $n result lines, $2 expected"
    grep -qF -- "$4" "$work/out/last" || fail "$1: no line \"$4\""
}

perl_rename() (  # folder, options: the Perl rename on every *.TXT of the folder (in a subshell)
    cd "$1" || exit
    shift
    rename "$@" 's/\.TXT\z/.txt/' -- *.TXT
)

# ---- workloads ----

preview10k() {
    local dir=$work/w/preview n=10000 r tool
    make_txt_files "$dir" $n
    for ((r = 1; r <= rounds; r++)); do
        for tool in $(round_order $r cvcmd mmv rename); do
            case $tool in
            cvcmd)
                timed preview10k cvcmd "$cvcmd" "/f=$dir/*" /r=lowerext /p || fail "cvcmd /p exit status $?"
                check_lines "cvcmd /p" $n 'will be renamed to ---> "' "File \"$dir/f000001.TXT\" will be renamed to ---> \"$dir/f000001.txt\"."
                ;;
            mmv)
                timed preview10k mmv mmv -n "$dir/*.TXT" "$dir/#1.txt" || fail "mmv -n exit status $?"
                check_lines "mmv -n" $n ' -> ' "$dir/f000001.TXT -> $dir/f000001.txt"
                ;;
            rename)
                timed preview10k rename perl_rename "$dir" -n || fail "rename -n exit status $?"
                check_lines "rename -n" $n '^rename(' "rename(f000001.TXT, f000001.txt)"
                ;;
            esac
            check_untouched "$tool" "$dir" $n
        done
    done
}

rename10k() {
    local dir=$work/w/rename10k n=10000 r tool
    for ((r = 1; r <= rounds; r++)); do
        for tool in $(round_order $r cvcmd mmv rename); do
            make_txt_files "$dir" $n
            case $tool in
            cvcmd)
                timed rename10k cvcmd "$cvcmd" "/f=$dir/*" /r=lowerext || fail "cvcmd exit status $?"
                check_lines cvcmd $n 'result: OK\.' "File \"$dir/f000001.TXT\" renamed to ---> \"$dir/f000001.txt\", result: OK."
                ;;
            mmv) timed rename10k mmv mmv "$dir/*.TXT" "$dir/#1.txt" || fail "mmv exit status $?" ;;
            rename) timed rename10k rename perl_rename "$dir" || fail "rename exit status $?" ;;
            esac
            check_renamed "$tool" "$dir" $n
        done
    done
}

rename100k() {
    local dir=$work/w/rename100k n=100000 r tool
    for ((r = 1; r <= rounds; r++)); do
        for tool in $(round_order $r cvcmd renameat2 cvcmd-inturn); do
            make_txt_files "$dir" $n
            case $tool in
            cvcmd)
                timed rename100k cvcmd "$cvcmd" "/f=$dir/*" /r=lowerext || fail "cvcmd exit status $?"
                check_lines cvcmd $n 'result: OK\.' "File \"$dir/f000001.TXT\" renamed to ---> \"$dir/f000001.txt\", result: OK."
                ;;
            cvcmd-inturn)
                timed rename100k cvcmd-inturn prlimit --as=8000000000 "$cvcmd" "/f=$dir/*" /r=lowerext \
                    || fail "cvcmd-inturn exit status $?"
                check_lines cvcmd-inturn $n 'result: OK\.' "File \"$dir/f000001.TXT\" renamed to ---> \"$dir/f000001.txt\", result: OK."
                ;;
            renameat2)
                timed rename100k renameat2 "$work/bin/renameat2_loop" "$dir" .TXT .txt || fail "renameat2_loop exit status $?"
                ;;
            esac
            check_renamed "$tool" "$dir" $n
        done
    done
    # Peak memory, from one more run outside the timed ones.
    if [[ -x /usr/bin/time ]]; then
        make_txt_files "$dir" $n
        /usr/bin/time -f %M -o "$work/times/rename100k-peak-kb" "$cvcmd" "/f=$dir/*" /r=lowerext >/dev/null 2>&1 \
            || fail "cvcmd (memory run) exit status $?"
        check_renamed "cvcmd (memory run)" "$dir" $n
    fi
}

exif1k() {
    local src=$work/w/exif-src dir=$work/w/exif n=1000 i r tool
    rm -rf "$src" && mkdir -p "$src"
    convert -size 64x48 gradient:'#204080-#e0c060' -quality 85 "$src/base.jpg" || die "convert failed"
    # Every picture gets its own capture time, 14:00:01 onwards, in one exiftool run.
    : >"$work/exif.args"
    : >"$work/exif.expected"
    for ((i = 1; i <= n; i++)); do
        local name time
        name=$(printf 'IMG_%04d.jpg' $i)
        time=$(printf '14:%02d:%02d' $((i / 60)) $((i % 60)))
        cp "$src/base.jpg" "$src/$name"
        printf -- '-DateTimeOriginal=2010:05:17 %s\n%s\n-execute\n' "$time" "$src/$name" >>"$work/exif.args"
        printf '2010.05.17 %s%s\n' "${time//:/.}" "$name" >>"$work/exif.expected"
    done
    rm "$src/base.jpg"
    exiftool -@ "$work/exif.args" -common_args -q -q -overwrite_original >/dev/null || die "exiftool failed"
    sort -o "$work/exif.expected" "$work/exif.expected"
    for ((r = 1; r <= rounds; r++)); do
        for tool in $(round_order $r cvcmd exiv2); do
            rm -rf "$dir" && cp -a "$src" "$dir"
            case $tool in
            cvcmd)
                timed exif1k cvcmd "$cvcmd" "/f=$dir/*.jpg" /r=exifdate || fail "cvcmd exit status $?"
                ;;
            exiv2)
                timed exif1k exiv2 exiv2 -r '%Y.%m.%d %H.%M.%S:basename:' mv "$dir"/*.jpg \
                    || fail "exiv2 exit status $?"
                ;;
            esac
            ls "$dir" | sort | cmp -s - "$work/exif.expected" \
                || fail "$tool: the names differ from the expected ones: $(ls "$dir" | sort | diff - "$work/exif.expected" | head -3 | tr '\n' ' ')"
        done
    done
}

digests() {
    local file=$work/w/digest/data.bin r tool value
    mkdir -p "$(dirname "$file")"
    head -c $((256 * 1024 * 1024)) /dev/urandom >"$file" || die "cannot write the 256 MiB file"
    declare -A expected=()
    # Reference values, read once before the timed rounds.
    expected[crc32]=$("$work/bin/crc32_zlib" "$file")
    expected[md5]=$(md5sum "$file" | cut -d' ' -f1)
    expected[sha1]=$(sha1sum "$file" | cut -d' ' -f1)
    expected[sha256]=$(sha256sum "$file" | cut -d' ' -f1)
    local tools=(cvcmd-none cvcmd-crc32 libdeflate-crc32 zlib-crc32 cvcmd-md5 openssl-md5 md5sum-md5
                 cvcmd-sha1 openssl-sha1 sha1sum-sha1 cvcmd-sha256 openssl-sha256 sha256sum-sha256)
    for ((r = 1; r <= rounds; r++)); do
        for tool in $(round_order $r "${tools[@]}"); do
            local algorithm=${tool#*-} rule
            case $tool in
            cvcmd-none)
                timed digests "$tool" "$cvcmd" "/f=$file" /r=nodigest /p || fail "$tool exit status $?"
                check_lines "$tool" 1 'will be renamed' "---> \"${file%.bin}x.bin\""
                continue
                ;;
            cvcmd-*)
                case $algorithm in crc32) rule=crc32_code ;; *) rule=${algorithm}_hash ;; esac
                timed digests "$tool" "$cvcmd" "/f=$file" "/r=$rule" /p || fail "$tool exit status $?"
                value=$(tr -d '\r' <"$work/out/last" | sed -n 's/.*---> ".*\/data\([0-9A-Fa-f]*\)\.bin"\.$/\1/p')
                ;;
            libdeflate-crc32) timed digests "$tool" "$work/bin/crc32_libdeflate" "$file"; value=$(cat "$work/out/last") ;;
            zlib-crc32) timed digests "$tool" "$work/bin/crc32_zlib" "$file"; value=$(cat "$work/out/last") ;;
            openssl-*)
                timed digests "$tool" openssl dgst "-$algorithm" "$file"
                value=$(sed -n 's/.*= *//p' "$work/out/last")
                ;;
            *sum-*)
                timed digests "$tool" "${tool%%-*}" "$file"
                value=$(cut -d' ' -f1 "$work/out/last")
                ;;
            esac
            [[ ${value^^} == "${expected[$algorithm]^^}" ]] \
                || fail "$tool: digest \"$value\", expected \"${expected[$algorithm]}\""
        done
    done
}

# ---- report ----

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# row WORKLOAD TOOL [CVCMD-TOOL]: the tool's median; with a cvcmd list, the ratios to it.
row() {
    local workload=$1 tool=$2 mine=${3:-} dir=$work/times/$1
    [[ -f $dir/$tool ]] || return
    local m
    m=$(median "$dir/$tool")
    if [[ -z $mine ]]; then
        printf '  %-22s %9.3f\n' "$tool" "$m"
        return
    fi
    local mc
    mc=$(median "$dir/$mine")
    paste "$dir/$mine" "$dir/$tool" | awk -v name="$tool" -v m="$m" -v mc="$mc" '
        { r = $1 / $2; if (NR == 1 || r < lo) lo = r; if (NR == 1 || r > hi) hi = r }
        END { printf "  %-22s %9.3f %12.2f   %.2f-%.2f\n", name, m, mc / m, lo, hi }'
}

# net WORKLOAD TOOL BASE: the tool's median less the base's (cvcmd's own start-up and listing).
net() {
    local dir=$work/times/$1
    [[ -f $dir/$2 && -f $dir/$3 ]] || return
    awk -v a="$(median "$dir/$2")" -v b="$(median "$dir/$3")" -v name="$2" \
        'BEGIN { printf "  %-22s %9.3f   (median less cvcmd-none)\n", name " net", a - b }'
}

report() {
    printf '\n%d rounds, folders on %s; times in seconds (wall clock, process start included)\n' "$rounds" "$base"
    printf '  %-22s %9s %12s   %s\n' tool median cvcmd/peer "per-round min-max"
    local w
    for w in $workloads; do
        case $w in
        preview10k)
            echo "preview 10,000 files (*.TXT -> *.txt, nothing renamed)"
            row $w cvcmd; row $w mmv cvcmd; row $w rename cvcmd ;;
        rename10k)
            echo "rename 10,000 files (*.TXT -> *.txt)"
            row $w cvcmd; row $w mmv cvcmd; row $w rename cvcmd ;;
        rename100k)
            echo "rename 100,000 files in one folder"
            row $w cvcmd; row $w renameat2 cvcmd; row $w cvcmd-inturn cvcmd
            [[ -f $work/times/rename100k-peak-kb ]] \
                && printf '  %-22s %9.1f MB\n' "cvcmd peak memory" "$(awk '{ print $1 / 1024 }' "$work/times/rename100k-peak-kb")" ;;
        exif1k)
            echo "rename 1,000 JPEGs by EXIF DateTimeOriginal"
            row $w cvcmd; row $w exiv2 cvcmd ;;
        digests)
            echo "digests of one 256 MiB file"
            row $w cvcmd-none
            row $w cvcmd-crc32; net $w cvcmd-crc32 cvcmd-none
            row $w libdeflate-crc32 cvcmd-crc32; row $w zlib-crc32 cvcmd-crc32
            row $w cvcmd-md5; net $w cvcmd-md5 cvcmd-none
            row $w openssl-md5 cvcmd-md5; row $w md5sum-md5 cvcmd-md5
            row $w cvcmd-sha1; net $w cvcmd-sha1 cvcmd-none
            row $w openssl-sha1 cvcmd-sha1; row $w sha1sum-sha1 cvcmd-sha1
            row $w cvcmd-sha256; net $w cvcmd-sha256 cvcmd-none
            row $w openssl-sha256 cvcmd-sha256; row $w sha256sum-sha256 cvcmd-sha256 ;;
        esac
    done
}

for w in $workloads; do
    case $w in
    preview10k | rename10k | rename100k | exif1k | digests) echo "running $w ..." >&2; $w ;;
    *) die "unknown workload: $w" ;;
    esac
    rm -rf "$work/w"
done
report
if ((failures > 0)); then
    echo "$failures result checks failed" >&2
    exit 1
fi
