#!/usr/bin/env bash
# Benchmark of the client as a person meets it (run on a Release build):
#   - start to the first page of thumbnails drawn, with a cold picture cache and a warm one
#   - resident memory with the grid shown after paging through 10 pages
#   - processor time while idle with the window shown (IDLE_SECONDS, default 60)
#   - time from a wheel step to the next page drawn (repaint while scrolling)
#   - kit-gallery's resident memory in the same run, as a floor
# Usage: client/ui/bench/lumora_bench.sh BIN_DIR   (starts its own Xvfb and reference server)
set -euo pipefail
bin="$(cd "${1:?usage: lumora_bench.sh BIN_DIR}" && pwd)"
idle_seconds="${IDLE_SECONDS:-60}"
work="$(mktemp -d /tmp/lumora-bench-XXXXXX)"
display=":$(( 140 + RANDOM % 50 ))"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp > /dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display" GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory LUMORA_WALLPAPER_BACKEND=x11
for _ in $(seq 1 50); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.1; done

"$bin/lumora-server" --port 0 --data "$work/server" > "$work/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do grep -q listening "$work/server.log" 2>/dev/null && break; sleep 0.1; done
export LUMORA_SERVER_URL="$(head -1 "$work/server.log" | sed 's/.*listening on //')"
# (The server draws each picture on its first request, about 10 ms: part of the cold figure.)

home="$work/home"
mkdir -p "$home/data" "$home/config" "$home/runtime"
chmod 700 "$home/runtime"
export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime"
export XDG_STATE_HOME="$home/state"
export LUMORA_REGISTRY_DIR="$home/registry"

now_ms() { date +%s%3N; }
rss_kb() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
pixel() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | tail -1 | grep -o 'srgb([0-9,]*)' || true; }

client=""
window_x=0 window_y=0
# Starts lumora and prints the milliseconds until the first cell shows a picture.
start_client() {
  local t0 x y w
  t0=$(now_ms)
  "$bin/lumora" > "$work/client.log" 2>&1 &
  client=$!
  for _ in $(seq 1 600); do
    for w in $(xdotool search --pid "$client" --name '^Lumora$' 2>/dev/null); do
      if xwininfo -id "$w" | grep -q 'Width: 900'; then
        window_x=$(xwininfo -id "$w" | sed -n 's/.*Absolute upper-left X: *//p')
        window_y=$(xwininfo -id "$w" | sed -n 's/.*Absolute upper-left Y: *//p')
        echo "$window_x $window_y" > "$work/window"
        break 2
      fi
    done
    sleep 0.01
  done
  x=$((window_x + 100)) y=$((window_y + 200))
  # The first colour that is not white is the placeholder; a thumbnail replaces it.
  local placeholder="" p deadline=$(( $(now_ms) + 30000 ))
  while [ "$(now_ms)" -lt "$deadline" ]; do
    p=$(pixel "$x" "$y")
    if [ -z "$placeholder" ]; then
      [ -n "$p" ] && [ "$p" != "srgb(255,255,255)" ] && placeholder="$p"
    elif [ "$p" != "$placeholder" ] && [ "$p" != "srgb(255,255,255)" ]; then
      echo $(( $(now_ms) - t0 ))
      return 0
    fi
  done
  echo "never"
}
stop_client() {
  kill "$client" 2>/dev/null || true
  wait "$client" 2>/dev/null || true
}

# Start to screen, measured by first_page_probe (XGetImage on one pixel every
# 2 ms; import is too slow a sampler): cold picture cache, then warm.
probe_start() { "$bin/first_page_probe" 900 100 200 "$bin/lumora" 2>/dev/null; }
cold_probe=$(probe_start)
warm_probe=$(probe_start)
cold=$(sed -n 's/^first-page //p' <<<"$cold_probe") cold_map=$(sed -n 's/^mapped //p' <<<"$cold_probe")
warm=$(sed -n 's/^first-page //p' <<<"$warm_probe") warm_map=$(sed -n 's/^mapped //p' <<<"$warm_probe")

# start_client runs in a subshell ($(...)): the client's pid and place come back through files.
start_client_logged() { start_client; echo "$client" > "$work/client.pid"; }
start_client_logged > /dev/null
client=$(cat "$work/client.pid")
read -r window_x window_y < "$work/window"

# Ten pages down with the wheel over the grid; the time for each page to show.
xdotool mousemove $((window_x + 450)) $((window_y + 350))
sleep 1
page_ms=()
for _ in $(seq 1 10); do
  before=$(pixel $((window_x + 100)) $((window_y + 200)))
  t0=$(now_ms)
  xdotool click 5
  deadline=$(( $(now_ms) + 5000 ))
  while [ "$(now_ms)" -lt "$deadline" ]; do
    [ "$(pixel $((window_x + 100)) $((window_y + 200)))" != "$before" ] && break
  done
  page_ms+=($(( $(now_ms) - t0 )))
  sleep 1
done
sleep 3
rss_after_pages=$(rss_kb "$client")

xdotool mousemove 0 0
sleep 2
ticks0=$(cpu_ticks "$client")
sleep "$idle_seconds"
ticks1=$(cpu_ticks "$client")
hz=$(getconf CLK_TCK)
idle_cpu=$(awk -v t=$((ticks1 - ticks0)) -v hz="$hz" -v s="$idle_seconds" 'BEGIN {printf "%.2f", 100 * t / hz / s}')
stop_client

"$bin/kit-gallery" > /dev/null 2>&1 &
gallery=$!
pids+=($gallery)
sleep 4
gallery_rss=$(rss_kb "$gallery")

sorted=$(printf '%s\n' "${page_ms[@]}" | sort -n | tr '\n' ' ')
echo "window mapped, cold / warm:          ${cold_map} / ${warm_map} ms"
echo "first page drawn, cold cache:        ${cold} ms"
echo "first page drawn, warm cache:        ${warm} ms"
echo "page change to new pixels (10, ms):  ${sorted}"
echo "resident memory after 10 pages:      $((rss_after_pages / 1024)) MB"
echo "idle processor over ${idle_seconds} s:          ${idle_cpu} % of a core"
echo "kit-gallery resident memory (floor): $((gallery_rss / 1024)) MB"
