#!/usr/bin/env bash
# The update path end to end under a real X server: the reference server
# announces a newer version, the client's update check (the real libUpdate.so)
# shows the tip at the bottom-right of the work area, its button starts the
# program directory's Upgrade with "-dautoUpgradMode:1,-dskipVerCheck:1", and
# its close control starts nothing. Upgrade is a stand-in that writes down its
# arguments, in a copy of the program directory.
# Needs DISPLAY, LUMORA_BIN_DIR (with libUpdate.so), xdotool, xwininfo, curl.
set -euo pipefail
bin="${LUMORA_BIN_DIR:?}"
[ -f "$bin/libUpdate.so" ] || { echo "no libUpdate.so in $bin: skipped"; exit 0; }
work="$(mktemp -d "${LUMORA_TEST_DATA:-/tmp}/update-tip-x11-XXXXXX")"
server_pid="" client_pid=""
stop_client() {
  [ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null && wait "$client_pid" 2>/dev/null || true
  client_pid=""
}
cleanup() {
  stop_client
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; tail -20 "$work/debug.log" >&2 2>/dev/null || true; exit 1; }

mkdir -p "$work/data" "$work/config" "$work/server" "$work/runtime" "$work/prog" "$work/registry"
chmod 700 "$work/runtime"
for f in lumora libLumoraBus.so libOperation.so liblumora_kit.so liblumora_kit_web.so libUpdate.so libOrinAD.so; do
  [ -e "$bin/$f" ] && cp "$bin/$f" "$work/prog/"
done
cat > "$work/prog/Upgrade" <<'STANDIN'
#!/bin/sh
printf '%s\n' "$@" > "$(dirname "$0")/upgrade-args.txt"
STANDIN
chmod +x "$work/prog/Upgrade"
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\lumora]\n"Channel"="test"\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\lumoraSetup]\n"DisplayVersion"="1.0.0"\n' \
  > "$work/registry/HKEY_LOCAL_MACHINE.reg"

export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
export XDG_STATE_HOME="$work/state"
export LUMORA_REGISTRY_DIR="$work/registry" LUMORA_WALLPAPER_BACKEND=x11 GDK_BACKEND=x11 NO_AT_BRIDGE=1
export LUMORA_DEBUG_LOG="$work/debug.log"
export ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}"
unset LUMORA_KIT_HEADLESS

"$bin/lumora-server" --port 0 --data "$work/server" --test-control > "$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do grep -q 'control token' "$work/server.log" 2>/dev/null && break; sleep 0.1; done
token="$(sed -n 's/^lumora-server control token //p' "$work/server.log" | head -1)"
export LUMORA_SERVER_URL="$(head -1 "$work/server.log" | sed 's/.*listening on //')"
curl -sf -X POST -H 'Content-Type: application/json' -H "X-Lumora-Control-Token: $token" --data '{"channels":{"*":{"version":"9.9.9","package":{"url":"files/lumora-9.9.9.zip","md5":"0123456789abcdef0123456789abcdef","pack_type":"zip"}}}}' \
  "${LUMORA_SERVER_URL%/}/_control/release" > /dev/null || fail "release not set"

wait_for() {
  local tries=$1; shift
  for _ in $(seq 1 "$tries"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
tip_window() {
  local w
  for w in $(LC_ALL=C.UTF-8 xdotool search --pid "$client_pid" --name '^Lumora提示您$' 2>/dev/null); do
    xwininfo -id "$w" | grep -q 'Map State: IsViewable' && xwininfo -id "$w" | grep -q 'Width: 260$' &&
      { echo "$w"; return 0; }
  done
  return 1
}
field() { sed -n "s/.*$2: *//p" <<<"$(xwininfo -id "$1")" | head -1; }

# Starts the client and clicks the tip at (dx from its right edge, dy from its top).
run_and_click() {
  rm -f "$work/prog/upgrade-args.txt"
  "$work/prog/lumora" > "$work/client.log" 2>&1 &
  client_pid=$!
  wait_for 300 tip_window || fail "no update tip"
  local tip x y w h
  tip="$(tip_window)"
  x=$(field "$tip" "Absolute upper-left X") y=$(field "$tip" "Absolute upper-left Y")
  w=$(field "$tip" "Width") h=$(field "$tip" "Height")
  [ "$(xdotool getwindowname "$tip")" = "Lumora提示您" ] || fail "tip titled '$(xdotool getwindowname "$tip")'"
  screen_w=$(xwininfo -root | sed -n 's/.*Width: *//p') screen_h=$(xwininfo -root | sed -n 's/.*Height: *//p')
  # One pixel inside the bottom-right corner of the work area (the whole screen here).
  [ $((x + w)) -eq $((screen_w - 1)) ] && [ $((y + h)) -eq $((screen_h - 1)) ] || fail "tip at $x,$y ${w}x$h"
  xdotool mousemove $((x + w - $1)) $((y + $2)) click 1
}

# "立即升级" starts Upgrade in automatic mode.
run_and_click 51 53
wait_for 100 test -f "$work/prog/upgrade-args.txt" || fail "Upgrade not started"
[ "$(cat "$work/prog/upgrade-args.txt")" = "-dautoUpgradMode:1,-dskipVerCheck:1" ] ||
  fail "Upgrade arguments: $(cat "$work/prog/upgrade-args.txt")"
kill -0 "$client_pid" || fail "the client ended with the upgrade start"
stop_client

# The close control starts nothing.
run_and_click 17 16
sleep 0.5
tip_window && fail "tip still shown after close"
sleep 2
[ ! -e "$work/prog/upgrade-args.txt" ] || fail "close started Upgrade"
echo "update tip under X11: all checks passed"
