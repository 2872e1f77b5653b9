#!/usr/bin/env bash
# Install what is needed, build the product into dist/ (one program directory)
# and start it against the repository's reference server on 127.0.0.1:8480.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh

build="$root/build-release"
dist="$root/dist"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLUMORA_BUILD_TESTS=OFF -DLUMORA_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
cmake --install "$build" --prefix "$dist" >/dev/null

port="${LUMORA_PORT:-8480}"
data="${LUMORA_SERVER_DATA:-$root/server-data}"
mkdir -p "$data"
"$dist/lumora-server" --port "$port" --data "$data" &
server=$!
trap 'kill $server 2>/dev/null || true; wait $server 2>/dev/null || true' EXIT INT TERM
for _ in $(seq 1 100); do
  curl -fs "http://127.0.0.1:$port/api/getallclass" >/dev/null 2>&1 && break
  sleep 0.1
done
export LUMORA_SERVER_URL="http://127.0.0.1:$port/"

if [ -x "$dist/lumora" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  echo "Starting the Lumora client against $LUMORA_SERVER_URL"
  "$dist/lumora"
else
  cat <<TXT
The reference server is running at $LUMORA_SERVER_URL (Ctrl+C stops it):
  catalogue   ${LUMORA_SERVER_URL}api/getallclass
              ${LUMORA_SERVER_URL}api/getwallpaper?classid=1&wd=&start=0&count=10
  update      ${LUMORA_SERVER_URL}Update2?hw=demo&ver=1.0.0.0&channel=default&os=6.1
  statistics  ${LUMORA_SERVER_URL}api/systemkt?ver=1
  ads         ${LUMORA_SERVER_URL}ad_popup_config.php?channel=default
Programs and libraries built so far are in $dist.
TXT
  [ -x "$dist/lumora" ] && echo "Start the client from a desktop session with: $dist/lumora"
  wait $server
fi
