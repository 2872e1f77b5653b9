#!/usr/bin/env bash
# Takes the pictures in docs/screenshots/: the main window, the pendant on a
# desktop and its menu, the sub-class popup, the preview, my wallpapers, the
# settings window and the upgrade window, each under a private X
# server against the repository's reference server, and the artwork's contact
# sheet. Running it again replaces them.
#
#   scripts/screenshots.sh [--dist DIR] [--build DIR]
#
# Without --dist the product is built (Release) into build-release/ and
# installed into dist/, as scripts/run.sh does. --dist takes an installed
# program directory as it is; --build names the build folder whose art-sheet
# target draws the contact sheet. A program the build does not have yet is
# reported and its pictures are left as they are.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${LUMORA_SHOTS_OUT:-$root/docs/screenshots}"
# The window titles of the language the product runs in (scripts/screenshots-en.sh sets them).
title_preview="${LUMORA_TITLE_PREVIEW:-壁纸预览}"
title_settings="${LUMORA_TITLE_SETTINGS:-设置}"
title_upgrade="${LUMORA_TITLE_UPGRADE:-升级程序}"
build="$root/build-release"
dist=""
while [ $# -gt 0 ]; do
  case "$1" in
    --dist) dist="$(cd "$2" && pwd)"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    *) echo "usage: $0 [--dist DIR] [--build DIR]" >&2; exit 2 ;;
  esac
done
mkdir -p "$out"

if [ -z "$dist" ]; then
  dist="$root/dist"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLUMORA_BUILD_TESTS=OFF -DLUMORA_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)"
  cmake --install "$build" --prefix "$dist" >/dev/null
fi

# Debian's ImageMagick by its own name, so that no other "convert" in PATH
# changes the pictures; PNGs are written without time or text chunks.
convert_bin="$(command -v convert-im6.q16 || command -v convert)"
save_png() { "$convert_bin" "$1" -strip -define png:exclude-chunks=date,time,tEXt,zTXt,iTXt "PNG24:$2"; }

taken=()
missing=()
if [ -z "${LUMORA_SHOTS_OUT:-}" ] && [ -f "$build/CMakeCache.txt" ] && cmake --build "$build" --target art-sheet >/dev/null 2>&1; then
  cp "$build/art-sheet.png" "$out/art-sheet.png"
  taken+=("art-sheet.png")
elif [ -z "${LUMORA_SHOTS_OUT:-}" ]; then
  missing+=("art-sheet.png (no configured build in $build)")
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/lumora-shots.XXXXXX")"
pids=()
stop_all() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# wait_for <seconds> <command...>: runs the command every 0.2 s until it succeeds.
wait_for() {
  local limit=$(($1 * 5)) n=0
  shift
  until "$@" >/dev/null 2>&1; do
    n=$((n + 1))
    [ "$n" -ge "$limit" ] && return 1
    sleep 0.2
  done
}

# A private X server on a free display, 1920 x 1080.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
wait_for 10 test -s "$work/display" || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
wait_for 10 xdpyinfo
# A real window manager, so the pictures look like a desktop.
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  pids+=($!)
fi
export GDK_BACKEND=x11 GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run" LUMORA_REGISTRY_DIR="$work/registry"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$LUMORA_REGISTRY_DIR"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

# The reference server on a free loopback port.
if [ ! -x "$dist/lumora-server" ]; then
  echo "no lumora-server in $dist" >&2
  exit 1
fi
"$dist/lumora-server" --port 0 --data "$work/server" >"$work/server.out" 2>"$work/server.err" &
pids+=($!)
wait_for 20 grep -q "listening on" "$work/server.out" || { echo "the reference server did not start" >&2; exit 1; }
url="$(sed -n 's/^lumora-server listening on \(http[^ ]*\)$/\1/p' "$work/server.out" | head -n1)"
export LUMORA_SERVER_URL="$url"

# A desktop: the newest wallpaper of the catalogue on the root window (painted
# once the client runs, which starts with a bare root window of its own).
paint_desktop() {
  local first
  first="$(curl -fs "${url}api/getwallpaper?classid=0&wd=&start=0&count=1" | grep -o '"url":"[^"]*"' | head -n1 |
    sed 's/"url":"\(.*\)"/\1/; s/\\\//\//g')"
  if [ -n "$first" ] && curl -fs -o "$work/desktop.jpg" "$first"; then
    # display reports failure without a window manager even when the root is painted.
    display -window root -resize '1920x1080!' "$work/desktop.jpg" || true
  fi
}

