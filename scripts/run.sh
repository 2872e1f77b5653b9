#!/usr/bin/env bash
# Install what is needed, build the product into dist/ (one program directory)
# and start it against the repository's reference server on 127.0.0.1:8480.
#
# With a display (X11, or Wayland with XWayland) the client opens on it. With
# none, the client runs on a private X server with the X11 wallpaper backend;
# once the first page of thumbnails is drawn the script saves screenshots of
# the main window and of the desktop after one pendant change into
# dist/screenshots/, says how to watch it live, and keeps everything running
# until Ctrl+C, which stops all it started.
#
# Environment: LUMORA_PORT (8480; 0 picks a free port), LUMORA_SERVER_DATA
# (server-data/), LUMORA_RUN_BUILD (build-release/), LUMORA_RUN_DIST (dist/),
# LUMORA_RUN_SKIP_DEPS=1 uses the packages that are there, LUMORA_RUN_SKIP_BUILD=1
# installs the build folder as it is (tests reuse the build they run in),
# LUMORA_RUN_HEADLESS=1 takes the private X server even when a display exists.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
began=$(date +%s.%N)
build="${LUMORA_RUN_BUILD:-$root/build-release}"
dist="${LUMORA_RUN_DIST:-$root/dist}"
steps=5
step() { printf '==> [%s/%s] %s\n' "$1" "$steps" "$2"; }
elapsed() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'; }

if [ "${LUMORA_RUN_SKIP_DEPS:-0}" != 1 ]; then
  step 1 "Debian packages (scripts/packages.txt)"
  bash scripts/install-deps.sh
fi

if [ "${LUMORA_RUN_SKIP_BUILD:-0}" != 1 ]; then
  # Configured once; the build itself notices changed CMake files afterwards.
  if [ ! -f "$build/CMakeCache.txt" ]; then
    step 2 "Configuring the Release build in $build"
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLUMORA_BUILD_TESTS=OFF \
          -DLUMORA_BUILD_BENCHMARKS=OFF >"$root/.run-configure.log" 2>&1 ||
      { cat "$root/.run-configure.log"; echo "run.sh: configuring failed" >&2; exit 1; }
    mv "$root/.run-configure.log" "$build/configure.log"
  fi

  step 3 "Building (log: $build/build.log)"
  tty=0
  [ -t 1 ] && tty=1
  set +e
  cmake --build "$build" -j"$(nproc)" 2>&1 | tee "$build/build.log" | {
    compiled=0 percent=""
    while IFS= read -r line; do
      [[ "$line" =~ ^\[\ *([0-9]+)%\] ]] && percent="${BASH_REMATCH[1]}%"
      case "$line" in
        *"Building C"*" object "*)
          compiled=$((compiled + 1))
          if [ "$tty" = 1 ]; then
            printf '\r    %s compiled %d files' "$percent" "$compiled"
          elif [ $((compiled % 25)) -eq 0 ]; then
            printf '    %s compiled %d files\n' "$percent" "$compiled"
          fi
          ;;
      esac
    done
    [ "$tty" = 1 ] && printf '\r'
    if [ "$compiled" -eq 0 ]; then
      printf '    nothing to compile: the build is up to date\n'
    else
      printf '    compiled %d files                \n' "$compiled"
    fi
  }
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" -ne 0 ]; then
    grep -E -B2 -A8 'error|Error' "$build/build.log" | tail -n 60 >&2 || tail -n 60 "$build/build.log" >&2
    echo "run.sh: the build failed (whole log: $build/build.log)" >&2
    exit 1
  fi

fi

step 4 "Installing into $dist"
mkdir -p "$dist"
cmake --install "$build" --prefix "$dist" >"$dist/.install.log" ||
  { cat "$dist/.install.log"; echo "run.sh: installing into $dist failed" >&2; exit 1; }
printf '    %d files installed, %d up to date\n' "$(grep -c '^-- Installing' "$dist/.install.log" || true)" \
  "$(grep -c '^-- Up-to-date' "$dist/.install.log" || true)"

