#!/usr/bin/env bash
# The notification-area icon as an AppIndicator, the way desktops with a
# StatusNotifier host show it: on a private session bus with a test watcher
# and notification server, hiding the pendant registers the item with its
# balloon; the item's menu (com.canonical.dbusmenu) holds the tray menu;
# "显示桌面悬窗" brings the pendant back and "退出" ends the client with 0.
# Needs DISPLAY (the test script's Xvfb), LUMORA_BIN_DIR, dbus-daemon, gdbus, xdotool, xwininfo.
set -euo pipefail
name=indicator-x11
source "$(dirname "$0")/x11_client_env.sh"

start_sni_watcher

registrations() { grep -c '^registered ' "$work/watcher.out" || true; }
item() { grep '^registered ' "$work/watcher.out" | tail -1 | cut -d' ' -f2; }
call() { gdbus call --session --dest "$(item)" "$@"; }
status() { call --object-path /org/ayatana/NotificationItem/lumora \
  --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Status 2>/dev/null; }
layout() { call --object-path /org/ayatana/NotificationItem/lumora/Menu \
  --method com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []'; }
# Clicks the menu entry labelled $1.
click_entry() {
  local id
  id=$(layout | grep -o "([0-9]*, {'label': <'$1'>" | grep -o '^([0-9]*' | tr -d '(')
  [ -n "$id" ] || fail "no entry $1 in $(layout)"
  call --object-path /org/ayatana/NotificationItem/lumora/Menu \
    --method com.canonical.dbusmenu.Event -- "$id" clicked '<int32 0>' 0 > /dev/null
}
"$bin/lumora" > "$work/client.log" 2>&1 &
client_pid=$!
wait_for 300 window_of Lumora 40 90 || fail "no pendant"
pendant="$(window_of Lumora 40 90)"
wait_for 100 mapped "$pendant" || fail "pendant not mapped"
[ "$(registrations)" -eq 0 ] || fail "an item registered while the pendant shows"

hide_pendant
wait_for 50 grep -q '^registered ' "$work/watcher.out" || fail "no item registered: $(cat "$work/watcher.out")"
wait_for 50 grep -q '^notify Lumora提示您|我显示到这里来啦$' "$work/watcher.out" || fail "no balloon: $(cat "$work/watcher.out")"
wait_for 50 eval 'status | grep -q Active' || fail "item not active: $(status)"
menu="$(layout)"
for entry in 显示主界面 显示桌面悬窗 切换壁纸 进入官网 软件更新 退出; do
  grep -q "'label': <'$entry'>" <<<"$menu" || fail "no $entry in the item's menu: $menu"
done

# "显示桌面悬窗": the pendant comes back and the item goes.
click_entry 显示桌面悬窗
wait_for 50 mapped "$pendant" || fail "pendant not shown from the item's menu"
wait_for 50 eval '! status | grep -q Active' || fail "item still active with the pendant shown"

# Hidden again, then "退出" ends the process with code 0.
hide_pendant
wait_for 50 eval '[ "$(registrations)" -ge 2 ] || status | grep -q Active' || fail "no item after the second hide"
wait_for 50 eval 'status | grep -q Active' || fail "item not active again"
click_entry 退出
expect_client_exit 20 0
echo "indicator: all checks passed"
