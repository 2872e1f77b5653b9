#!/usr/bin/env bash
# Install what is needed, build everything (ASan+UBSan) and run every test.
# Starts its own Xvfb on a free display; servers are started by the tests on
# loopback ports they pick. Stops everything it started.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
# Format and the paths the documentation names, before anything is built.
bash scripts/check_tree.sh

jobs=$(nproc)
build="${LUMORA_TEST_BUILD_DIR:-$root/build-test}"
# LUMORA_TRUST_TEST_KEY: this build trusts the repository's test update key
# (its private half is public); never set it for a build people install.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DLUMORA_SANITIZE=ON \
      -DLUMORA_BUILD_TESTS=ON -DLUMORA_BUILD_BENCHMARKS=ON -DLUMORA_TRUST_TEST_KEY=ON >/dev/null
cmake --build "$build" -j"$jobs"

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

# A private X server on the first free display number.
disp=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then disp=$n; break; fi
done
Xvfb ":$disp" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$disp" ] && break; sleep 0.1; done
export DISPLAY=":$disp"

# One more X server with a real window manager (openbox) and two RandR monitors
# side by side, for the tests of what a person sees on a desktop
# (LUMORA_WM_DISPLAY); the other X tests keep the bare server above.
wmdisp=""
for n in $(seq $((disp + 1)) 160); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then wmdisp=$n; break; fi
done
Xvfb ":$wmdisp" -screen 0 3200x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$wmdisp" ] && break; sleep 0.1; done
xrandr -d ":$wmdisp" --setmonitor left 1920/508x1080/286+0+0 screen >/dev/null || echo "xrandr: no monitors set" >&2
xrandr -d ":$wmdisp" --setmonitor right 1280/338x1024/270+1920+0 none >/dev/null || true
DISPLAY=":$wmdisp" openbox >/dev/null 2>&1 &
pids+=($!)
export LUMORA_WM_DISPLAY=":$wmdisp"
export GDK_BACKEND=x11
export GSETTINGS_BACKEND=memory
export NO_AT_BRIDGE=1
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LUMORA_TEST_DATA="$build/testdata"
mkdir -p "$LUMORA_TEST_DATA"

# The product beside the suite, as a user who runs it and then these tests has
# it: installed from this build, on a display of its own, with the runtime
# folder a plain shell has (no XDG_RUNTIME_DIR), for the whole run. Every
# window, ad-service and activation test must pass beside it.
shm_before="$(ls /dev/shm | grep "^lumora-$(id -u)-" | sort || true)"
beside="$build/beside"
rm -rf "$beside"
mkdir -p "$beside/home" "$beside/server-data"
cmake --install "$build" --prefix "$beside/dist" >"$beside/install.log"
bdisp=$((disp + 1))
while [ -e "/tmp/.X11-unix/X$bdisp" ] || [ -e "/tmp/.X$bdisp-lock" ]; do bdisp=$((bdisp + 1)); done
Xvfb ":$bdisp" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
"$beside/dist/lumora-server" --port 0 --data "$beside/server-data" >"$beside/server.out" 2>"$beside/server.err" &
pids+=($!)
for _ in $(seq 1 100); do
  grep -q "listening on" "$beside/server.out" 2>/dev/null && [ -e "/tmp/.X11-unix/X$bdisp" ] && break
  sleep 0.1
done
beside_url="$(sed -n 's/^lumora-server listening on \(http[^ ]*\)$/\1/p' "$beside/server.out" | head -n1)"
env -u XDG_RUNTIME_DIR -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME \
  HOME="$beside/home" DISPLAY=":$bdisp" LUMORA_SERVER_URL="$beside_url" LUMORA_WALLPAPER_BACKEND=x11 \
  LUMORA_DEBUG_LOG="$beside/debug.log" "$beside/dist/lumora" >"$beside/lumora.out" 2>&1 &
beside_pid=$!
pids+=($beside_pid)
sleep 2
if ! kill -0 "$beside_pid" 2>/dev/null && wait "$beside_pid"; then
  # A second start ends with 0: a lumora of this session already runs and stands beside the suite.
  echo "test.sh: a lumora already runs in this session; it stands beside the suite"
  beside_pid=""
else
  echo "test.sh: lumora (pid $beside_pid) runs beside the suite on :$bdisp against $beside_url"
fi

status=0
# Every text a person sees is in the catalogue template and has its English.
bash scripts/check_pot.sh || status=1
(cd "$build" && ctest --output-on-failure -j"$jobs" --timeout 600) || status=$?

# The tests of what a person reads once more under Chinese, the product's own
# language: every text must stay exactly as under C. A machine without the
# locale gets it made here, into a private LOCPATH, so the run really is under it.
zh_tests='^(client_ui_|upgrade_|adservice_|kit_)|^launcher_.*x11'
zh_env=(LANG=zh_CN.UTF-8)
if ! locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8'; then
  zh_loc="$build/zh-locale"
  [ -e "$zh_loc/zh_CN.UTF-8/LC_CTYPE" ] || { mkdir -p "$zh_loc" && localedef -i zh_CN -f UTF-8 "$zh_loc/zh_CN.UTF-8"; }
  # LOCPATH hides the machine's own locales (C.UTF-8, which tests ask for): they stand beside it.
  for d in /usr/lib/locale/*/; do [ -d "$d" ] && ln -sfn "$d" "$zh_loc/$(basename "$d")"; done
  zh_env+=(LOCPATH="$zh_loc")
fi
echo "test.sh: the text-facing tests again under ${zh_env[*]}"
(cd "$build" && env "${zh_env[@]}" ctest --output-on-failure -j"$jobs" --timeout 600 -R "$zh_tests" -E '_english_') ||
  status=$?

# The product beside the suite ran all along and leaves as a session end asks it to.
if [ -z "$beside_pid" ]; then
  :
elif ! kill -0 "$beside_pid" 2>/dev/null; then
  echo "test.sh: the lumora beside the suite ended during the run (see $beside/lumora.out)" >&2
  status=1
else
  kill -TERM "$beside_pid"
  for _ in $(seq 1 100); do kill -0 "$beside_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$beside_pid" 2>/dev/null; then
    echo "test.sh: the lumora beside the suite did not end within 10 s of SIGTERM" >&2
    kill -KILL "$beside_pid" 2>/dev/null || true
    status=1
  fi
fi
shm_after="$(ls /dev/shm | grep "^lumora-$(id -u)-" | sort || true)"
left="$(comm -13 <(echo "$shm_before") <(echo "$shm_after") | grep . || true)"
if [ -n "$left" ]; then
  echo "test.sh: shared memory of the product left in /dev/shm after the suite:" >&2
  echo "$left" | sed 's/^/    /' >&2
  status=1
else
  echo "test.sh: /dev/shm holds nothing of the product after the suite ($(echo "$shm_after" | grep -c . || true) segments before and after)"
fi

# Fuzz targets need clang's libFuzzer: a small second build of just those.
if [ "${LUMORA_SKIP_FUZZ:-0}" != "1" ]; then
  fbuild="$root/build-fuzz"
  cmake -S . -B "$fbuild" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=Debug -DLUMORA_BUILD_FUZZERS=ON -DLUMORA_BUILD_TESTS=OFF \
        -DLUMORA_BUILD_BENCHMARKS=OFF >/dev/null
  if cmake --build "$fbuild" -j"$jobs" --target lumora_fuzzers; then
    # Each target is one process on one core: run as many at once as there are cores.
    (cd "$fbuild" && ctest --output-on-failure -j"$jobs" -L fuzz --timeout 300) || status=$?
  else
    status=1
  fi
fi
exit $status
