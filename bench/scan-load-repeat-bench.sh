#!/bin/bash
# Scan-under-load benchmark: two generated folders, each scanned again and again by veradon-scan
# (a fresh store every time) while busy loops and other scans load the machine, printing how many
# different results each folder gave (1 is the only right figure) and the load seen.
#
#   bench/scan-load-repeat-bench.sh [--build DIR] [--runs N] [--loops N] [--others N]
#
# 1. damaged: a copy of a 14-s clip whose last 0.7 s have bytes flipped, beside an intact 250 kb/s
#    copy of the clip.
# 2. recording: a screen recording (text typed on a still background, fades at either end, with
#    sound) and 10 copies of it at other sizes, bit rates, codecs, with bars, at half frame rate.
# Each is scanned N times (default 30) with --precision allVisual, one scan at a time, beside
# --loops busy loops (default 16) and --others scans (default 4) of a copy of both folders. The
# results are kept (their folder is printed) when they differ, or when VERADON_KEEP_RESULTS is set.
set -euo pipefail

build=build
runs=30
loops=16
others=4
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --loops) loops=$2; shift 2 ;;
    --others) others=$2; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--runs N] [--loops N] [--others N]" >&2; exit 2 ;;
    esac
done
scan=$(realpath "$build/tools/veradon-scan/veradon-scan")
[ -x "$scan" ] || { echo "$scan is missing: build the project first" >&2; exit 2; }

