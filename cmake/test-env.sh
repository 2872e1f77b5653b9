#!/usr/bin/env bash
# Runs one test in folders of its own: a fresh HOME, XDG config, data, cache and
# state folders and a 0700 runtime folder below DIR, so that no test meets a
# running product (its settings, its named objects, its locks) or another test.
#   test-env.sh DIR program arg...
set -euo pipefail
dir="$1"
shift
rm -rf "$dir"
mkdir -p "$dir/home" "$dir/config" "$dir/data" "$dir/cache" "$dir/state" "$dir/runtime"
chmod 700 "$dir/runtime"
export HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" \
       XDG_CACHE_HOME="$dir/cache" XDG_STATE_HOME="$dir/state" XDG_RUNTIME_DIR="$dir/runtime"
unset LUMORA_REGISTRY_DIR
exec "$@"
