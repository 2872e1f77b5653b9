#!/usr/bin/env bash
# The client as a person sees it on a desktop with a real window manager
# (openbox) and two monitors side by side (1920x1080 and 1280x1024), checked
# from outside: every window's title is the one its caption shows; without a
# compositor no shadow frame is drawn, with one (xcompmgr) the soft shadow is;
# the preview covers the main window; a pendant click puts a picture on each
# monitor; the pendant slides onto the second monitor and stays within it; a
# local picture added through the file chooser shows in the list at once.
# Uses LUMORA_WM_DISPLAY (an X server with openbox that scripts/test.sh starts
# for the suite); without it the script starts its own.
# Needs LUMORA_BIN_DIR, Xvfb, openbox, xcompmgr, xrandr, xdotool, xwininfo, xprop, import.
set -euo pipefail
name=wm-x11
own_pids=()
stop_own() { local p; for p in "${own_pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null || true; done; }
if [ -z "${LUMORA_WM_DISPLAY:-}" ]; then
  for n in $(seq 700 760); do
    [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ] && { LUMORA_WM_DISPLAY=":$n"; break; }
  done
  Xvfb "$LUMORA_WM_DISPLAY" -screen 0 3200x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  own_pids+=($!)
  for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X${LUMORA_WM_DISPLAY#:}" ] && break; sleep 0.1; done
  xrandr -d "$LUMORA_WM_DISPLAY" --setmonitor left 1920/508x1080/286+0+0 screen >/dev/null
  xrandr -d "$LUMORA_WM_DISPLAY" --setmonitor right 1280/338x1024/270+1920+0 none >/dev/null
  DISPLAY="$LUMORA_WM_DISPLAY" openbox >/dev/null 2>&1 &
  own_pids+=($!)
fi
export DISPLAY="$LUMORA_WM_DISPLAY"
source "$(dirname "$0")/x11_client_env.sh"
trap 'cleanup; stop_own' EXIT

wm_runs() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
wait_for 100 wm_runs || fail "no window manager on $DISPLAY"
xrandr --listmonitors | grep -q '^Monitors: 2' || fail "not two monitors: $(xrandr --listmonitors)"

"$bin/lumora" > "$work/client.log" 2>&1 &
client_pid=$!
wait_for 300 window_of Lumora 900 667 || fail "no main window"
main="$(window_of Lumora 900 667)"
wait_for 300 window_of Lumora 40 90 || fail "no pendant"
pendant="$(window_of Lumora 40 90)"
wait_for 100 mapped "$main" || fail "main window not mapped"

# Window lists show the titles people read.
title_is() { [ "$(xdotool getwindowname "$1")" = "$2" ] || fail "window $1 titled '$(xdotool getwindowname "$1")', not '$2'"; }
title_is "$main" Lumora
title_is "$pendant" Lumora

# No compositor here: no soft shadow (a black frame without one) around the main window.
shadows=0
for w in $(xdotool search --pid "$client_pid" --onlyvisible --name '' 2>/dev/null); do
  [ "$(field "$w" Width)" = "906" ] && [ "$(field "$w" Height)" = "673" ] && shadows=$((shadows + 1))
done
[ "$shadows" -eq 0 ] || fail "a shadow window shows without a compositor"

# The preview: a click on the first picture; it covers the main window.
mx=$(field "$main" "Absolute upper-left X") my=$(field "$main" "Absolute upper-left Y")
has_grid() { [ -n "$(ls "$work/data/lumora/small" 2>/dev/null)" ]; }
wait_for 300 has_grid || fail "no thumbnails"
sleep 1
xdotool mousemove $((mx + 150)) $((my + 200)) click 1
preview_any() { LC_ALL=C.UTF-8 xdotool search --all --pid "$client_pid" --onlyvisible --name '^壁纸预览$' | head -1 | grep .; }
wait_for 150 preview_any || fail "no preview window titled 壁纸预览"
preview="$(preview_any)"
sleep 2
px=$(field "$preview" "Absolute upper-left X") py=$(field "$preview" "Absolute upper-left Y")
pw=$(field "$preview" Width) ph=$(field "$preview" Height)
[ "$px" -le "$mx" ] && [ "$py" -le "$my" ] && [ $((px + pw)) -ge $((mx + 900)) ] && [ $((py + ph)) -ge $((my + 667)) ] ||
  fail "the preview ${pw}x$ph+$px+$py does not cover the main window at $mx,$my"
import -window root "$work/../wm-x11-preview.png" 2>/dev/null || true
xdotool mousemove $((px + pw - 19)) $((py + 18)) click 1  # its close button
wait_for 100 unmapped "$preview" || fail "the preview ${pw}x$ph+$px+$py did not close"

# A pendant click: each monitor gets the picture, covering it.
has_reserve() { [ -n "$(ls "$work/data/lumora/change" 2>/dev/null | grep -v '\.part')" ]; }
wait_for 300 has_reserve || fail "no picture in the change folder"
before="$(xprop -root _XROOTPMAP_ID 2>/dev/null || true)"
x=$(field "$pendant" "Absolute upper-left X") y=$(field "$pendant" "Absolute upper-left Y")
xdotool mousemove $((x + 20)) $((y + 55)) click 1
root_changed() { [ "$(xprop -root _XROOTPMAP_ID 2>/dev/null || true)" != "$before" ]; }
wait_for 300 root_changed || fail "root wallpaper unchanged after a click"
sleep 2
pixel() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | tail -1 | grep -o '#[0-9A-F]\{6\}'; }
import -window root "$work/../wm-x11-desktop.png" 2>/dev/null || true
for spot in "960 1070" "2560 1010"; do
  set -- $spot
  [ "$(pixel "$1" "$2")" != "#000000" ] || fail "monitor point $1,$2 is black: no picture there"
done
[ "$(pixel 2560 1050)" = "#000000" ] || fail "below the smaller monitor the picture spills: $(pixel 2560 1050)"

# The pendant slides onto the second monitor and stays within it.
x=$(field "$pendant" "Absolute upper-left X") y=$(field "$pendant" "Absolute upper-left Y")
xdotool mousemove $((x + 20)) $((y + 55)) mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do xdotool mousemove $((x + 20 + step * 250)) $((y + 55)); sleep 0.05; done
xdotool mouseup 1
sleep 1
nx=$(field "$pendant" "Absolute upper-left X")
[ "$nx" -ge 1920 ] && [ "$nx" -le $((3200 - 40)) ] || fail "pendant at x $nx, not within the second monitor"

# A local picture added through the file chooser shows in the list at once,
# before anything scrolls it: 我的壁纸, 本地壁纸, 添加图片, its path typed.
convert -size 320x200 'xc:#465AA0' "$work/added.png"
mx=$(field "$main" "Absolute upper-left X") my=$(field "$main" "Absolute upper-left Y")
xdotool mousemove $((mx + 376)) $((my + 45)) click 1
sleep 1
xdotool mousemove $((mx + 308)) $((my + 82)) click 1
sleep 1
xdotool mousemove $((mx + 745)) $((my + 83)) click 1
chooser() {
  local w
  for w in $(xdotool search --pid "$client_pid" --onlyvisible --name '' 2>/dev/null); do
    xprop -id "$w" WM_WINDOW_ROLE 2>/dev/null | grep -q GtkFileChooserDialog && { echo "$w"; return 0; }
  done
  return 1
}
wait_for 100 chooser || fail "no file chooser after 添加图片"
dialog="$(chooser)"
sleep 0.5
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+l
sleep 0.3
xdotool type --delay 20 "$work/added.png"
sleep 0.3
xdotool key Return
wait_for 50 unmapped "$dialog" || fail "the file chooser did not close"
added_shown() { [ "$(pixel $((mx + 100)) $((my + 150)))" = "#465AA0" ]; }
wait_for 50 added_shown || fail "the added picture is not shown in the list: $(pixel $((mx + 100)) $((my + 150)))"

# With a compositor (xcompmgr, only for this check) the settings window gets its soft shadow.
xcompmgr >/dev/null 2>&1 &
extra_pids+=($!)
sleep 1
mx=$(field "$main" "Absolute upper-left X") my=$(field "$main" "Absolute upper-left Y")
xdotool mousemove $((mx + 900 - 10 - 24 - 4 - 24 - 4 - 12)) $((my + 8 + 12)) click 1
wait_for 100 window_of 设置 559 390 || fail "no settings window"
title_is "$(window_of 设置 559 390)" 设置
shadow_of_settings() {
  local w
  for w in $(xdotool search --pid "$client_pid" --onlyvisible --name '' 2>/dev/null); do
    [ "$(field "$w" Width)" = "567" ] && [ "$(field "$w" Height)" = "398" ] && return 0
  done
  return 1
}
wait_for 50 shadow_of_settings || fail "no shadow around the settings window with a compositor"
kill -0 "$client_pid" || fail "client ended"
echo "under openbox with two monitors: all checks passed"
