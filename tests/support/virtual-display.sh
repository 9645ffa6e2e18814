# Sourced by the scripts that run the real window on a display of their own: the program test and
# the scan cost benchmark.
#
#   start_virtual_display DIR
#
# starts Xvfb on a free display number (the server writes it to the descriptor it is given), waits
# until it is up, exports DISPLAY and clears the caller's desktop session from the environment, so
# that neither the program nor anything driving it reaches the caller's session. DIR keeps the
# server's log. VIRTUAL_DISPLAY_PID names the server; stop_virtual_display ends it (the callers do
# so on exit). Returns 1, with the log on standard error, when the server does not start.

# The accessibility bus launcher the window's accessibility bridge needs on the private session bus.
accessibility_bus_launcher=/usr/libexec/at-spi-bus-launcher

VIRTUAL_DISPLAY_PID=

start_virtual_display() {
    local dir=$1
    Xvfb -displayfd 3 -screen 0 1680x1050x24 -nolisten tcp -noreset 3> "$dir/display" 2> "$dir/xvfb.log" &
    VIRTUAL_DISPLAY_PID=$!
    local _
    for _ in $(seq 1 300); do
        [ -s "$dir/display" ] && break
        kill -0 "$VIRTUAL_DISPLAY_PID" 2> /dev/null || break
        sleep 0.1
    done
    if [ ! -s "$dir/display" ]; then
        echo "Xvfb did not start" >&2
        cat "$dir/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=":$(head -n 1 "$dir/display")"
    unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS WAYLAND_DISPLAY XDG_SESSION_TYPE XDG_CURRENT_DESKTOP
}

stop_virtual_display() {
    if [ -n "$VIRTUAL_DISPLAY_PID" ]; then kill "$VIRTUAL_DISPLAY_PID" 2> /dev/null || true; fi
    VIRTUAL_DISPLAY_PID=
}
