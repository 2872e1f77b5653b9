#!/usr/bin/env bash
# From the client's update tip to the new version installed, under a real X
# server against the reference server: a product installed in a scratch
# program folder (the client, the real Upgrade, libUpdate.so and their
# siblings; the registry below it), the server announces 9.9.9 with a package
# it builds that replaces data/version.txt. The tip's button starts Upgrade in
# automatic mode, which stops the client, replaces the file, writes
# "DisplayVersion" 9.9.9 and reaches its finished page; "BtnExperience" starts
# the client again from the program folder.
# The client runs under a name of its own, and configure.xml names it as the
# process to stop and to start: Upgrade stops processes by executable name and
# must not touch other copies of the client.
# Needs DISPLAY, LUMORA_BIN_DIR (with Upgrade and libUpdate.so), xdotool, xwininfo, curl.
set -euo pipefail
bin="${LUMORA_BIN_DIR:?}"
for f in Upgrade libUpdate.so lumora lumora-server; do
  [ -e "$bin/$f" ] || { echo "no $f in $bin: skipped"; exit 0; }
done
work="$(mktemp -d "${LUMORA_TEST_DATA:-/tmp}/tip-to-upgrade-x11-XXXXXX")"
prog="$work/prog"
client_name="lumora-tip-$$"
server_pid="" client_pid=""