# Everything started below is stopped again, newest first.
pids=()
work="$(mktemp -d "${TMPDIR:-/tmp}/lumora-run.XXXXXX")"
stop_all() {
  local i
  trap - EXIT INT TERM
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap stop_all EXIT
trap 'echo; echo "Stopping..."; exit 0' INT TERM

step 5 "Starting the reference server"
port="${LUMORA_PORT:-8480}"
data="${LUMORA_SERVER_DATA:-$root/server-data}"
mkdir -p "$data"
# This installation's own update key pair, made at the first run: the
# server's data folder keeps the private half (only the server reads it), the
# vendor's config.ini in the program folder names the public half. Nothing
# in the repository can sign for it.
signing="$data/update-signing.ini"
if [ ! -s "$signing" ] || [ ! -s "$data/update-signing.pub" ]; then
  pair="$("$dist/lumora-server" --keygen)"
  (umask 077 && printf '[update]\n%s\n' "$(grep '^signing_key = ' <<<"$pair")" >"$signing.new") && mv "$signing.new" "$signing"
  sed -n 's/^public_key = //p' <<<"$pair" >"$data/update-signing.pub"
  echo "    made this installation's update key pair (private half: $signing)"
fi
set_vendor_key() {
  local file="$1" key="$2" tmp
  tmp="$(mktemp "$file.XXXXXX")"
  if [ -f "$file" ]; then
    awk -v key="$key" '
      /^\[/ { if (inupd && !done) { print "PublicKey=" key; done = 1 } inupd = ($0 ~ /^\[Update\][ \t\r]*$/) }
      inupd && /^[ \t]*PublicKey[ \t]*=/ { if (!done) { print "PublicKey=" key; done = 1 } next }
      { print }
      END { if (!done) { if (!inupd) print "[Update]"; print "PublicKey=" key } }' "$file" >"$tmp"
  else
    printf '[Update]\nPublicKey=%s\n' "$key" >"$tmp"
  fi
  chmod 0644 "$tmp" && mv "$tmp" "$file"
}
set_vendor_key "$dist/config.ini" "$(head -n1 "$data/update-signing.pub")"
"$dist/lumora-server" --port "$port" --data "$data" --config "$signing" >"$work/server.out" 2>"$work/server.err" &
pids+=($!)
for _ in $(seq 1 100); do
  grep -q "listening on" "$work/server.out" 2>/dev/null && break
  kill -0 "${pids[0]}" 2>/dev/null || break
  sleep 0.1
done
url="$(sed -n 's/^lumora-server listening on \(http[^ ]*\)$/\1/p' "$work/server.out" | head -n1)"
if [ -z "$url" ]; then
  cat "$work/server.err" >&2
  echo "run.sh: the reference server did not start (is port $port in use? LUMORA_PORT picks another)" >&2
  exit 1
fi
export LUMORA_SERVER_URL="$url"
echo "    $url"

if [ ! -x "$dist/lumora" ]; then
  cat <<TXT
The reference server is running at $LUMORA_SERVER_URL (Ctrl+C stops it):
  catalogue   ${LUMORA_SERVER_URL}api/getallclass
  update      ${LUMORA_SERVER_URL}Update2?hw=demo&ver=1.0.0.0&channel=default&os=6.1
There is no client in $dist yet.
TXT
  wait "${pids[0]}"
  exit 0
fi

if [ "${LUMORA_RUN_HEADLESS:-0}" != 1 ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  # The windows place themselves on the screen: on Wayland they go through XWayland.
  export GDK_BACKEND=x11
  echo "Starting the Lumora client against $LUMORA_SERVER_URL"
  "$dist/lumora" &
  pids+=($!)
  wait "${pids[-1]}" || true
  exit 0
fi

# ---- No display: a private X server, the client on it, screenshots. ----
echo "No display: starting a private X server"
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "run.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
export GDK_BACKEND=x11 LUMORA_WALLPAPER_BACKEND=x11 NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY LUMORA_KIT_HEADLESS
echo "    DISPLAY=$DISPLAY (1920x1080)"

logs="$dist/logs"
shots="$dist/screenshots"
mkdir -p "$logs" "$shots"
client_started=$(date +%s.%N)
(cd "$dist" && exec ./lumora) >"$logs/client.log" 2>&1 &
client=$!
pids+=($client)

# wait_for <tenths of a second> <command...>
wait_for() {
  local tries=$1
  shift
  for _ in $(seq 1 "$tries"); do
    "$@" >/dev/null 2>&1 && return 0
    kill -0 "$client" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
# The client's visible window of that title and size.
window_of() {
  local w info
  for w in $(xdotool search --onlyvisible --pid "$client" --name "^$1\$" 2>/dev/null); do
    info="$(xwininfo -id "$w")"
    grep -q "Width: $2\$" <<<"$info" && grep -q "Height: $3\$" <<<"$info" && { echo "$w"; return 0; }
  done
  return 1
}
pixel() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | tail -1 | grep -o 'srgb([0-9,]*)'; }
root_pixmap() { xprop -root _XROOTPMAP_ID 2>/dev/null || true; }
# PNGs without time stamps, so that equal pictures give equal files.
convert_bin="$(command -v convert-im6.q16 || command -v convert)"
save_png() { "$convert_bin" "$1" -strip "PNG24:$2" && rm -f "$1"; }

if ! wait_for 600 window_of Lumora 900 667; then
  if ! kill -0 "$client" 2>/dev/null; then
    wait "$client" && code=0 || code=$?
    [ "$code" = 0 ] && echo "run.sh: another Lumora client runs for this user; it was asked to show itself" >&2
    tail -n 20 "$logs/client.log" >&2
    echo "run.sh: the client ended (exit $code) without showing its window (log: $logs/client.log)" >&2
  else
    echo "run.sh: no main window within 60 s (log: $logs/client.log)" >&2
  fi
  exit 1
fi
main="$(window_of Lumora 900 667)"
geometry="$(xwininfo -id "$main")"
x0=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
y0=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")
echo "    main window $main mapped after $(elapsed "$client_started") s"

# The first page is drawn when the first cell is no longer the plain placeholder.
cell_x=$((x0 + 100)) cell_y=$((y0 + 200))
drawn() { local p; p="$(pixel "$cell_x" "$cell_y")"; [ -n "$p" ] && [ "$p" != "srgb(232,235,237)" ] && [ "$p" != "srgb(255,255,255)" ]; }
if wait_for 600 drawn; then
  echo "    first page of thumbnails drawn $(elapsed "$client_started") s after the client started ($(elapsed "$began") s after run.sh started)"
else
  echo "    the thumbnails did not arrive within 60 s; the screenshot shows the window as it is" >&2
fi
sleep 1  # the pictures grow into place
import -window "$main" "$work/shot.png" && save_png "$work/shot.png" "$shots/main-window.png"

# One pendant change: the pendant hangs at the top edge of the desktop; a
# click on it asks for a new wallpaper. Without a pendant, the set button of
# the first cell sets one.
before="$(root_pixmap)"
changed() { [ "$(root_pixmap)" != "$before" ] && [ -n "$(root_pixmap)" ]; }
how=""
if pendant="$(window_of Lumora 40 90)"; then
  xdotool mousemove --window "$pendant" 20 60 click 1
  wait_for 300 changed && how="pendant"
fi
if [ -z "$how" ]; then
  for _ in 1 2 3; do
    xdotool mousemove "$cell_x" "$cell_y"
    sleep 0.7
    xdotool mousemove $((x0 + 405)) $((y0 + 331)) click 1
    wait_for 100 changed && { how="set button of the first thumbnail"; break; }
  done
fi
[ -n "$how" ] || echo "    the desktop wallpaper did not change; the screenshot shows the desktop as it is" >&2
sleep 1
import -window root "$work/shot.png" && save_png "$work/shot.png" "$shots/desktop.png"

echo
echo "Lumora is running on the private display $DISPLAY against $LUMORA_SERVER_URL"
echo "  screenshot: $shots/main-window.png"
echo "  screenshot: $shots/desktop.png${how:+ (wallpaper changed with the $how)}"
echo "  client log: $logs/client.log"
if command -v x11vnc >/dev/null 2>&1; then
  x11vnc -display "$DISPLAY" -localhost -viewonly -forever -shared -rfbport 5900 -quiet >"$logs/x11vnc.log" 2>&1 &
  pids+=($!)
  echo "  watch live: a VNC viewer on 127.0.0.1:5900 (view only; from another machine: ssh -L 5900:127.0.0.1:5900 this-host)"
else
  echo "  watch live: apt-get install x11vnc, then: x11vnc -display $DISPLAY -localhost -viewonly, and a VNC viewer on 127.0.0.1:5900"
fi
echo "Ctrl+C stops the client, the X server and the reference server."
wait "$client" || true
echo "run.sh: the client ended (log: $logs/client.log)"
