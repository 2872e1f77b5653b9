# Shared by the install tests that drive the installed client under the test
# X server as a fresh ordinary user (sourced, not run). The sourcing script
# sets work (its scratch folder), user, home, runtime and url before it calls
# as_user, and DISPLAY is the test X server.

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
# The user's processes, and those started from a program below its home.
user_pids() {
  ps -o pid= -u "$user" 2>/dev/null | tr -d ' ' || true
  local p exe
  for p in /proc/[0-9]*; do
    exe="$(readlink "$p/exe" 2>/dev/null)" || continue
    case "$exe" in "$home"/*) echo "${p#/proc/}" ;; esac
  done
}
as_user() {
  runuser -u "$user" -- env -i HOME="$home" USER="$user" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" \
    XDG_RUNTIME_DIR="$runtime" GDK_BACKEND=x11 NO_AT_BRIDGE=1 LANG=C.UTF-8 GSETTINGS_BACKEND=memory \
    LUMORA_SERVER_URL="$url" LUMORA_WALLPAPER_BACKEND=x11 LUMORA_DEBUG_LOG="$work/debug.log" \
    ASAN_OPTIONS=detect_leaks=0 "$@"
}

# The reference server of the test with its control surface (releases below
# $work/release): sets server_pid, url and token (requests to _control carry it).
start_reference_server() {
  "$bin/lumora-server" --port 0 --host 127.0.0.1 --data "$work/server" --test-control --release-root "$work/release" \
    >"$work/server.log" 2>&1 &
  server_pid=$!
  wait_for 100 grep -q listening "$work/server.log" || fail "server not listening"
  url="$(head -1 "$work/server.log" | sed 's/.*listening on //')"
  url="${url%/}/"
  wait_for 100 grep -q 'control token' "$work/server.log" || fail "no control token"
  token="$(sed -n 's/^lumora-server control token //p' "$work/server.log" | head -1)"
}
client_pid() { pgrep -u "$user" -x lumora | head -1; }
field() { sed -n "s/.*$2: *//p" <<<"$(xwininfo -id "$1")" | head -1; }
# The shown update tip (260 wide).
tip_window() {
  local w
  for w in $(xdotool search --all --pid "$(client_pid)" --onlyvisible --name . 2>/dev/null); do
    xwininfo -id "$w" | grep -q 'Map State: IsViewable' && xwininfo -id "$w" | grep -q 'Width: 260$' &&
      { echo "$w"; return 0; }
  done
  return 1
}
# The client's shown 900 wide toplevel titled "Lumora".
main_window() {
  local w
  for w in $(xdotool search --pid "$(client_pid)" --name '^Lumora$' 2>/dev/null); do
    xwininfo -id "$w" | grep -q 'Width: 900$' && xwininfo -id "$w" | grep -q IsViewable && { echo "$w"; return 0; }
  done
  return 1
}
# The settings window (559x390).
settings_window() {
  local w
  for w in $(xdotool search --all --pid "$(client_pid)" --onlyvisible --name . 2>/dev/null); do
    xwininfo -id "$w" | grep -q 'Width: 559$' && xwininfo -id "$w" | grep -q 'Height: 390$' && { echo "$w"; return 0; }
  done
  return 1
}
stop_client() {
  local p
  for p in $(user_pids); do kill "$p" 2>/dev/null || true; done
  wait_for 100 bash -c "! pgrep -u $user -x lumora" || fail "the client did not stop"
}
# Opens the settings window from the main window's button; sets sx, sy.
open_settings() {
  local win x0 y0 sw
  win="$(main_window)"
  x0=$(field "$win" "Absolute upper-left X") y0=$(field "$win" "Absolute upper-left Y")
  # The title bar's settings button: two buttons left of the close button.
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
# Back to the basic section of the open settings window.
show_basic_section() {
  xdotool mousemove --sync $((sx + 1 + 56)) $((sy + 1 + 36 + 14 + 22)) click 1
  sleep 0.5
}
close_settings() {
  local sw
  sw="$(settings_window)"
  xdotool mousemove --sync $((sx + 559 - 1 - 6 - 12)) $((sy + 1 + 6 + 12)) click 1
  wait_for 50 bash -c "! xwininfo -id $sw 2>/dev/null | grep -q IsViewable" || fail "the settings window did not close"
}
# Clicks "有新版本时自动提示升级" (1) or "加入用户体验计划" (3) in the open
# settings window's basic section.
click_basic_option() {
  xdotool mousemove --sync $((sx + 135 + 60)) $((sy + 1 + 36 + 10 + 32 + $1 * 28 + 14)) click 1
}

# The automatic change switched on, the interval at position 3 and the first
# two candidate categories chosen, all by clicking in the shown main window and
# the settings window; conf is the user's config.ini. Sets chosen (flclasses).
set_auto_change_by_clicks() {
  local win x0 y0 row4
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
}
# With both chosen categories listed, removing the first (the smaller id)
# leaves the other: the settings window shows what is in force.
check_two_categories_listed() {
  open_settings_at_auto
  xdotool mousemove --sync $((sx + 135 + 30)) $((sy + 1 + 36 - 12 + 12 + 32 + 24 + 13)) click 1
  wait_for 50 grep -qx "flclasses=${chosen#*;}" "$conf" || fail "the client did not list both categories: $(cat "$conf")"
}

# The GTK folder chooser the settings window's "浏览" opens (titled "选择路径").
chooser_window() {
  local w
  for w in $(xdotool search --all --pid "$(client_pid)" --onlyvisible --name '^选择路径$' 2>/dev/null); do
    xwininfo -id "$w" | grep -q IsViewable && { echo "$w"; return 0; }
  done
  return 1
}
# Chooses $1 as the save folder in the open settings window's basic section:
# "浏览", then the chooser's location (ctrl+L), the path and Return.
choose_save_folder_by_clicks() {
  local folder=$1 dlg
  # The save path row: 4 options of 28 below the title, 8 and a 24 high label.
  xdotool mousemove --sync $((sx + 505)) $((sy + 1 + 36 + 10 + 32 + 4 * 28 + 8 + 24 + 13)) click 1
  wait_for 100 chooser_window || fail "the folder chooser did not open"
  dlg="$(chooser_window)"
  sleep 0.5
  xdotool windowfocus --sync "$dlg" 2>/dev/null || true
  xdotool key --clearmodifiers ctrl+l
  sleep 0.3
  xdotool type --delay 20 "$folder/"
  sleep 0.3
  xdotool key Return
  # Return in the location opens the folder; a second one selects it.
  if ! wait_for 20 bash -c "! xwininfo -id $dlg 2>/dev/null | grep -q IsViewable"; then
    xdotool key Return
  fi
  wait_for 50 bash -c "! xwininfo -id $dlg 2>/dev/null | grep -q IsViewable" || fail "the folder chooser did not close"
  wait_for 50 grep -qxF "savepath=$folder" "$conf" || fail "the chosen save folder was not stored: $(cat "$conf")"
}
