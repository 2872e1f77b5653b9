#!/usr/bin/env bash
# A per-user install as a person makes it: `lumora-setup` run by an ordinary
# user (a fresh one; the test runs only as root, to make it) from a copy of the build,
# then the installed client under the test X server against the reference
# server: its settings in the user's XDG folders, nothing written into the
# program folder by a running program, and the update tip -> Upgrade -> new
# version road as that user, the automatic change, its interval and two
# categories and another save folder set by clicking and in force after a
# restart, and a config folder that is a file (the client runs on, one
# message, a journal line).
#   per_user_x11_test.sh BUILD_DIR
set -euo pipefail
# fail, wait_for, as_user and the window helpers.
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/client_x11_lib.sh"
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

# The build as `cmake --install` lays it out: what lumora-setup installs from.
cmake --install "$build" --prefix "$work/dist" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; }
chmod -R a+rX "$work/dist"

start_reference_server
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

as_user "$work/dist/lumora-setup" --no-report --quiet >"$work/setup.log" 2>&1 || { cat "$work/setup.log"; fail "lumora-setup"; }
app="$home/.local/share/lumora/app"
[ -x "$app/lumora" ] || fail "no installed lumora in $app"
[ ! -e "$app/package-managed" ] || fail "a per-user copy carries the package marker"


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

# The automatic change switched on, another interval, two categories and
# another save folder (through the folder chooser), all by clicking; after a
# restart the client runs with them.
stop_client
as_user "$app/lumora" >"$work/client-set.log" 2>&1 &
wait_for 300 main_window || fail "no main window after the update"
sleep 1
set_auto_change_by_clicks
as_user mkdir -p "$home/Pictures/walls"
show_basic_section
choose_save_folder_by_clicks "$home/Pictures/walls"
stop_client
as_user "$app/lumora" >"$work/client-set2.log" 2>&1 &
wait_for 300 main_window || fail "no main window after the restart"
sleep 1
for kv in autochange=1 autochangetime=3 "flclasses=$chosen" "savepath=$home/Pictures/walls"; do
  grep -qxF "$kv" "$conf" || fail "$kv is not kept after the restart: $(cat "$conf")"
done
wait_for 100 test -d "$home/Pictures/walls/small" || fail "the chosen save folder is not used"
# In force: the settings window lists both as chosen.
check_two_categories_listed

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
click_basic_option 3
wait_for 50 grep -q 'Lumora:设置无法保存到' "$work/debug.log" || fail "no message for a setting that cannot be saved"
[ "$(grep -c 'Lumora:设置无法保存到' "$work/debug.log")" = 1 ] || fail "more than one message"
grep -q 'cannot save the setting "xuanti"' "$work/client-bad.log" || fail "no journal line for the failed write"
[ -n "$(client_pid)" ] || fail "the client ended"
[ "$(cat "$home/.config/lumora")" = "not a folder" ] || fail "the file in the config folder's place was changed"

echo "per-user install by $user: settings, program folder, tip -> Upgrade -> 9.9.9, automatic change and save folder set by clicking checked"
