#!/usr/bin/env bash
# Requests per second for a catalogue page and throughput for a 50 MB file,
# lumora-server alone, behind the nginx front of server/deploy (two servers)
# and nginx serving the same bytes as files, side by side on loopback. Not
# part of the tests.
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
server2_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  [ -n "$server2_pid" ] && kill "$server2_pid" 2>/dev/null && wait "$server2_pid" 2>/dev/null || true
  [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
  [ -f "$work/front/nginx.pid" ] && kill "$(cat "$work/front/nginx.pid")" 2>/dev/null || true
  sleep 0.2
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

mkdir -p "$work/data/files"
head -c $((50 * 1024 * 1024)) /dev/urandom > "$work/data/files/big.bin"

fport="$(free_port)"
# lumora-server: read its port from the first line. Two of them share the data folder.
start_server() {  # output file
  "$server" --port 0 --data "$work/data" --public-url "http://127.0.0.1:$fport/" \
    --set server.trusted_proxies=127.0.0.1 > "$1" &
  for _ in $(seq 1 100); do grep -q listening "$1" 2>/dev/null && break; sleep 0.1; done
}
start_server "$work/server.out"
server_pid=$!
start_server "$work/server2.out"
server2_pid=$!
lport="$(sed -n 's|.*127.0.0.1:\([0-9]*\)/|\1|p' "$work/server.out")"
lport2="$(sed -n 's|.*127.0.0.1:\([0-9]*\)/|\1|p' "$work/server2.out")"
[ -n "$lport" ] && [ -n "$lport2" ] || { echo "lumora-server did not start" >&2; exit 1; }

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

# The front of server/deploy, its addresses and folders moved here (plain HTTP).
deploy="$(cd "$(dirname "$0")/../deploy" && pwd)"
mkdir -p "$work/front/tmp" "$work/front/cache"
sed -e '/listen \[::\]/d' -e '/listen 443/d' -e '/ssl_/d' \
    -e "s|listen 80;|listen 127.0.0.1:$fport;|" \
    -e "s|127.0.0.1:8481|127.0.0.1:$lport|" -e "s|127.0.0.1:8482|127.0.0.1:$lport2|" \
    -e "s|/var/lib/lumora-server|$work/data|g" -e "s|/var/cache/nginx/lumora|$work/front/cache|" \
    -e "s|/etc/nginx/lumora-proxy.conf|$deploy/lumora-proxy.conf|" \
    "$deploy/nginx-lumora.conf" > "$work/front/site.conf"
cat > "$work/front/nginx.conf" <<CONF
worker_processes 2;
pid $work/front/nginx.pid;
error_log $work/front/error.log;
user $(id -un);
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_requests 1000000;
  client_body_temp_path $work/front/tmp/body;
  proxy_temp_path $work/front/tmp/proxy;
  fastcgi_temp_path $work/front/tmp/fastcgi;
  uwsgi_temp_path $work/front/tmp/uwsgi;
  scgi_temp_path $work/front/tmp/scgi;
  types { application/octet-stream bin; application/json json; image/jpeg jpg; }
  include $work/front/site.conf;
}
CONF
"$nginx_bin" -p "$work/front" -c "$work/front/nginx.conf"
for _ in $(seq 1 50); do curl -fs -o /dev/null "http://127.0.0.1:$nport/big.bin" -r 0-0 && break; sleep 0.1; done

page_path="api/getwallpaper?classid=1&start=0&count=10"
page="http://127.0.0.1:$lport/$page_path"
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
run "nginx front, 2 servers (c50)" "http://127.0.0.1:$fport/$page_path" 50
run "nginx same JSON as a file (c50)" "http://127.0.0.1:$nport/page.json" 50
run "lumora-server 50 MB file (c4)" "http://127.0.0.1:$lport/files/big.bin" 4
run "nginx front 50 MB file (c4)" "http://127.0.0.1:$fport/files/big.bin" 4
run "nginx 50 MB file (c4)" "http://127.0.0.1:$nport/big.bin" 4
