#!/usr/bin/env bash
# The client and the upgrade program under LANG=en_US.UTF-8 (a locale this
# machine need not have), checked from outside the process: the window titles
# people read in task bars, the balloon and the tray menu entries on a test
# StatusNotifier host, and the message box of "Upgrade -dtestUI:foo", which
# must not look as it does under C.
# Needs DISPLAY (the test script's Xvfb), LUMORA_BIN_DIR, dbus-daemon, gdbus, xdotool, xwininfo, import.
set -euo pipefail
name=english-x11
source "$(dirname "$0")/x11_client_env.sh"
unset LUMORA_LANG LANGUAGE LC_ALL LC_MESSAGES
export LANG=en_US.UTF-8

start_sni_watcher
item() { grep '^registered ' "$work/watcher.out" | tail -1 | cut -d' ' -f2; }
call() { gdbus call --session --dest "$(item)" "$@"; }
layout() { call --object-path /org/ayatana/NotificationItem/lumora/Menu \
  --method com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []'; }
title_is() { [ "$(xdotool getwindowname "$1")" = "$2" ] || fail "window $1 titled '$(xdotool getwindowname "$1")', not '$2'"; }

"$bin/lumora" > "$work/client.log" 2>&1 &
client_pid=$!
wait_for 300 window_of Lumora 40 90 || fail "no pendant"
pendant="$(window_of Lumora 40 90)"
wait_for 100 mapped "$pendant" || fail "pendant not mapped"

# The settings window from the main window's settings button: its title is English.
wait_for 100 window_of Lumora 900 667 || fail "no main window"
main="$(window_of Lumora 900 667)"
mx=$(field "$main" "Absolute upper-left X") my=$(field "$main" "Absolute upper-left Y")
xdotool mousemove $((mx + 900 - 10 - 24 - 4 - 24 - 4 - 12)) $((my + 8 + 12)) click 1
wait_for 100 window_of Settings 559 390 || fail "no window titled Settings: $(xdotool search --pid "$client_pid" --name . getwindowname %@ 2>/dev/null | tr '\n' '|')"
title_is "$main" Lumora
title_is "$(window_of Settings 559 390)" Settings

# The tray: the balloon and every menu entry in English, none in Chinese.
hide_pendant
wait_for 50 grep -q '^registered ' "$work/watcher.out" || fail "no item registered: $(cat "$work/watcher.out")"
wait_for 50 grep -q '^notify Lumora|Lumora is still running here$' "$work/watcher.out" ||
  fail "no English balloon: $(cat "$work/watcher.out")"
menu="$(layout)"
for entry in "Open Lumora" "Show widget" "Next wallpaper" "Lumora website" "Check for updates" "Quit"; do
  grep -q "'label': <'$entry'>" <<<"$menu" || fail "no entry '$entry' in the item's menu: $menu"
done
! grep -qP "'label': <'[^']*[\x{4e00}-\x{9fff}]" <<<"$menu" || fail "a Chinese entry in the item's menu: $menu"
id=$(grep -o "([0-9]*, {'label': <'Quit'>" <<<"$menu" | grep -o '^([0-9]*' | tr -d '(')
call --object-path /org/ayatana/NotificationItem/lumora/Menu \
  --method com.canonical.dbusmenu.Event -- "$id" clicked '<int32 0>' 0 > /dev/null
expect_client_exit 20 0

# "Upgrade -dtestUI:foo": its message box (titled "messageBox", as the tests know
# it) shows the English texts, so it looks other than under C.
upgrade_box() {
  local lang=$1 shot=$2 pid w
  (cd "$bin" && exec env LANG="$lang" ./Upgrade -dtestUI:foo) > "$work/upgrade-$lang.log" 2>&1 &
  pid=$!
  extra_pids+=("$pid")
  wait_for 100 eval 'xdotool search --onlyvisible --pid '"$pid"' --name "^messageBox\$" >/dev/null' ||
    fail "no message box shown under LANG=$lang: $(cat "$work/upgrade-$lang.log")"
  w=$(xdotool search --onlyvisible --pid "$pid" --name '^messageBox$' | head -1)
  sleep 0.5
  import -window "$w" "$shot"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
upgrade_box en_US.UTF-8 "$work/box-en.png"
upgrade_box C.UTF-8 "$work/box-c.png"
differ=$(compare -metric AE "$work/box-en.png" "$work/box-c.png" null: 2>&1 || true)
[ "${differ%% *}" -gt 200 ] 2>/dev/null || fail "the message box looks the same in English as under C ($differ pixels differ)"
echo "english under X11: all checks passed"
