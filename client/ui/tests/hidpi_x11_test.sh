#!/usr/bin/env bash
# The client at scale 2 (GDK_SCALE=2) on a 2560x1600 screen, checked from
# outside: the pendant's clear parts are cut away, not drawn black, and the
# windows have twice their layout size in device pixels. With
# LUMORA_HIDPI_SHOTS=<folder> it leaves hidpi-main.png, hidpi-pendant.png and
# hidpi-preview.png there.
# Needs LUMORA_BIN_DIR, Xvfb, xdotool, xwininfo, import, convert.
set -euo pipefail
name=hidpi-x11
for n in $(seq 770 830); do
  [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ] && { hidpi_display=":$n"; break; }
done
Xvfb "$hidpi_display" -screen 0 2560x1600x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X${hidpi_display#:}" ] && break; sleep 0.1; done
export DISPLAY="$hidpi_display" GDK_SCALE=2
# A desktop colour of its own: black seen around the pendant is then the pendant's.
xsetroot -solid '#4a78a8'
source "$(dirname "$0")/x11_client_env.sh"
trap 'cleanup; kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true' EXIT
shots="${LUMORA_HIDPI_SHOTS:-}"
shot() { [ -n "$shots" ] && import -window "$1" "$shots/$2" 2>/dev/null || true; }

"$bin/lumora" > "$work/client.log" 2>&1 &
client_pid=$!
wait_for 300 window_of Lumora 1800 1334 || fail "no main window of 1800x1334 device pixels"
main="$(window_of Lumora 1800 1334)"
wait_for 300 window_of Lumora 80 180 || fail "no pendant of 80x180 device pixels"
pendant="$(window_of Lumora 80 180)"
wait_for 100 mapped "$pendant" || fail "pendant not mapped"
has_grid() { [ -n "$(ls "$work/data/lumora/small" 2>/dev/null)" ]; }
wait_for 300 has_grid || fail "no thumbnails"
sleep 3

# The pendant over the desktop: what shows of it is the ornament, not black.
px=$(field "$pendant" "Absolute upper-left X") py=$(field "$pendant" "Absolute upper-left Y")
import -window root -crop "80x160+$px+$((py < 0 ? 0 : py))" +repage "$work/pendant.png"
black=$(convert "$work/pendant.png" -fill white +opaque black -format '%[fx:100*(1-mean)]' info:)
[ "${black%.*}" -lt 40 ] || fail "the pendant is ${black}% black"
[ -n "$shots" ] && cp "$work/pendant.png" "$shots/hidpi-pendant.png"
shot "$main" hidpi-main.png

# The preview from the first picture.
mx=$(field "$main" "Absolute upper-left X") my=$(field "$main" "Absolute upper-left Y")
xdotool mousemove $((mx + 300)) $((my + 400)) click 1
preview_any() { LC_ALL=C.UTF-8 xdotool search --all --pid "$client_pid" --onlyvisible --name '^壁纸预览$' | head -1 | grep .; }
wait_for 150 preview_any || fail "no preview"
# Its big picture is the one made for the screen's device pixels, not the
# 1920x1200 one scaled up.
big_for_screen() { ls "$work/data/lumora/big" 2>/dev/null | grep -q '_2560x1600\.jpg$'; }
wait_for 150 big_for_screen || fail "the preview's big picture is not the 2560x1600 one: $(ls "$work/data/lumora/big" 2>/dev/null | tr '\n' ' ')"
sleep 4
shot "$(preview_any)" hidpi-preview.png
kill -0 "$client_pid" || fail "client ended"
echo "at scale 2: all checks passed"