# Processes whose program is in the scratch folder: the client, Upgrade (started
# detached by the client) and the client started again by Upgrade.
folder_pids() {
  local p exe
  for p in /proc/[0-9]*; do
    exe="$(readlink "$p/exe" 2>/dev/null)" || continue
    case "$exe" in "$prog"/*) echo "${p#/proc/}" ;; esac
  done
}
running() { # running NAME: a process runs $prog/NAME
  local p
  for p in $(folder_pids); do
    [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$prog/$1" ] && return 0
  done
  return 1
}
cleanup() {
  local p
  for p in $(folder_pids); do kill "$p" 2>/dev/null || true; done
  sleep 0.3
  for p in $(folder_pids); do kill -9 "$p" 2>/dev/null || true; done
  [ -n "$client_pid" ] && wait "$client_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; tail -30 "$work/debug.log" >&2 2>/dev/null || true; exit 1; }

mkdir -p "$work/data" "$work/config" "$work/server" "$work/runtime" "$prog/data" "$prog/registry" \
  "$work/release/pkg/data"
chmod 700 "$work/runtime"
cp "$bin/lumora" "$prog/$client_name"
for f in Upgrade libLumoraBus.so libOperation.so liblumora_kit.so liblumora_kit_web.so libUpdate.so libOrinAD.so; do
  [ -e "$bin/$f" ] && cp "$bin/$f" "$prog/"
done
[ -d "$bin/skin" ] && cp -r "$bin/skin" "$prog/"
printf '1.0' > "$prog/data/version.txt"
printf '9.9.9' > "$work/release/pkg/data/version.txt"
# The installed product: its version, its uninstaller (whose folder is the
# install folder) and its channel.
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\lumora]\n"Channel"="test"\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\lumoraSetup]\n"DisplayVersion"="1.0.0.0"\n"UninstallString"="%s"\n' \
  "$prog/uninstall" > "$prog/registry/HKEY_LOCAL_MACHINE.reg"

export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
export XDG_STATE_HOME="$work/state"
export LUMORA_REGISTRY_DIR="$prog/registry" LUMORA_WALLPAPER_BACKEND=x11 GDK_BACKEND=x11 NO_AT_BRIDGE=1
export GSETTINGS_BACKEND="${GSETTINGS_BACKEND:-memory}"
export LUMORA_DEBUG_LOG="$work/debug.log"
export ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}"
# The windows' texts are UTF-8.
[ -n "${LANG:-}${LC_ALL:-}" ] || export LANG=C.UTF-8
unset LUMORA_KIT_HEADLESS

"$bin/lumora-server" --port 0 --host 127.0.0.1 --data "$work/server" --test-control --release-root "$work/release" \
  > "$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do grep -q 'control token' "$work/server.log" 2>/dev/null && break; sleep 0.1; done
token="$(sed -n 's/^lumora-server control token //p' "$work/server.log" | head -1)"
url="$(head -1 "$work/server.log" | sed 's/.*listening on //')"
[ -n "$url" ] || fail "server not listening"
url="${url%/}/"
export LUMORA_SERVER_URL="$url"
# Upgrade reads its servers and the processes to stop and start from configure.xml.
cat > "$prog/configure.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<Configuration>
  <LoadSpaceTime value="200"/>
  <ProductName ename="lumora" cname="Lumora 壁纸"/>
  <SoftType value="1"/>
  <HostUrl value="$url"/>
  <StatisticsUrl value="$url"/>
  <TerminateProcess><Item value="$client_name"/></TerminateProcess>
  <StartupProcess><Item value="$client_name"/></StartupProcess>
  <Registry>
    <Item name="InstallKey" root="HKEY_LOCAL_MACHINE" sub="Software\lumora"/>
    <Item name="UninstallKey" root="HKEY_LOCAL_MACHINE" sub="Software\Microsoft\Windows\CurrentVersion\Uninstall\lumoraSetup"/>
  </Registry>
</Configuration>
XML
# 9.9.9 as a package the server builds from release/pkg.
curl -sf -X POST -H 'Content-Type: application/json' -H "X-Lumora-Control-Token: $token" \
  --data '{"channels":{"*":{"version":"9.9.9","package":{"build_from":"pkg","archive":"tip-upgrade.zip","manifest":{"need_restart_app":true}}}}}' \
  "${url}_control/release?dir=$work/release" > /dev/null || fail "release not set"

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
upgrade_ended() { ! running Upgrade; }
upgrade_window() { LC_ALL=C.UTF-8 xdotool search --onlyvisible --name '^升级程序$' 2>/dev/null | tail -1 | grep .; }
field() { sed -n "s/.*$2: *//p" <<<"$(xwininfo -id "$1")" | head -1; }
display_version() {
  sed -n '/Uninstall\\lumoraSetup\]/,/^\[/s/^"DisplayVersion"="\(.*\)"$/\1/p' "$prog/registry/HKEY_LOCAL_MACHINE.reg" | head -1
}

"$prog/$client_name" > "$work/client.log" 2>&1 &
client_pid=$!
wait_for 300 tip_window || fail "no update tip"
tip="$(tip_window)"
x=$(field "$tip" "Absolute upper-left X") y=$(field "$tip" "Absolute upper-left Y") w=$(field "$tip" "Width")
# "立即升级".
xdotool mousemove --sync $((x + w - 51)) $((y + 53)) click 1

wait_for 300 upgrade_window || fail "no Upgrade window"
win="$(upgrade_window)"
[ "$(field "$win" Width)" = 480 ] && [ "$(field "$win" Height)" = 320 ] ||
  fail "Upgrade window $(field "$win" Width)x$(field "$win" Height)"
running Upgrade || fail "Upgrade is not the program folder's"
wait_for 900 grep -q 'upgrade finished' "$work/debug.log" || fail "Upgrade did not finish"

# The client was stopped before the files were replaced.
wait "$client_pid" 2>/dev/null || true
client_pid=""
running "$client_name" && fail "the client still runs after the upgrade"
grep -q "do_quit_modules:$client_name" "$work/debug.log" || fail "Upgrade did not stop the client"
[ "$(cat "$prog/data/version.txt")" = "9.9.9" ] || fail "data/version.txt: $(cat "$prog/data/version.txt")"
[ "$(display_version)" = "9.9.9" ] || fail "DisplayVersion: $(display_version)"
grep -q 'upgrade finished: 1.0.0.0 -> 9.9.9' "$work/debug.log" || fail "finished with other versions"

# "BtnExperience" on the finished page: Upgrade ends and the client runs again.
sleep 0.5
wx=$(field "$win" "Absolute upper-left X") wy=$(field "$win" "Absolute upper-left Y")
xdotool mousemove --sync $((wx + 393)) $((wy + 280)) click 1
wait_for 300 running "$client_name" || fail "the client was not started again"
wait_for 300 upgrade_ended ||
  fail "Upgrade still runs after BtnExperience"
echo "tip to upgrade under X11: all checks passed"
