# Sourced by the client's X test scripts: a private work folder with its own
# XDG folders and runtime folder, the reference server on a loopback port,
# the client's environment, and the helpers the scripts check with.
# Before sourcing: set -euo pipefail; name=<prefix of the work folder>.
# Needs DISPLAY (the test script's Xvfb), LUMORA_BIN_DIR, xdotool, xwininfo.
bin="${LUMORA_BIN_DIR:?}"
work="$(mktemp -d "${LUMORA_TEST_DATA:-/tmp}/${name:?}-XXXXXX")"
server_pid="" client_pid="" tray_pid="" extra_pids=()
cleanup() {
  local pid
  for pid in "$client_pid" "$tray_pid" "${extra_pids[@]}" "$server_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  tail -20 "$work/debug.log" >&2 2>/dev/null || true
  exit 1
}

mkdir -p "$work/data" "$work/config" "$work/server" "$work/runtime"
chmod 700 "$work/runtime"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
export XDG_STATE_HOME="$work/state"
export LUMORA_REGISTRY_DIR="$work/registry" LUMORA_WALLPAPER_BACKEND=x11 GDK_BACKEND=x11 NO_AT_BRIDGE=1
export LUMORA_DEBUG_LOG="$work/debug.log"
export ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}"
unset LUMORA_KIT_HEADLESS

"$bin/lumora-server" --port 0 --data "$work/server" > "$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do grep -q listening "$work/server.log" 2>/dev/null && break; sleep 0.1; done
export LUMORA_SERVER_URL="$(head -1 "$work/server.log" | sed 's/.*listening on //')"

# Waits up to $1 tenths of a second for the command to succeed.
wait_for() {
  local tries=$1; shift
  for _ in $(seq 1 "$tries"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
# The client's toplevel titled $1 of size $2x$3.
window_of() {
  local w
  for w in $(LC_ALL=C.UTF-8 xdotool search --pid "$client_pid" --name "^$1\$" 2>/dev/null); do
    xwininfo -id "$w" | grep -q "Width: $2\$" && xwininfo -id "$w" | grep -q "Height: $3\$" && { echo "$w"; return 0; }
  done
  return 1
}
mapped() { xwininfo -id "$1" | grep -q 'Map State: IsViewable'; }
unmapped() { ! mapped "$1"; }
field() { sed -n "s/.*$2: *//p" <<<"$(xwininfo -id "$1")" | head -1; }

# A private session bus with the test StatusNotifier host on it (lumora_test_sni_watcher).
start_sni_watcher() {
  dbus-daemon --session --fork --print-address=1 --print-pid=1 > "$work/bus.txt"
  extra_pids+=("$(sed -n 2p "$work/bus.txt")")
  export DBUS_SESSION_BUS_ADDRESS="$(head -1 "$work/bus.txt")"
  "$bin/lumora_test_sni_watcher" > "$work/watcher.out" 2>&1 &
  extra_pids+=($!)
  wait_for 50 grep -q 'watcher ready' "$work/watcher.out" || fail "no watcher: $(cat "$work/watcher.out")"
}

# A notification area of our own (the test X server has none): it docks the
# icons that ask and writes "docked <id> at <x> <y>" for each to $work/tray.out.
start_tray() {
  "$bin/lumora_test_tray_host" > "$work/tray.out" 2>&1 &
  tray_pid=$!
  wait_for 50 grep -q 'tray ready' "$work/tray.out" || fail "the test tray did not start"
}
# The docked icon that is on the screen now (icons docked before may be gone).
tray_icon() {
  local id
  for id in $(sed -n 's/^docked \(0x[0-9a-f]*\) .*/\1/p' "$work/tray.out" | tac); do
    mapped "$id" 2>/dev/null && { echo "$id"; return 0; }
  done
  return 1
}
no_tray_icon() { ! tray_icon; }
# The client's popup menu (142 wide) that is on the screen.
menu_window() {
  local w
  for w in $(xdotool search --pid "$client_pid" --name '^Lumora$' 2>/dev/null); do
    xwininfo -id "$w" | grep -q 'Width: 142$' && mapped "$w" && { echo "$w"; return 0; }
  done
  return 1
}
# Clicks item $2 (from 1) of menu window $1: items are 30 high below a 1 px inset.
click_menu_item() {
  local x y
  x=$(field "$1" "Absolute upper-left X") y=$(field "$1" "Absolute upper-left Y")
  xdotool mousemove $((x + 115)) $((y + 1 + ($2 - 1) * 30 + 15)) click 1
}
# Hides the pendant ($pendant) with the second item of its menu, "隐藏桌面悬窗".
hide_pendant() {
  local px py
  px=$(field "$pendant" "Absolute upper-left X") py=$(field "$pendant" "Absolute upper-left Y")
  # Right after the start the pendant may still be busy: ask again if no menu comes.
  for _ in 1 2 3; do
    xdotool mousemove $((px + 20)) $((py + 60)) click 3
    wait_for 20 menu_window && break
  done
  menu_window > /dev/null || fail "no pendant menu"
  click_menu_item "$(menu_window)" 2
  wait_for 50 unmapped "$pendant" || fail "pendant still mapped"
}
# Waits up to $1 seconds for the client to end and checks its exit code is $2.
expect_client_exit() {
  local code=""
  for _ in $(seq 1 $(($1 * 10))); do
    if ! kill -0 "$client_pid" 2>/dev/null; then
      set +e; wait "$client_pid"; code=$?; set -e
      client_pid=""
      break
    fi
    sleep 0.1
  done
  [ -n "$code" ] || fail "client still running $1 s later"
  [ "$code" -eq "$2" ] || fail "client ended with $code, expected $2"
}
