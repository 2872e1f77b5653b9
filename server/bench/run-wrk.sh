#!/usr/bin/env bash
# Requests per second for a catalogue page and throughput for a 50 MB file,
# lumora-server and nginx side by side on loopback. Not part of the tests.
#   server/bench/run-wrk.sh [BUILD_DIR]   (a Release build; default ./build-release)
# Needs wrk and nginx (Debian wrk, nginx-light).
set -euo pipefail
build="${1:-build-release}"
server="$build/bin/lumora-server"
duration="${WRK_DURATION:-10s}"
[ -x "$server" ] || { echo "no $server (build lumora-server first)" >&2; exit 2; }
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)" >&2; exit 2; }
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"

work="$(mktemp -d)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
  sleep 0.2
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

mkdir -p "$work/data/files"
head -c $((50 * 1024 * 1024)) /dev/urandom > "$work/data/files/big.bin"

# lumora-server: read its port from the first line.
"$server" --port 0 --data "$work/data" > "$work/server.out" &
server_pid=$!
for _ in $(seq 1 100); do grep -q listening "$work/server.out" 2>/dev/null && break; sleep 0.1; done
lport="$(sed -n 's|.*127.0.0.1:\([0-9]*\)/|\1|p' "$work/server.out")"
[ -n "$lport" ] || { echo "lumora-server did not start" >&2; exit 1; }

nport="$(free_port)"
mkdir -p "$work/nginx-tmp"
cat > "$work/nginx.conf" <<CONF
worker_processes 2;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
user $(id -un);
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;
  client_body_temp_path $work/nginx-tmp/body;
  proxy_temp_path $work/nginx-tmp/proxy;
  fastcgi_temp_path $work/nginx-tmp/fastcgi;
  uwsgi_temp_path $work/nginx-tmp/uwsgi;
  scgi_temp_path $work/nginx-tmp/scgi;
  types { application/octet-stream bin; application/json json; }
  server { listen 127.0.0.1:$nport; root $work/data/files; }
}
CONF
"$nginx_bin" -p "$work" -c "$work/nginx.conf"
for _ in $(seq 1 50); do curl -fs -o /dev/null "http://127.0.0.1:$nport/big.bin" -r 0-0 && break; sleep 0.1; done

page="http://127.0.0.1:$lport/api/getwallpaper?classid=1&start=0&count=10"
curl -fs "$page" > "$work/data/files/page.json"   # the same answer as a static file for nginx
curl -fs -o /dev/null "http://127.0.0.1:$lport/files/big.bin"   # warm the ETag cache

run() {  # label url connections
  local out
  out="$(wrk -t2 -c"$3" -d"$duration" "$2")"
  printf '%-34s %12s req/s %14s\n' "$1" \
    "$(awk '/Requests\/sec/ {print $2}' <<<"$out")" "$(awk '/Transfer\/sec/ {print $2 "/s"}' <<<"$out")"
}

echo "wrk -t2, $duration each, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
run "lumora-server catalogue page (c50)" "$page" 50
run "nginx same JSON as a file (c50)" "http://127.0.0.1:$nport/page.json" 50
run "lumora-server 50 MB file (c4)" "http://127.0.0.1:$lport/files/big.bin" 4
run "nginx 50 MB file (c4)" "http://127.0.0.1:$nport/big.bin" 4
