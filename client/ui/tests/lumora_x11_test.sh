#!/usr/bin/env bash
# The installed client under a real X server, checked from outside the process:
# the main window maps at 900x667 titled "Lumora" with thumbnails, a cell's set
# button changes the root window's wallpaper, a second start exits 0 and shows
# the first window again (also after "-dHide"), the close button hides it and
# the process stays.
# Needs DISPLAY (the test script's Xvfb), LUMORA_BIN_DIR, xdotool, xwininfo, xprop, import.
set -euo pipefail
name=lumora-x11
source "$(dirname "$0")/x11_client_env.sh"

# The 900x667 toplevel titled "Lumora" (the shadow beside it is larger).
main_window() { window_of Lumora 900 667; }

"$bin/lumora" > "$work/client.log" 2>&1 &
client_pid=$!
wait_for 200 main_window || fail "no main window"
win="$(main_window)"
wait_for 100 mapped "$win" || fail "main window not mapped"
geometry="$(xwininfo -id "$win")"
grep -q 'Width: 900' <<<"$geometry" || fail "width: $geometry"
grep -q 'Height: 667' <<<"$geometry" || fail "height: $geometry"
xprop -id "$win" WM_CLASS | grep -q '"lumora"' || fail "class: $(xprop -id "$win" WM_CLASS)"

# Thumbnails: the first cell stops being the plain placeholder colour.
x0=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
y0=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")
cell_x=$((x0 + 100)) cell_y=$((y0 + 200))  # inside the first cell of the first page
pixel() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- | tail -1 | grep -o 'srgb([0-9,]*)'; }
# The first colour there that is not white is the placeholder picture; a thumbnail replaces it.
placeholder=""
shown() { placeholder="$(pixel "$cell_x" "$cell_y")"; [ "$placeholder" != "srgb(255,255,255)" ]; }
wait_for 300 shown || fail "no grid"
drawn() { local p; p="$(pixel "$cell_x" "$cell_y")"; [ "$p" != "$placeholder" ] && [ "$p" != "srgb(255,255,255)" ]; }
wait_for 300 drawn || fail "first cell still $(pixel "$cell_x" "$cell_y")"
sleep 1  # the picture grows in

# The set button of the first cell (bottom right of its hover strip).
root_before="$(xprop -root _XROOTPMAP_ID 2>/dev/null || true)"
root_changed() { [ "$(xprop -root _XROOTPMAP_ID 2>/dev/null)" != "$root_before" ]; }
for _ in 1 2 3; do
  xdotool mousemove "$cell_x" "$cell_y"
  sleep 0.7
  xdotool mousemove $((x0 + 12 + 432 - 20 - 7)) $((y0 + 105 + 6 + 242 - 16))
  sleep 0.5
  xdotool click 1
  wait_for 100 root_changed && break
done
wait_for 300 root_changed || fail "root wallpaper unchanged ($root_before)"

# A second start shows the first window again and ends with 0. The window is
# first hidden the way a person hides it, with its close button.
close_x=$((x0 + 900 - 10 - 12)) close_y=$((y0 + 8 + 12))
hidden() { ! xwininfo -id "$win" | grep -q IsViewable; }
# A click that lands while a loaded machine is still drawing the window is tried again.
close_window() {
  for _ in 1 2 3; do
    xdotool mousemove "$close_x" "$close_y" click 1
    wait_for 40 hidden && return 0
  done
  return 1
}
for args in "" "-dHide"; do
  close_window || fail "close did not hide (before '$args')"
  start=$(date +%s)
  # shellcheck disable=SC2086
  "$bin/lumora" $args > "$work/second.log" 2>&1 || fail "second start ($args) exit $?"
  [ $(( $(date +%s) - start )) -le 5 ] || fail "second start took too long"
  wait_for 100 mapped "$win" || fail "first window not shown again after a second start ($args)"
done
sleep 0.5

# The close button hides the window; the process stays.
xdotool mousemove $((x0 + 900 - 10 - 12)) $((y0 + 8 + 12)) click 1
wait_for 50 bash -c "! xwininfo -id $win | grep -q IsViewable" || fail "close did not hide"
sleep 1
kill -0 "$client_pid" || fail "process ended on close"
echo "lumora under X11: all checks passed"
