#!/bin/bash
# Whole-scan benchmark: makes a library of video clips with ffmpeg (once), then runs veradon-scan
# over it twice with one container, so the second scan shows the fingerprint cache at work.
#
#   bench/scan-library-bench.sh [--build DIR] [--library DIR] [--originals N]
#
# The library (default /tmp/veradon-scan-library) holds N original clips (default 120) of 3 to 6
# seconds and, made from the first of them, byte-identical copies, re-encodes, half-size copies,
# remuxes and letterboxed copies (N/6 each), plus black clips and damaged files: 2.2 N files in all.
# It is kept between runs; delete it to make a new one.
set -euo pipefail

build=build
library=/tmp/veradon-scan-library
originals=120
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$2; shift 2 ;;
    --library) library=$2; shift 2 ;;
    --originals) originals=$2; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--library DIR] [--originals N]" >&2; exit 2 ;;
    esac
done
scan=$build/tools/veradon-scan/veradon-scan
[ -x "$scan" ] || { echo "$scan is missing: build the project first" >&2; exit 2; }

ff() { ffmpeg -v error -nostdin -y "$@"; }

make_library() {
    local dir=$1 n=$2 derived=$(( $2 / 6 ))
    mkdir -p "$dir/originals" "$dir/copies" "$dir/reencoded" "$dir/small" "$dir/remuxed" "$dir/letterboxed" "$dir/other"
    for i in $(seq 1 "$n"); do
        local duration=$(( 3 + i % 4 )) source
        case $(( i % 3 )) in
        0) source="gradients=seed=$i:n=$(( 2 + i % 6 )):speed=0.03:size=320x240:rate=25" ;;
        1) local flip=""
           [ $(( i / 3 )) -lt 24 ] || flip=",vflip"
           source="testsrc2=size=320x240:rate=25,rotate=a=$(( (i / 3) % 24 * 15 ))*PI/180:fillcolor=gray$flip" ;;
        2) source="gradients=seed=$(( 100000 + i )):type=$(( i % 4 )):size=320x240:rate=25" ;;
        esac
        ff -f lavfi -i "$source" -t "$duration" -c:v libx264 -preset ultrafast -crf 28 -pix_fmt yuv420p \
            "$dir/originals/clip-$i.mp4"
    done
    for i in $(seq 1 "$derived"); do
        local original=$dir/originals/clip-$i.mp4
        cp "$original" "$dir/copies/clip-$i-copy.mp4"
        ff -i "$original" -c:v libx264 -preset ultrafast -crf 34 "$dir/reencoded/clip-$i.mp4"
        ff -i "$original" -vf scale=160:120 -c:v libx264 -preset ultrafast "$dir/small/clip-$i.mp4"
        ff -i "$original" -c copy "$dir/remuxed/clip-$i.mkv"
        ff -i "$original" -vf "scale=320:180,pad=320:240:0:30" -c:v libx264 -preset ultrafast \
            "$dir/letterboxed/clip-$i.mp4"
    done
    for i in 1 2; do
        ff -f lavfi -i "color=black:size=320x240:rate=25:duration=$(( 3 + i ))" -c:v libx264 -preset ultrafast \
            "$dir/other/black-$i.mp4"
        head -c 65536 /dev/urandom > "$dir/other/damaged-$i.mp4"
    done
}

if [ ! -d "$library" ]; then
    echo "making the library in $library ..." >&2
    started=$(date +%s)
    make_library "$library" "$originals"
    echo "made $(find "$library" -type f | wc -l) files in $(( $(date +%s) - started )) s" >&2
fi

container=$(mktemp -d /tmp/veradon-scan-container-XXXXXX)
trap 'rm -rf "$container"' EXIT
echo "library: $library ($(find "$library" -type f | wc -l) files, $(du -sh "$library" | cut -f1))"
for run in first second; do
    "$scan" --precision confident --container "$container" "$library" 2>"$container/$run.log" >"$container/$run.json"
    echo "$run scan: $(grep '^summary ' "$container/$run.log" | sed 's/^summary //')"
    echo "$run scan: $(grep -c '"members"' "$container/$run.json") groups, $(grep -c '^warning: ' "$container/$run.log") warnings"
done
