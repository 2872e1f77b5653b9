#!/usr/bin/env bash
# Install what is needed, build everything (ASan+UBSan) and run every test.
# Starts its own Xvfb on a free display; servers are started by the tests on
# loopback ports they pick. Stops everything it started.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh

jobs=$(nproc)
build="${LUMORA_TEST_BUILD_DIR:-$root/build-test}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DLUMORA_SANITIZE=ON \
      -DLUMORA_BUILD_TESTS=ON -DLUMORA_BUILD_BENCHMARKS=ON >/dev/null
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

status=0
(cd "$build" && ctest --output-on-failure -j"$jobs" --timeout 600) || status=$?

# Fuzz targets need clang's libFuzzer: a small second build of just those.
if [ "${LUMORA_SKIP_FUZZ:-0}" != "1" ]; then
  fbuild="$root/build-fuzz"
  cmake -S . -B "$fbuild" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=Debug -DLUMORA_BUILD_FUZZERS=ON -DLUMORA_BUILD_TESTS=OFF \
        -DLUMORA_BUILD_BENCHMARKS=OFF >/dev/null
  if cmake --build "$fbuild" -j"$jobs" --target lumora_fuzzers; then
    (cd "$fbuild" && ctest --output-on-failure -L fuzz --timeout 300) || status=$?
  else
    status=1
  fi
fi
exit $status
