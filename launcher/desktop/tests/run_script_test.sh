#!/usr/bin/env bash
# scripts/run.sh on a machine without a display: it must end its start-up with
# the screenshots written and the client, the X server and the reference
# server running, and stop all of them when it is told to. Reuses the build it
# runs in (installed into a scratch dist/) instead of building again.
#   run_script_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src="$(cd "$1" && pwd)"
build="$(cd "$2" && pwd)"
work="$(mktemp -d "${LUMORA_TEST_DATA:-${TMPDIR:-/tmp}}/lumora-runsh.XXXXXX")"
runner=""
cleanup() {
  if [ -n "$runner" ] && kill -0 "$runner" 2>/dev/null; then
    kill -TERM "$runner" 2>/dev/null || true
    wait "$runner" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "---- run.sh output" >&2
  cat "$work/run.out" >&2 || true
  [ -f "$work/dist/logs/client.log" ] && { echo "---- client log (end)" >&2; tail -n 30 "$work/dist/logs/client.log" >&2; }
  exit 1
}

mkdir -p "$work/home/.config" "$work/home/.local/share" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_STATE_HOME="$work/home/.local/state"
export XDG_RUNTIME_DIR="$work/runtime" LUMORA_REGISTRY_DIR="$work/registry"
export LUMORA_RUN_SKIP_DEPS=1 LUMORA_RUN_SKIP_BUILD=1 LUMORA_RUN_BUILD="$build" LUMORA_RUN_DIST="$work/dist"
export LUMORA_PORT=0 LUMORA_SERVER_DATA="$work/server-data"
export ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}"
unset DISPLAY WAYLAND_DISPLAY LUMORA_SERVER_URL LUMORA_KIT_HEADLESS

start=$(date +%s)
setsid bash "$src/scripts/run.sh" >"$work/run.out" 2>&1 &
runner=$!
for _ in $(seq 1 3000); do
  grep -q "Ctrl+C stops" "$work/run.out" && break
  kill -0 "$runner" 2>/dev/null || fail "run.sh ended during its start-up"
  sleep 0.1
done
grep -q "Ctrl+C stops" "$work/run.out" || fail "run.sh did not finish its start-up within 300 s"
echo "run.sh start-up finished in $(($(date +%s) - start)) s"
grep -E "first page|mapped after|compiled|installed" "$work/run.out" || true

# This installation's own update key: the public half in the program folder's
# config.ini, the private half readable by its owner alone; never the test key.
pub="$(sed -n 's/^PublicKey=//p' "$work/dist/config.ini" | head -n1)"
[ -n "$pub" ] && [ "$pub" = "$(head -n1 "$work/server-data/update-signing.pub")" ] ||
  fail "dist/config.ini does not name this installation's update key"
[ "$pub" != "1Cwf/9NTNipx+hljlzYKoEDkP0NYCnbwPGmsAmd5vzY=" ] || fail "the repository's test key is the update key"
[ "$(stat -c %a "$work/server-data/update-signing.ini")" = 600 ] || fail "the update signing key is readable by others"

# The screenshots it names exist and are pictures of the right size.
main_png="$(sed -n 's/^  screenshot: \(.*main-window\.png\).*/\1/p' "$work/run.out")"
desktop_png="$(sed -n 's/^  screenshot: \(.*desktop\.png\).*/\1/p' "$work/run.out")"
[ "$main_png" = "$work/dist/screenshots/main-window.png" ] || fail "main window screenshot path: '$main_png'"
[ "$desktop_png" = "$work/dist/screenshots/desktop.png" ] || fail "desktop screenshot path: '$desktop_png'"
[ "$(identify -format '%wx%h' "$main_png")" = 900x667 ] || fail "main window screenshot is $(identify -format '%wx%h' "$main_png")"
[ "$(identify -format '%wx%h' "$desktop_png")" = 1920x1080 ] || fail "desktop screenshot is $(identify -format '%wx%h' "$desktop_png")"
# The thumbnails were drawn and the wallpaper changed (a picture has many colours).
grep -q "first page of thumbnails drawn" "$work/run.out" || fail "run.sh did not see the thumbnails drawn"
colours=$(identify -format '%k' "$desktop_png")
[ "$colours" -gt 1000 ] || fail "the desktop screenshot has only $colours colours: no wallpaper"

# The client, the X server and the reference server are running.
procs() { ps -e -o pid=,args= | grep -v grep | grep -F "$1" || true; }
[ -n "$(procs "$work/dist/lumora-server")" ] || fail "the reference server is not running"
client=""
for p in /proc/[0-9]*; do
  [ "$(readlink "$p/exe" 2>/dev/null)" = "$work/dist/lumora" ] && client="${p#/proc/}"
done
[ -n "$client" ] || fail "the client is not running"
display="$(sed -n 's/.*DISPLAY=\(:[0-9]*\).*/\1/p' "$work/run.out" | head -n1)"
[ -n "$display" ] && xdpyinfo -display "$display" >/dev/null 2>&1 || fail "the private X server $display is not answering"

# Told to stop, run.sh stops everything it started.
kill -TERM "$runner"
for _ in $(seq 1 200); do kill -0 "$runner" 2>/dev/null || break; sleep 0.1; done
kill -0 "$runner" 2>/dev/null && fail "run.sh did not stop within 20 s"
runner=""
sleep 0.5
[ -z "$(procs "$work/dist/lumora-server")" ] || fail "the reference server still runs"
kill -0 "$client" 2>/dev/null && fail "the client still runs"
xdpyinfo -display "$display" >/dev/null 2>&1 && fail "the private X server still runs"
echo "run.sh without a display: all checks passed"