# window_id <title> <width> <height>: the visible window of that title and size
# (an empty height: of that width; an empty width: of any size).
window_id() {
  local id geometry
  for id in $(LC_ALL=C.UTF-8 xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
    geometry="$(xwininfo -id "$id" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')"
    if [ -z "$2" ] || [ "$geometry" = "$2x$3" ] || { [ -z "$3" ] && [ "${geometry%x*}" = "$2" ]; }; then
      echo "$id"
      return 0
    fi
  done
  return 1
}
no_menu() { ! window_id Lumora 142 ""; }
capture_window() {  # <id> <file>
  import -window "$1" "$work/shot.png" && save_png "$work/shot.png" "$out/$2" && taken+=("$2")
}

if [ -x "$dist/lumora" ]; then
  (cd "$dist" && exec ./lumora) >"$work/client.log" 2>&1 &
  pids+=($!)
  if wait_for 40 window_id Lumora 900 667; then
    main="$(window_id Lumora 900 667)"
    sleep 8  # the first page of pictures arrives and grows into place
    # The pointer rests on the first picture, so that its hover strip shows.
    xdotool mousemove --window "$main" 220 300
    sleep 1
    capture_window "$main" main-window.png
    # Keep that picture (the heart of its hover strip) for the favourites page.
    xdotool mousemove --window "$main" 40 337
    sleep 0.5  # the strip's buttons take the pointer once it is in
    xdotool click 1
    wait_for 10 sh -c 'ls "$XDG_DATA_HOME"/lumora/stored/*.jpg' || true
    xdotool mousemove 0 1079
    sleep 1
    # My wallpapers: the header's second tab shows that favourite; then back.
    xdotool mousemove --window "$main" 376 45 click 1
    sleep 2
    xdotool mousemove --window "$main" 120 180
    sleep 1
    capture_window "$main" my-wallpapers.png
    xdotool mousemove --window "$main" 256 45 click 1
    sleep 1
    xdotool mousemove 0 1079

    # The pendant hangs at the top edge, 200 px from the right: the corner of
    # the desktop around it.
    paint_desktop
    if pendant="$(window_id Lumora 40 90)"; then
      x="$(xwininfo -id "$pendant" | awk '/Absolute upper-left X:/ {print $4}')"
      left=$((x - 180))
      [ "$left" -lt 0 ] && left=0
      import -window root -crop "400x240+${left}+0" +repage "$work/shot.png" && save_png "$work/shot.png" "$out/pendant.png" &&
        taken+=("pendant.png")
    else
      missing+=("pendant.png (no pendant window)")
    fi

    # The pendant's menu: a right click on the pendant.
    if [ -n "${pendant:-}" ]; then
      xdotool mousemove --window "$pendant" 20 60 click 3
      if wait_for 10 window_id Lumora 142 ""; then
        sleep 1
        capture_window "$(window_id Lumora 142 "")" pendant-menu.png
        xdotool key Escape
        wait_for 5 no_menu || true
      else
        missing+=("pendant-menu.png (no menu after a right click on the pendant)")
      fi
    fi

    # The pointer on the second class opens its sub-class popup below the bar.
    xdotool mousemove --window "$main" 99 83
    sleep 2
    main_x="$(xwininfo -id "$main" | awk '/Absolute upper-left X:/ {print $4}')"
    main_y="$(xwininfo -id "$main" | awk '/Absolute upper-left Y:/ {print $4}')"
    import -window root -crop "900x300+${main_x}+${main_y}" +repage "$work/shot.png" &&
      save_png "$work/shot.png" "$out/subclass-popup.png" && taken+=("subclass-popup.png")
    xdotool mousemove --window "$main" 450 660
    sleep 1

    # The preview: a click on the first picture; it covers the work area.
    xdotool mousemove --window "$main" 150 200 click 1
    if wait_for 15 window_id "$title_preview" "" ""; then
      sleep 3  # the big picture arrives and the thumbnails slide in
      preview="$(window_id "$title_preview" "" "")"
      capture_window "$preview" preview-window.png
      width="$(xwininfo -id "$preview" | awk '/Width:/ {print $2}')"
      xdotool mousemove --window "$preview" $((width - 19)) 18 click 1  # its close button
      wait_for 10 sh -c "! LC_ALL=C.UTF-8 xdotool search --onlyvisible --name '^$title_preview\$'" || true
    else
      missing+=("preview-window.png (no preview after a click on a picture)")
    fi

    # Settings: the gear button of the header (layout 129: right inset 10,
    # three 24 px buttons 4 px apart, 8 px from the top).
    xdotool mousemove --window "$main" 826 20 click 1
    if wait_for 15 window_id "$title_settings" "" ""; then
      sleep 2
      capture_window "$(window_id "$title_settings" "" "")" settings-window.png
    else
      missing+=("settings-window.png (no settings window after clicking the gear)")
    fi
  else
    missing+=("main-window.png, pendant.png, settings-window.png (the client showed no main window)")
  fi
else
  missing+=("main-window.png, pendant.png, settings-window.png (no lumora in $dist)")
fi

# The upgrade program's pages (-dtestUI:<page>): its main window, and with
# LUMORA_SHOTS_UPGRADE_PAGES the others too ("main checkUpgrade confirm msgBox smallTip").
if [ -x "$dist/Upgrade" ]; then
  for page in ${LUMORA_SHOTS_UPGRADE_PAGES:-main}; do
    file="upgrade-$page.png"
    [ "$page" = main ] && file=upgrade-window.png
    (cd "$dist" && exec ./Upgrade -dtestUI:$page) >"$work/upgrade.log" 2>&1 &
    upgrade_pid=$!
    pids+=($upgrade_pid)
    if wait_for 30 window_id "$title_upgrade" "" ""; then
      sleep 2
      capture_window "$(window_id "$title_upgrade" "" "")" "$file"
    else
      missing+=("$file (the upgrade program showed no window)")
    fi
    kill "$upgrade_pid" 2>/dev/null || true
    wait "$upgrade_pid" 2>/dev/null || true
  done
else
  missing+=("upgrade-window.png (no Upgrade in $dist)")
fi

echo "taken in $out: ${taken[*]:-nothing}"
if [ ${#missing[@]} -gt 0 ]; then
  printf 'not taken: %s\n' "${missing[@]}"
fi
