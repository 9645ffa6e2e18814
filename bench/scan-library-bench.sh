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

. "$(dirname "$0")/scan-library.sh"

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
