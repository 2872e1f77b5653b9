#!/usr/bin/env bash
# A per-user install as a person makes it: `lumora-setup` run by an ordinary
# user (a fresh one; the test runs only as root, to make it) from a copy of the build,
# then the installed client under the test X server against the reference
# server: its settings in the user's XDG folders, nothing written into the
# program folder by a running program, and the update tip -> Upgrade -> new
# version road as that user, the automatic change, its interval and two
# categories set by clicking and in force after a restart, and a config
# folder that is a file (the client runs on, one message, a journal line).
#   per_user_x11_test.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
bin="$build/bin"
[ -n "${DISPLAY:-}" ] || { echo "skipped: needs the test script's X server (DISPLAY)"; exit 0; }
work="$(mktemp -d "${LUMORA_TEST_DATA:-/tmp}/per-user-XXXXXX")"
chmod 755 "$work"
server_pid="" user=""
# Upgrade stops the user's own lumora: the test makes a user of its own.
if [ "$(id -u)" != 0 ]; then
  rmdir "$work"
  echo "skipped: needs root to make a fresh ordinary user"
  exit 0
fi
user="lumora-pu-$$"
home="$work/home"
user_pids() {
  ps -o pid= -u "$user" 2>/dev/null | tr -d ' ' || true
  local p exe
  for p in /proc/[0-9]*; do
    exe="$(readlink "$p/exe" 2>/dev/null)" || continue
    case "$exe" in "$home"/*) echo "${p#/proc/}" ;; esac
  done
}
cleanup() {
  local p
  for p in $(user_pids); do kill "$p" 2>/dev/null || true; done
  sleep 0.3
  for p in $(user_pids); do kill -9 "$p" 2>/dev/null || true; done
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  id "$user" >/dev/null 2>&1 && userdel "$user" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  tail -30 "$work/debug.log" >&2 2>/dev/null || true
  exit 1
}
wait_for() {
  local tries=$1
  shift
  for _ in $(seq 1 "$tries"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# The build as `cmake --install` lays it out: what lumora-setup installs from.
cmake --install "$build" --prefix "$work/dist" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; }
chmod -R a+rX "$work/dist"

"$bin/lumora-server" --port 0 --host 127.0.0.1 --data "$work/server" --test-control --release-root "$work/release" \
  >"$work/server.log" 2>&1 &
server_pid=$!
wait_for 100 grep -q listening "$work/server.log" || fail "server not listening"
url="$(head -1 "$work/server.log" | sed 's/.*listening on //')"
url="${url%/}/"
# Requests to _control carry the token the server printed at start.
wait_for 100 grep -q 'control token' "$work/server.log" || fail "no control token"
token="$(sed -n 's/^lumora-server control token //p' "$work/server.log" | head -1)"
mkdir -p "$work/release/pkg/data"
printf '9.9.9' >"$work/release/pkg/data/version.txt"
curl -sf -X POST -H "X-Lumora-Control-Token: $token" -H 'Content-Type: application/json' \
  --data '{"channels":{"*":{"version":"9.9.9","package":{"build_from":"pkg","archive":"per-user.zip","manifest":{"need_restart_app":true}}}}}' \
  "${url}_control/release?dir=$work/release" >/dev/null || fail "release not set"

runtime="$work/runtime"
mkdir -p "$runtime"
chmod 700 "$runtime"
touch "$work/debug.log"
chmod 666 "$work/debug.log"
useradd --home-dir "$home" --create-home --shell /bin/bash "$user"
chown "$user" "$runtime"
as_user() {
  runuser -u "$user" -- env -i HOME="$home" USER="$user" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" \
    XDG_RUNTIME_DIR="$runtime" GDK_BACKEND=x11 NO_AT_BRIDGE=1 LANG=C.UTF-8 GSETTINGS_BACKEND=memory \
    LUMORA_SERVER_URL="$url" LUMORA_WALLPAPER_BACKEND=x11 LUMORA_DEBUG_LOG="$work/debug.log" \
    ASAN_OPTIONS=detect_leaks=0 "$@"
}

as_user "$work/dist/lumora-setup" --no-report --quiet >"$work/setup.log" 2>&1 || { cat "$work/setup.log"; fail "lumora-setup"; }
app="$home/.local/share/lumora/app"
[ -x "$app/lumora" ] || fail "no installed lumora in $app"
[ ! -e "$app/package-managed" ] || fail "a per-user copy carries the package marker"

client_pid() { pgrep -u "$user" -x lumora | head -1; }
tip_window() {
  local w
  for w in $(xdotool search --all --pid "$(client_pid)" --onlyvisible --name . 2>/dev/null); do
    xwininfo -id "$w" | grep -q 'Map State: IsViewable' && xwininfo -id "$w" | grep -q 'Width: 260$' &&
      { echo "$w"; return 0; }
  done
  return 1
}
field() { sed -n "s/.*$2: *//p" <<<"$(xwininfo -id "$1")" | head -1; }

# The user's settings go to the XDG file and stay there.
conf="$home/.config/lumora/config.ini"
as_user mkdir -p "$home/.config/lumora"
as_user sh -c "printf '[config]\nautochangetime=2\n' >'$conf'"
as_user "$app/lumora" >"$work/client.log" 2>&1 &
wait_for 300 tip_window || fail "no update tip"
grep -q 'Lumora:update tip: 检测到新版本$' "$work/debug.log" || fail "the tip of a per-user copy: $(grep 'update tip' "$work/debug.log")"
for f in config.ini log Data update; do
  [ ! -e "$app/$f" ] || fail "the running client wrote $f into its program folder"
done
grep -q '^autochangetime=2$' "$conf" || fail "the settings changed: $(cat "$conf")"

# "立即升级": Upgrade, started by the client, installs 9.9.9 as this user.
tip="$(tip_window)"
x=$(field "$tip" "Absolute upper-left X") y=$(field "$tip" "Absolute upper-left Y") w=$(field "$tip" "Width")
xdotool mousemove --sync $((x + w - 51)) $((y + 53)) click 1
wait_for 900 grep -q 'upgrade finished' "$work/debug.log" || fail "Upgrade did not finish"
[ "$(cat "$app/data/version.txt" 2>/dev/null)" = 9.9.9 ] || fail "the new version's file is not installed"
reg="$home/.config/lumora/registry/HKEY_LOCAL_MACHINE.reg"
sed -n '/Uninstall\\lumoraSetup\]/,/^\[/p' "$reg" | grep -q '^"DisplayVersion"="9.9.9"$' || fail "DisplayVersion is not 9.9.9"
[ -d "$home/.local/state/lumora" ] || fail "no state folder"
for f in log Data update; do
  [ ! -e "$app/$f" ] || fail "$f was written into the program folder"
done
main_window() {
  local w
  for w in $(xdotool search --pid "$(client_pid)" --name '^Lumora$' 2>/dev/null); do
    xwininfo -id "$w" | grep -q 'Width: 900$' && xwininfo -id "$w" | grep -q IsViewable && { echo "$w"; return 0; }
  done
  return 1
}
settings_window() {
  local w
  for w in $(xdotool search --all --pid "$(client_pid)" --onlyvisible --name . 2>/dev/null); do
    xwininfo -id "$w" | grep -q 'Width: 559$' && { echo "$w"; return 0; }
  done
  return 1
}
stop_client() {
  for p in $(user_pids); do kill "$p" 2>/dev/null || true; done
  wait_for 100 bash -c "! pgrep -u $user -x lumora" || fail "the client did not stop"
}
# Opens the settings window from the main window's button; sets sx, sy.
open_settings() {
  local win x0 y0 sw
  win="$(main_window)"
  x0=$(field "$win" "Absolute upper-left X") y0=$(field "$win" "Absolute upper-left Y")
  xdotool mousemove --sync $((x0 + 900 - 10 - 12 - 56)) $((y0 + 8 + 12)) click 1
  wait_for 100 settings_window || fail "the settings window did not open"
  sw="$(settings_window)"
  sx=$(field "$sw" "Absolute upper-left X") sy=$(field "$sw" "Absolute upper-left Y")
  sleep 0.5
}
# The same, scrolled to the automatic change.
open_settings_at_auto() {
  open_settings
  # The section option "自动更换" on the left: the list scrolls to 300.
  xdotool mousemove --sync $((sx + 1 + 56)) $((sy + 1 + 36 + 14 + 44 + 22)) click 1
  sleep 0.5
}

# The automatic change switched on, another interval and two categories, all
# by clicking; after a restart the client runs with them.
stop_client
as_user "$app/lumora" >"$work/client-set.log" 2>&1 &
wait_for 300 main_window || fail "no main window after the update"
sleep 1
win="$(main_window)"
x0=$(field "$win" "Absolute upper-left X") y0=$(field "$win" "Absolute upper-left Y")
# The bottom bar (y 636..667): "自动换壁纸" switch at its right end.
xdotool mousemove --sync $((x0 + 900 - 14 - 35)) $((y0 + 651)) click 1
wait_for 50 grep -q '^autochange=1$' "$conf" || fail "the automatic change was not switched on: $(cat "$conf")"
sleep 0.5
# The interval slider (x 457..657, a 14-pixel thumb, positions 0..9): position 3.
xdotool mousemove --sync $((x0 + 457 + 7 + 186 * 3 / 9)) $((y0 + 651)) mousedown 1 sleep 0.2 mouseup 1
wait_for 50 grep -q '^autochangetime=3$' "$conf" || fail "the interval was not set: $(cat "$conf")"
open_settings_at_auto
# The first two candidate categories ("可选分类"), 60 wide with 4 between.
row4=$((sy + 1 + 36 - 12 + 12 + 32 + 24 + 3 * 26 + 2 * 6 + 14 + 24 + 13))
xdotool mousemove --sync $((sx + 135 + 30)) "$row4" click 1
sleep 0.3
xdotool mousemove --sync $((sx + 135 + 64 + 30)) "$row4" click 1
wait_for 50 grep -Eq '^flclasses=[0-9]+;[0-9]+;$' "$conf" || fail "two categories were not chosen: $(cat "$conf")"
chosen="$(sed -n 's/^flclasses=//p' "$conf")"
stop_client
as_user "$app/lumora" >"$work/client-set2.log" 2>&1 &
wait_for 300 main_window || fail "no main window after the restart"
sleep 1
for kv in autochange=1 autochangetime=3 "flclasses=$chosen"; do
  grep -qx "$kv" "$conf" || fail "$kv is not kept after the restart: $(cat "$conf")"
done
# In force: the settings window lists both as chosen; removing the first
# (the smaller id) leaves the other.
open_settings_at_auto
xdotool mousemove --sync $((sx + 135 + 30)) $((sy + 1 + 36 - 12 + 12 + 32 + 24 + 13)) click 1
wait_for 50 grep -qx "flclasses=${chosen#*;}" "$conf" || fail "the restarted client did not list both categories: $(cat "$conf")"

# A config folder that is a file: the client runs on its defaults, and the
# first setting that cannot be saved gives one message and a journal line.
stop_client
as_user mv "$home/.config/lumora" "$home/.config/lumora.saved"
as_user sh -c "echo not a folder >'$home/.config/lumora'"
: >"$work/debug.log"
as_user "$app/lumora" >"$work/client-bad.log" 2>&1 &
wait_for 300 main_window || fail "no main window with a config folder that is a file"
sleep 1
open_settings
xdotool mousemove --sync $((sx + 135 + 60)) $((sy + 1 + 36 + 10 + 32 + 3 * 28 + 14)) click 1
wait_for 50 grep -q 'Lumora:设置无法保存到' "$work/debug.log" || fail "no message for a setting that cannot be saved"
[ "$(grep -c 'Lumora:设置无法保存到' "$work/debug.log")" = 1 ] || fail "more than one message"
grep -q 'cannot save the setting "xuanti"' "$work/client-bad.log" || fail "no journal line for the failed write"
[ -n "$(client_pid)" ] || fail "the client ended"
[ "$(cat "$home/.config/lumora")" = "not a folder" ] || fail "the file in the config folder's place was changed"

echo "per-user install by $user: settings, program folder, tip -> Upgrade -> 9.9.9, automatic change set by clicking checked"
