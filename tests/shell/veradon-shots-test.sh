#!/usr/bin/env bash
# Runs veradon-shots over a few generated clips (a clip, its copy and another clip) and checks that it
# writes a PNG of every screen and sheet it knows. Skipped (exit 77) without ffmpeg.
set -euo pipefail
shots=$1
command -v ffmpeg >/dev/null 2>&1 || exit 77
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/library/a" "$work/library/b"
ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:v libx264 -pix_fmt yuv420p \
  "$work/library/a/clip.mp4"
cp "$work/library/a/clip.mp4" "$work/library/b/clip-copy.mp4"
ffmpeg -v error -nostdin -y -f lavfi -i mandelbrot=size=160x120:rate=25 -t 2 -c:v libx264 -pix_fmt yuv420p \
  "$work/library/a/other.mp4"
"$shots" "$work/out" "$work/library" > "$work/written.txt" 2> "$work/log.txt" || { cat "$work/log.txt"; exit 1; }
for name in results-files results-folders results-bundles results-selected results-narrow confirmation-alert \
    cleanup-report results-moving archive-export-card main-cleanup-finished main-window main-window-sidebar \
    settings-general settings-scan settings-cleanup settings-privacy settings-advanced settings-consent-alert \
    settings-scan-narrow settings-cleanup-preferred settings-reset-alert settings-notice settings-archive-card \
    review-window review-trash-confirmation review-compare-sheet review-compare-sheet-all review-merge-confirmation \
    review-filtered-empty review-empty update-checking update-up-to-date update-downloading update-ready \
    update-failed; do
  if [ ! -s "$work/out/$name.png" ]; then
    echo "veradon-shots did not write $name.png"
    cat "$work/written.txt" "$work/log.txt"
    exit 1
  fi
done
# The library is only read.
[ -f "$work/library/a/clip.mp4" ] && [ -f "$work/library/b/clip-copy.mp4" ] && [ -f "$work/library/a/other.mp4" ]
echo "veradon-shots wrote $(wc -l < "$work/written.txt") images"
