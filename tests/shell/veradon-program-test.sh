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
launcher=/usr/libexec/at-spi-bus-launcher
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
display_pid=
cleanup() {
    if [ -n "$display_pid" ]; then kill "$display_pid" 2> /dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# A display of its own: Xvfb picks a free number and writes it to the descriptor.
Xvfb -displayfd 3 -screen 0 1680x1050x24 -nolisten tcp -noreset 3> "$work/display" 2> "$work/xvfb.log" &
display_pid=$!
for _ in $(seq 1 300); do
    [ -s "$work/display" ] && break
    if ! kill -0 "$display_pid" 2> /dev/null; then
        cat "$work/xvfb.log"
        exit 1
    fi
    sleep 0.1
done
if [ ! -s "$work/display" ]; then
    echo "Xvfb did not start"
    exit 1
fi
export DISPLAY=":$(head -n 1 "$work/display")"

# No desktop session of the caller's reaches the program or the driver.
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS WAYLAND_DISPLAY XDG_SESSION_TYPE XDG_CURRENT_DESKTOP
dbus-run-session -- "$python" "$here/veradon-program-test.py" "$program" "$work" "$launcher" "${2:-}" "${3:-}" "${4:-}"
