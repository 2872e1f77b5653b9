#!/usr/bin/env bash
# Start to the first page drawn in Chinese and in English, side by side in one
# run: the client started alternately under LANG=zh_CN.UTF-8 (its own texts,
# no catalogue read) and LANG=en_US.UTF-8 (the English catalogue), a fresh
# home every run, the server's pictures drawn once before timing, timed from
# outside by first_page_probe (XGetImage on one pixel every 2 ms).
# Usage: client/ui/bench/english_first_page.sh BIN_DIR [RUNS]   (RUNS per language, default 7)
set -euo pipefail
bin="$(cd "${1:?usage: english_first_page.sh BIN_DIR [RUNS]}" && pwd)"
runs="${2:-7}"
work="$(mktemp -d /tmp/lumora-lang-bench-XXXXXX)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

display=":$((140 + RANDOM % 50))"
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display" GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory LUMORA_WALLPAPER_BACKEND=x11
unset LUMORA_LANG LANGUAGE LC_ALL LC_MESSAGES
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

"$bin/lumora-server" --port 0 --data "$work/server" >"$work/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do grep -q listening "$work/server.log" 2>/dev/null && break; sleep 0.1; done
url="$(head -1 "$work/server.log" | sed 's/.*listening on //')"
url="${url%/}/"
curl -sf "${url}api/getwallpaper?classid=0&wd=&start=0&count=30" | grep -o 'http[^"]*_mid[^"]*' |
  while read -r u; do curl -sf -o /dev/null "$u"; done

probe() {  # probe LANG -> "mapped first-page" in ms
  local home
  home="$(mktemp -d "$work/home-XXXXXX")"
  mkdir -m 700 "$home/runtime"
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    XDG_STATE_HOME="$home/state" XDG_RUNTIME_DIR="$home/runtime" LUMORA_REGISTRY_DIR="$home/registry" \
    LUMORA_SERVER_URL="$url" LANG="$1" \
    "$bin/first_page_probe" 900 100 200 "$bin/lumora" 2>/dev/null |
    awk '/^mapped/ {m=$2} /^first-page/ {f=$2} END {print m, f}'
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

: >"$work/zh.txt"
: >"$work/en.txt"
for i in $(seq 1 "$runs"); do
  probe zh_CN.UTF-8 >>"$work/zh.txt"
  probe en_US.UTF-8 >>"$work/en.txt"
done
for lang in zh en; do
  printf '%s  mapped %s ms  first page drawn %s ms  (median of %s; first pages: %s)\n' "$lang" \
    "$(cut -d' ' -f1 "$work/$lang.txt" | median)" "$(cut -d' ' -f2 "$work/$lang.txt" | median)" "$runs" \
    "$(cut -d' ' -f2 "$work/$lang.txt" | tr '\n' ' ')"
done
