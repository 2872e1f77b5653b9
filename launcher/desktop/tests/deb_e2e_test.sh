#!/usr/bin/env bash
# The Debian package as a person installs it: `apt-get install` of the .deb the
# package test made (<build>/packages), the product started under the test X
# server by a fresh ordinary user against the reference server, and
# `apt-get purge` at the end whatever happens. It checks that nothing is
# written below /opt, that the settings changed through the windows (the
# automatic change, its interval and categories, the save folder by the folder
# chooser, both options) live in the user's XDG folders and hold after a
# restart, that the update tip sends the user to the package manager, that
# Upgrade started by hand refuses before downloading, that with "xuanti"
# off no report reaches the server, and that after the purge no file of the
# package is left and the user's autostart entry no longer runs.
# Runs only as root, and leaves a lumora package that is already installed alone.
#   deb_e2e_test.sh BUILD_DIR
set -euo pipefail
# fail, wait_for, as_user and the window helpers.
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/client_x11_lib.sh"
build="$(cd "$1" && pwd)"
bin="$build/bin"
[ "$(id -u)" = 0 ] || { echo "skipped: installing with apt-get needs root"; exit 0; }
[ -n "${DISPLAY:-}" ] || { echo "skipped: needs the test script's X server (DISPLAY)"; exit 0; }
for p in lumora lumora-server; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    echo "skipped: a $p package is installed on this machine already; it is left as it is"
    exit 0
  fi
done
if getent passwd lumora-server >/dev/null; then
  echo "skipped: the user lumora-server exists already; it is left as it is"
  exit 0
fi
deb="$(ls "$build"/packages/lumora_*.deb 2>/dev/null | head -n1)"
server_deb="$(ls "$build"/packages/lumora-server_*.deb 2>/dev/null | head -n1)"
[ -n "$deb" ] || { echo "FAIL: no lumora package in $build/packages (launcher_debian_package makes it)" >&2; exit 1; }

# One package test on this machine at a time.
exec 9>/run/lock/lumora-deb-e2e.lock
flock -w 900 9 || { echo "FAIL: the package test lock stayed taken" >&2; exit 1; }

