#!/usr/bin/env bash
# Drives the real `veradon` program as a user does, through the desktop's accessibility tree, on a
# virtual display: see veradon-program-test.py for the journeys. This script checks the tools, starts
# the display and runs the driver under a private session bus. Skipped (exit 77) when a tool is
# missing: Xvfb, xdotool, ffmpeg, dbus-run-session, the accessibility bus launcher, pyatspi.
#   veradon-program-test.sh VERADON [VERADON-MERGE-CHILD [VERADON-MONITOR VERADON-SCAN]]
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)

for tool in Xvfb xdotool ffmpeg dbus-run-session; do
    if ! command -v "$tool" > /dev/null 2>&1; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
. "$here/../support/virtual-display.sh"
launcher=$accessibility_bus_launcher
if [ ! -x "$launcher" ]; then
    echo "skipped: $launcher is not installed (at-spi2-core)"
    exit 77
fi
# pyatspi comes with the system's Python (python3-pyatspi), whatever else is first on PATH.
python=
for candidate in /usr/bin/python3 python3; do
    if "$candidate" -c 'import pyatspi' > /dev/null 2>&1; then
        python=$candidate
        break
    fi
done
if [ -z "$python" ]; then
    echo "skipped: pyatspi is not installed (python3-pyatspi)"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/veradon-program-test.XXXXXX")
cleanup() {
    stop_virtual_display
    rm -rf "$work"
}
trap cleanup EXIT
start_virtual_display "$work"

dbus-run-session -- "$python" "$here/veradon-program-test.py" "$program" "$work" "$launcher" "${2:-}" "${3:-}" "${4:-}"
