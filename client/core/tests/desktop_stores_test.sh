#!/usr/bin/env bash
# Runs the desktop store test program inside its own session bus, where dconf
# and xfconfd start on demand and keep their files in a folder of its own.
set -euo pipefail
program="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
       XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export GSETTINGS_BACKEND=dconf
unset DBUS_SESSION_BUS_ADDRESS
# The bus daemon says so when it may not raise its file limit; that is no failure.
exec dbus-run-session -- "$program" --gtest_color=no 2> >(grep -v "Failed to set fd limit" >&2)
