#!/usr/bin/env bash
# The desktop pendant of the installed client under a real X server, checked
# from outside the process: it maps at 40x90 near the top-right, keeps above,
# stays off the taskbar and takes no focus; a 10 px pull changes nothing; a
# click changes the root window's wallpaper and counts one change; the
# settings' "start with the session" writes and removes the autostart entry;
# unchecking "display" hides the pendant and docks the notification-area icon
# in a test tray; checking it again brings the pendant back and the icon goes.
# Needs DISPLAY (the test script's Xvfb), LUMORA_BIN_DIR, xdotool, xwininfo, xprop, import.
set -euo pipefail
name=pendant-x11
source "$(dirname "$0")/x11_client_env.sh"
changes() { grep -c 'Lumora:pendant change' "$work/debug.log" 2>/dev/null || true; }

start_tray
"$bin/lumora" > "$work/client.log" 2>&1 &
client_pid=$!
wait_for 300 window_of Lumora 40 90 || fail "no pendant"
pendant="$(window_of Lumora 40 90)"
wait_for 100 mapped "$pendant" || fail "pendant not mapped"
screen_w=$(xwininfo -root | sed -n 's/.*Width: *//p')
x=$(field "$pendant" "Absolute upper-left X")
y=$(field "$pendant" "Absolute upper-left Y")
[ "$x" -eq $((screen_w - 200)) ] || fail "pendant x $x (screen $screen_w)"
[ "$y" -eq -20 ] || [ "$y" -eq 0 ] || fail "pendant y $y"
props="$(xprop -id "$pendant")"
grep -q '_NET_WM_STATE_ABOVE' <<<"$props" || fail "not kept above: $props"
grep -q '_NET_WM_STATE_SKIP_TASKBAR' <<<"$props" || fail "on the taskbar: $props"
grep -q 'Client accepts input or input focus: False' <<<"$props" || fail "takes the focus: $props"

# The quick change needs pictures in reserve: wait for the change folder.
has_reserve() { [ -n "$(ls "$work/data/lumora/change" 2>/dev/null | grep -v '\.part')" ]; }
wait_for 300 has_reserve || fail "no picture in the change folder"

cx=$((x + 20)) cy=$((y + 55))
root_now() { xprop -root _XROOTPMAP_ID 2>/dev/null || true; }

# A 10 px pull changes nothing.
before="$(root_now)" count=$(changes)
xdotool mousemove "$cx" "$cy" mousedown 1
for step in 2 4 6 8 10; do xdotool mousemove "$cx" $((cy + step)); sleep 0.05; done
xdotool mouseup 1
sleep 2
[ "$(root_now)" = "$before" ] || fail "a 10 px pull changed the wallpaper"
[ "$(changes)" -eq "$count" ] || fail "a 10 px pull counted a change"

# A click changes the wallpaper and counts one change.
y=$(field "$pendant" "Absolute upper-left Y")
xdotool mousemove "$cx" $((y + 55)) click 1
root_changed() { [ "$(root_now)" != "$before" ]; }
wait_for 300 root_changed || fail "root wallpaper unchanged after a click"
[ "$(changes)" -eq $((count + 1)) ] || fail "changes counted: $(changes), expected $((count + 1))"
sleep 2  # the drop and the rise

# The settings window from the main window's settings button.
main="$(window_of Lumora 900 667)" || fail "no main window"
mx=$(field "$main" "Absolute upper-left X") my=$(field "$main" "Absolute upper-left Y")
xdotool mousemove $((mx + 900 - 10 - 24 - 4 - 24 - 4 - 12)) $((my + 8 + 12)) click 1
wait_for 100 window_of 设置 559 390 || fail "no settings window"
settings="$(window_of 设置 559 390)"
sx=$(field "$settings" "Absolute upper-left X") sy=$(field "$settings" "Absolute upper-left Y")
# Window lists, task bars and Alt+Tab show the titles people read in the captions.
for pair in "$main:Lumora" "$pendant:Lumora" "$settings:设置"; do
  id="${pair%%:*}" want="${pair#*:}"
  [ "$(xdotool getwindowname "$id")" = "$want" ] || fail "window $id is titled '$(xdotool getwindowname "$id")', not '$want'"
done
autostart="$work/config/autostart/Lumora.desktop"
xdotool mousemove $((sx + 141)) $((sy + 92)) click 1
wait_for 50 test -f "$autostart" || fail "no autostart entry"
grep -q '^Exec=.*lumora.* -dHide' "$autostart" || fail "autostart Exec: $(cat "$autostart")"
xdotool mousemove $((sx + 141)) $((sy + 92)) click 1
wait_for 50 test ! -e "$autostart" || fail "autostart entry left behind"

# "display" off: the pendant goes, the notification-area icon comes.
xdotool mousemove $((sx + 141)) $((sy + 148)) click 1
wait_for 50 unmapped "$pendant" || fail "pendant still mapped"
wait_for 50 tray_icon || fail "no icon docked in the tray: $(cat "$work/tray.out")"
import -window root "$work/../pendant-x11-settings.png" 2>/dev/null || true
xdotool mousemove $((sx + 141)) $((sy + 148)) click 1
wait_for 50 mapped "$pendant" || fail "pendant not shown again"
wait_for 50 no_tray_icon || fail "the tray icon stayed with the pendant shown"
kill -0 "$client_pid" || fail "client ended"
echo "pendant under X11: all checks passed"
