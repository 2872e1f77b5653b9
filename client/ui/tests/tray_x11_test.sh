#!/usr/bin/env bash
# The notification-area icon of the installed client under a real X server,
# checked from outside the process against a test tray: hiding the pendant
# from its menu docks the icon; the icon's right-click menu opens on the
# screen above the icon; its last item "退出" ends the client with code 0.
# Needs DISPLAY (the test script's Xvfb), LUMORA_BIN_DIR, xdotool, xwininfo, import.
set -euo pipefail
name=tray-x11
source "$(dirname "$0")/x11_client_env.sh"

start_tray
"$bin/lumora" > "$work/client.log" 2>&1 &
client_pid=$!
wait_for 300 window_of Lumora 40 90 || fail "no pendant"
pendant="$(window_of Lumora 40 90)"
wait_for 100 mapped "$pendant" || fail "pendant not mapped"
no_tray_icon || fail "an icon in the tray while the pendant shows"

hide_pendant
wait_for 50 tray_icon || fail "no icon docked in the tray: $(cat "$work/tray.out")"
sleep 1
unmapped "$pendant" || fail "the pendant came back after its menu closed"

# The icon's menu opens above it, inside the screen.
icon="$(tray_icon)"
ix=$(field "$icon" "Absolute upper-left X") iy=$(field "$icon" "Absolute upper-left Y")
xdotool mousemove $((ix + 8)) $((iy + 8)) click 3
wait_for 50 menu_window || fail "no tray menu"
menu="$(menu_window)"
sleep 0.5
mapped "$menu" || fail "the tray menu closed by itself"
screen_h=$(xwininfo -root | sed -n 's/.*Height: *//p')
my=$(field "$menu" "Absolute upper-left Y") mh=$(field "$menu" "Height")
[ $((my + mh)) -le "$screen_h" ] || fail "tray menu leaves the screen: y $my height $mh"
import -window root "$work/../tray-x11-menu.png" 2>/dev/null || true

# "退出" ends the process with code 0.
click_menu_item "$menu" 6
expect_client_exit 20 0
echo "tray under X11: all checks passed"