work=$(mktemp -d /tmp/veradon-load-repeat-XXXXXX)
helpers=()
stop_helpers() {
    for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap 'stop_helpers; rm -rf "$work"' EXIT

encode() { ffmpeg -v error -nostdin -y "$@"; }

# --- the damaged pair ---
mkdir -p "$work/damaged"
encode -f lavfi -i "testsrc2=size=320x240:rate=25:duration=14" -f lavfi -i "sine=frequency=330:duration=14" \
    -c:v libx264 -preset veryfast -crf 18 -g 25 -pix_fmt yuv420p -c:a aac "$work/source.mp4"
encode -i "$work/source.mp4" -c:v libx264 -preset veryfast -b:v 250k -pix_fmt yuv420p -an \
    "$work/damaged/intact-copy.mp4"
# Flip the last bytes of the video packets of the last 0.7 s, in place of a copy.
cp "$work/source.mp4" "$work/damaged/damaged-copy.mp4"
ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,pos,size -of csv=p=0 \
    "$work/source.mp4" >"$work/packets.csv"
python3 - "$work/damaged/damaged-copy.mp4" "$work/packets.csv" <<'EOF'
import sys
path, packets = sys.argv[1], sys.argv[2]
data = bytearray(open(path, 'rb').read())
for line in open(packets):
    time, size, pos = line.strip().split(',')[:3]
    if pos != 'N/A' and float(time) >= 13.3 and int(size) >= 32:
        end = int(pos) + int(size)
        for at in range(end - min(100000, int(size) - 16), end):
            data[at] ^= 0x5A
open(path, 'wb').write(data)
EOF

# --- the screen recording and its copies ---
font=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
[ -f "$font" ] || { echo "$font is missing (fonts-dejavu-core)" >&2; exit 2; }
mkdir -p "$work/recording"
graph="color=c=black:s=1280x720:r=30:d=0.04,geq=lum='90+25*sin(X/60)*cos(Y/45)+15*sin((X+2*Y)/17)':cb='150+10*sin(Y/80)':cr='110+8*cos(X/90)',loop=loop=-1:size=1,setpts=N/30/TB,trim=duration=8.5"
graph+=",drawbox=x=140:y=80:w=1000:h=560:color=0xFAFAFA:t=fill,drawbox=x=140:y=80:w=1000:h=36:color=0x3C3F41:t=fill"
graph+=",drawtext=fontfile=$font:text='main.cpp - editor':fontsize=18:fontcolor=0xDDDDDD:x=160:y=88"
typed=0.8
top=140
for line in "0 int main(int argc char** argv) {" "1 auto files = listVideos(argv[1]);" "1 for (auto& file in files) {" \
    "2 print(file.name);" "1 }" "1 return 0;" "0 }"; do
    read -r indent words <<<"$line"
    column=$((4 * indent))
    for word in $words; do
        x=$(awk -v c="$column" 'BEGIN { printf "%d", 170 + 24 * 0.602 * c + 0.5 }')
        graph+=",drawtext=fontfile=$font:text='$word':fontsize=24:fontcolor=0x202020:x=$x:y=$top+24-ascent:enable='gte(t,$typed)'"
        column=$((column + ${#word} + 1))
        typed=$(awk -v t="$typed" 'BEGIN { printf "%.2f", t + 0.3 }')
    done
    typed=$(awk -v t="$typed" 'BEGIN { printf "%.2f", t + 0.1 }')
    top=$((top + 36))
done
graph+=",fade=t=in:st=0:d=0.5,fade=t=out:st=8:d=0.5"
original=$work/recording/recording.mp4
encode -f lavfi -i "$graph" -f lavfi -i "sine=frequency=440:duration=8.5" -t 8.5 -c:v libx264 -preset veryfast \
    -crf 18 -pix_fmt yuv420p -g 60 -c:a aac "$original"
copy() { local name=$1; shift; encode -i "$original" "$@" "$work/recording/$name"; }
copy large.mp4 -vf scale=1920:1080 -c:v libx264 -preset veryfast -b:v 4M -c:a aac
copy half.mp4 -vf scale=640:360 -c:v libx264 -preset veryfast -crf 26 -c:a aac
copy quarter.mp4 -vf scale=320:180 -c:v libx264 -preset veryfast -b:v 15k -c:a aac
copy hevc.mp4 -vf scale=960:540 -c:v libx265 -preset ultrafast -crf 30 -x265-params log-level=error -tag:v hvc1 -c:a aac
copy vp9.webm -vf scale=640:360 -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 300k -c:a libopus
copy theora.mkv -vf scale=480:270 -c:v libtheora -q:v 5 -c:a libvorbis
copy mpeg4.avi -vf scale=640:360 -c:v mpeg4 -q:v 5 -bf 2 -c:a libmp3lame
copy letterboxed.mp4 -vf "scale=640:360,pad=640:480:0:60" -c:v libx264 -preset veryfast -crf 23 -c:a aac
copy halfrate.mp4 -vf "scale=640:360,fps=15" -c:v libx264 -preset veryfast -crf 23 -c:a aac
copy muted.mp4 -vf scale=640:360 -c:v libx264 -preset veryfast -crf 23 -an

# --- the load ---
for i in $(seq 1 "$loops"); do
    (while :; do :; done) &
    helpers+=($!)
done
# The other scans go over a copy of both folders, in their own stores, round and round.
cp -r "$work/damaged" "$work/other-damaged"
cp -r "$work/recording" "$work/other-recording"
for i in $(seq 1 "$others"); do
    (
        while :; do
            store=$(mktemp -d "$work/other-store-XXXXXX")
            "$scan" --precision allVisual --container "$store" "$work/other-damaged" "$work/other-recording" \
                >/dev/null 2>&1 || true
            rm -rf "$store"
        done
    ) &
    helpers+=($!)
done

load_now() { cut -d' ' -f1 /proc/loadavg; }

for folder in damaged recording; do
    mkdir -p "$work/results-$folder"
    lowest=""
    highest=""
    for run in $(seq 1 "$runs"); do
        store=$(mktemp -d "$work/store-XXXXXX")
        "$scan" --precision allVisual --container "$store" "$work/$folder" \
            >"$work/results-$folder/$run.json" 2>"$work/results-$folder/$run.log"
        rm -rf "$store"
        load=$(load_now)
        lowest=$(awk -v a="${lowest:-$load}" -v b="$load" 'BEGIN { print (b < a) ? b : a }')
        highest=$(awk -v a="${highest:-$load}" -v b="$load" 'BEGIN { print (b > a) ? b : a }')
    done
    distinct=$(sha256sum "$work/results-$folder"/*.json | cut -d' ' -f1 | sort -u | wc -l)
    groups=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["groups"]))' "$work/results-$folder/1.json")
    echo "$folder: runs=$runs distinctResults=$distinct groupsInFirst=$groups load=$lowest..$highest" \
         "cores=$(nproc) loops=$loops otherScans=$others"
    if [ -n "${VERADON_KEEP_RESULTS:-}" ] || [ "$distinct" -gt 1 ]; then
        sha256sum "$work/results-$folder"/*.json | sort | uniq -c -w64 | sed 's/^/    /'
        keep=/tmp/veradon-load-repeat-$folder-$(date +%s)
        cp -r "$work/results-$folder" "$keep"
        echo "    results kept in $keep"
    fi
done