work="$(mktemp -d /tmp/lumora-deb-e2e.XXXXXX)"
chmod 755 "$work"
user="lumora-e2e-$$"
home="$work/home"
server_pid="" installed=0 server_installed=0
cleanup() {
  local p
  for p in $(user_pids); do kill "$p" 2>/dev/null || true; done
  sleep 0.3
  for p in $(user_pids); do kill -9 "$p" 2>/dev/null || true; done
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  if [ "$installed" = 1 ] && dpkg-query -W lumora >/dev/null 2>&1; then
    apt-get purge -y lumora >/dev/null 2>&1 || dpkg --purge lumora >/dev/null 2>&1 || true
  fi
  if [ "$server_installed" = 1 ] && dpkg-query -W lumora-server >/dev/null 2>&1; then
    apt-get purge -y lumora-server >/dev/null 2>&1 || dpkg --purge lumora-server >/dev/null 2>&1 || true
  fi
  id "$user" >/dev/null 2>&1 && userdel "$user" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The reference server, announcing a newer version than the package's.
start_reference_server
mkdir -p "$work/release/pkg"
echo 9 >"$work/release/pkg/marker.txt"
curl -sf -X POST -H "X-Lumora-Control-Token: $token" -H 'Content-Type: application/json' \
  --data '{"channels":{"*":{"version":"9.9.9","package":{"build_from":"pkg","archive":"e2e.zip"}}}}' \
  "${url}_control/release?dir=$work/release" >/dev/null || fail "release not set"
received() { curl -sf -H "X-Lumora-Control-Token: $token" "${url}_control/received?endpoint=$1"; }
curl -sf -H "X-Lumora-Control-Token: $token" "${url}_control/received?endpoint=&clear=1" >/dev/null

# Only the package itself may be installed: tests download nothing.
if ! apt-get install -s "$deb" 2>/dev/null | grep -q '^0 upgraded, 1 newly installed'; then
  echo "skipped: installing the package would need other packages first (this test downloads nothing):"
  apt-get install -s "$deb" 2>&1 | grep -E 'newly installed|^Inst ' || true
  exit 0
fi
start=$(date +%s)
if ! apt-get install -y "$deb" >"$work/apt.log" 2>&1; then
  cat "$work/apt.log" >&2
  fail "apt-get install $deb"
fi
installed=1
echo "installed $(basename "$deb") in $(($(date +%s) - start)) s"
touch "$work/installed.stamp"
[ -f /opt/lumora/package-managed ] || fail "no package marker in /opt/lumora"

useradd --home-dir "$home" --create-home --shell /bin/bash "$user"
uid=$(id -u "$user")
runtime="$work/runtime"
mkdir -p "$runtime"
chown "$user" "$runtime"
chmod 700 "$runtime"
chmod 755 "$work"
touch "$work/debug.log"
chmod 666 "$work/debug.log"

# First run: the tip sends the user to the package manager.
as_user /usr/bin/lumora >"$work/client1.log" 2>&1 &
wait_for 300 main_window || fail "no main window"
wait_for 300 grep -q 'Lumora:update tip: ' "$work/debug.log" || fail "no update tip"
tip="$(sed -n 's/.*Lumora:update tip: //p' "$work/debug.log" | tail -1)"
[[ "$tip" == *软件包管理器* ]] || fail "the tip does not send the user to the package manager: $tip"
pgrep -u "$user" -x Upgrade >/dev/null && fail "the client started Upgrade"
stop_client

# The settings through the windows: the automatic change on, another interval
# and two categories, another save folder by the folder chooser, and both
# options off.
conf="$home/.config/lumora/config.ini"
as_user mkdir -p "$home/Pictures/walls"
as_user /usr/bin/lumora >"$work/client2.log" 2>&1 &
wait_for 300 main_window || fail "no main window at the second start"
# The tip of this start (autoupdate is still on) is closed first.
wait_for 300 tip_window || fail "no update tip at the second start"
tip_win="$(tip_window)"
tx=$(field "$tip_win" "Absolute upper-left X") ty=$(field "$tip_win" "Absolute upper-left Y")
xdotool mousemove --sync $((tx + 260 - 17)) $((ty + 16)) click 1
wait_for 50 bash -c "! xwininfo -id $tip_win 2>/dev/null | grep -q IsViewable" || fail "the tip did not close"
wait_for 100 main_window || fail "the main window is not shown"
sleep 1
set_auto_change_by_clicks
show_basic_section
choose_save_folder_by_clicks "$home/Pictures/walls"
# "有新版本时自动提示升级" and "加入用户体验计划", both ticked by default.
click_basic_option 1
sleep 0.3
click_basic_option 3
wait_for 50 grep -q '^autoupdate=0$' "$conf" || fail "autoupdate not switched off in the window: $(cat "$conf")"
wait_for 50 grep -q '^xuanti=0$' "$conf" || fail "xuanti not switched off in the window: $(cat "$conf")"
close_settings
stop_client

# A whole run after a restart: the settings hold, no tip, no report.
curl -sf -H "X-Lumora-Control-Token: $token" "${url}_control/received?endpoint=&clear=1" >/dev/null
: >"$work/debug.log"
as_user /usr/bin/lumora >"$work/client3.log" 2>&1 &
wait_for 300 main_window || fail "no main window at the third start"
sleep 3
grep -q 'Lumora:update tip: ' "$work/debug.log" && fail "a tip with autoupdate off"
[ -d "$home/Pictures/walls/small" ] || fail "the save folder of the settings is not used"
for kv in autochange=1 "flclasses=$chosen" autochangetime=3 "savepath=$home/Pictures/walls" xuanti=0 autoupdate=0; do
  grep -qxF "$kv" "$conf" || fail "$kv is not in force after the restart: $(cat "$conf")"
done
# The settings window lists both categories as chosen (a change in this run).
check_two_categories_listed
stop_client
reports="$(received api/operation)"
[[ "$reports" == *'"count":0'* ]] || fail "usage reports reached the server with xuanti off: $reports"

# Upgrade started by hand refuses before it downloads anything.
set +e
timeout 20 runuser -u "$user" -- env -i HOME="$home" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$runtime" \
  LUMORA_SERVER_URL="$url" LUMORA_KIT_HEADLESS=1 ASAN_OPTIONS=detect_leaks=0 /opt/lumora/Upgrade -dautoUpgradMode:1 >"$work/upgrade.out" 2>&1
code=$?
set -e
[ "$code" = 1 ] || fail "Upgrade in the package's folder ended with $code"
grep -q "package manager" "$work/upgrade.out" || fail "Upgrade did not say why: $(cat "$work/upgrade.out")"

# Nothing below /opt was written by a running program.
[ -z "$(find /opt/lumora -newer "$work/installed.stamp" 2>/dev/null)" ] || fail "files written below /opt/lumora"
dpkg --verify lumora || fail "dpkg --verify lumora"

# The autostart entry the settings window writes for the package's copy, then the purge.
as_user mkdir -p "$home/.config/autostart"
as_user sh -c "printf '[Desktop Entry]\nType=Application\nName=Lumora\nExec=\"/usr/bin/lumora\" -dHide\nTryExec=/usr/bin/lumora\n' >'$home/.config/autostart/Lumora.desktop'"
apt-get purge -y lumora >"$work/purge.log" 2>&1 || { cat "$work/purge.log" >&2; fail "apt-get purge"; }
installed=0
[ ! -e /opt/lumora ] || fail "/opt/lumora is still there: $(find /opt/lumora | head)"
[ ! -e /usr/bin/lumora ] || fail "/usr/bin/lumora is still there"
[ ! -e /usr/share/doc/lumora ] || fail "/usr/share/doc/lumora is still there"
# The session skips an autostart entry whose TryExec program is gone.
tryexec="$(sed -n 's/^TryExec=//p' "$home/.config/autostart/Lumora.desktop")"
[ -n "$tryexec" ] && [ ! -x "$tryexec" ] || fail "the autostart entry would still run ($tryexec)"
# The reference server's package: its own user, its unit, nothing left after the purge.
if [ -n "$server_deb" ]; then
  apt-get install -y "$server_deb" >"$work/server-apt.log" 2>&1 || { cat "$work/server-apt.log" >&2; fail "apt-get install $server_deb"; }
  server_installed=1
  getent passwd lumora-server >/dev/null || fail "no user lumora-server"
  [ -f /lib/systemd/system/lumora-server.service ] || fail "no lumora-server.service"
  [ ! -e /etc/systemd/system/multi-user.target.wants/lumora-server.service ] || fail "the service is enabled"
  mkdir -p /var/lib/lumora-server
  chown lumora-server: /var/lib/lumora-server
  runuser -u lumora-server -- /usr/bin/lumora-server --host 127.0.0.1 --port 0 --data /var/lib/lumora-server \
    >"$work/packaged-server.log" 2>&1 &
  packaged=$!
  wait_for 100 grep -q listening "$work/packaged-server.log" || fail "the packaged server does not start as its user"
  kill "$packaged"
  wait "$packaged" 2>/dev/null || true
  apt-get purge -y lumora-server >"$work/server-purge.log" 2>&1 || { cat "$work/server-purge.log" >&2; fail "purge lumora-server"; }
  server_installed=0
  ! getent passwd lumora-server >/dev/null || fail "the user lumora-server is left after the purge"
  [ ! -e /var/lib/lumora-server ] || fail "/var/lib/lumora-server is left after the purge"
  [ ! -e /usr/bin/lumora-server ] || fail "/usr/bin/lumora-server is left after the purge"
fi
echo "package install, runs as $user (uid $uid), refusal and purge checked"
