#!/bin/bash
# Where a scan's time and memory go: makes a library of about N video clips with ffmpeg (once), then
# runs scan-cost-bench over it, which prints the window's CPU against veradon-scan's (offscreen, and
# the application's own window on a virtual X display with the accessibility bridge on, as a user
# runs it, when Xvfb, dbus-run-session and the accessibility bus launcher are installed; elsewhere
# on the caller's display, if any) with its frames a second while scanning, the cold CPU
# against the decode floor, a warm rescan's milliseconds a file against its floor, the database's
# bytes a video and the window's memory after three cached rescans.
#
#   bench/scan-cost-bench.sh [--build DIR] [--library DIR] CLIPS
#
# The library (default /tmp/veradon-scan-cost-CLIPS) is kept between runs; delete it to make a new one.
set -euo pipefail

build=build
library=
clips=
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$2; shift 2 ;;
    --library) library=$2; shift 2 ;;
    -*) clips=; break ;; # an unknown option: the usage below
    *) clips=$1; shift ;;
    esac
done
case "$clips" in
'' | *[!0-9]*) echo "usage: $0 [--build DIR] [--library DIR] CLIPS" >&2; exit 2 ;;
esac
[ "$clips" -ge 30 ] || { echo "$0: at least 30 clips" >&2; exit 2; }
library=${library:-/tmp/veradon-scan-cost-$clips}
scan=$build/tools/veradon-scan/veradon-scan
bench=$build/bench/scan-cost-bench
for program in "$scan" "$bench"; do
    [ -x "$program" ] || { echo "$program is missing: build veradon-scan and scan-cost-bench first" >&2; exit 2; }
done

. "$(dirname "$0")/scan-library.sh"

if [ ! -d "$library" ]; then
    echo "making the library in $library ..." >&2
    # N originals give N + 5 (N/6) + 4 files.
    make_library "$library" $(( (clips - 4) * 6 / 11 ))
fi
echo "library: $library ($(find "$library" -type f | wc -l) files, $(du -sh "$library" | cut -f1))"

. "$(dirname "$0")/../tests/support/virtual-display.sh"
launcher=$accessibility_bus_launcher
if ! command -v Xvfb > /dev/null 2>&1 || ! command -v dbus-run-session > /dev/null 2>&1 || [ ! -x "$launcher" ]; then
    echo "no Xvfb, dbus-run-session or $launcher: the real window runs on \$DISPLAY (${DISPLAY:-none})" >&2
    exec "$bench" "$scan" "$library"
fi

# A display of its own, a session bus of its own and on it the accessibility bus, which the window's
# accessibility bridge talks to.
work=$(mktemp -d "${TMPDIR:-/tmp}/veradon-scan-cost-display.XXXXXX")
cleanup() {
    stop_virtual_display
    rm -rf "$work"
}
trap cleanup EXIT
start_virtual_display "$work"
dbus-run-session -- bash -c '
    "$1" --launch-immediately > /dev/null 2>&1 &
    bus=$!
    shift
    status=0
    "$@" || status=$?
    kill "$bus" 2> /dev/null || true
    exit "$status"' bash "$launcher" "$bench" "$scan" "$library"
