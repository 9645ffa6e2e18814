#!/bin/bash
# Scan robustness benchmark: two generated libraries in a temporary folder, each scanned once with
# veradon-scan, printing its figures.
#
#   bench/scan-robustness-bench.sh [--build DIR] [--empty N] [--text N] [--copies N]
#
# 1. Unreadable files: N empty ".mp4" files (default 10,000) and N text files named ".mkv" (default
#    1,000). Prints the scan time and how often ffprobe was started (it should be never: the
#    in-process back end's answer for such files is final).
# 2. Byte-identical copies: N copies (default 1,000) of one small clip. Prints the time after the
#    last full hash, the peak memory against a scan of two copies (the baseline), and the number of
#    decisions (N - 1 expected).
set -euo pipefail

build=build
empty=10000
text=1000
copies=1000
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$2; shift 2 ;;
    --empty) empty=$2; shift 2 ;;
    --text) text=$2; shift 2 ;;
    --copies) copies=$2; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--empty N] [--text N] [--copies N]" >&2; exit 2 ;;
    esac
done
scan=$build/tools/veradon-scan/veradon-scan
[ -x "$scan" ] || { echo "$scan is missing: build the project first" >&2; exit 2; }

work=$(mktemp -d /tmp/veradon-robustness-XXXXXX)
trap 'rm -rf "$work"' EXIT

field() { grep '^summary ' "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"; }

# Runs one scan over a folder; the summary line goes to $work/NAME.log.
run_scan() {
    local name=$1 folder=$2 container
    container=$(mktemp -d "$work/container-XXXXXX")
    "$scan" --precision confident --container "$container" "$folder" 2>"$work/$name.log" >"$work/$name.json"
    rm -rf "$container"
}

# --- 1. unreadable files ---
mkdir -p "$work/unreadable"
for i in $(seq 1 "$empty"); do : > "$work/unreadable/empty-$i.mp4"; done
for i in $(seq 1 "$text"); do echo "just some text, number $i" > "$work/unreadable/notes-$i.mkv"; done
run_scan unreadable "$work/unreadable"
echo "unreadable files: $empty empty .mp4 + $text text .mkv:" \
     "seconds=$(field "$work/unreadable.log" seconds)" \
     "ffprobeRuns=$(field "$work/unreadable.log" ffprobeRuns)" \
     "groups=$(grep -c '"members"' "$work/unreadable.json" || true)"

# --- 2. byte-identical copies ---
clip=$work/clip.mp4
ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=320x240:rate=25:duration=4" -c:v libx264 -preset ultrafast \
    -pix_fmt yuv420p "$clip"
mkdir -p "$work/two" "$work/copies"
cp "$clip" "$work/two/a.mp4"
cp "$clip" "$work/two/b.mp4"
for i in $(seq 1 "$copies"); do cp "$clip" "$work/copies/copy-$i.mp4"; done
run_scan baseline "$work/two"
run_scan copies "$work/copies"
baseline=$(field "$work/baseline.log" peakMemoryMiB)
peak=$(field "$work/copies.log" peakMemoryMiB)
echo "byte-identical copies: $copies of a $(stat -c %s "$clip")-byte clip:" \
     "seconds=$(field "$work/copies.log" seconds)" \
     "afterHashingSeconds=$(field "$work/copies.log" afterHashingSeconds)" \
     "peakMemoryMiB=$peak baselinePeakMemoryMiB=$baseline aboveBaselineMiB=$(( peak - baseline ))" \
     "decisions=$(field "$work/copies.log" decisions)" \
     "groups=$(grep -c '"members"' "$work/copies.json" || true)"
