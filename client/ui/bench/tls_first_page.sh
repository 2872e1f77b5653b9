#!/usr/bin/env bash
# Start to the first page drawn over plain http and over https, side by side in
# one run: the reference server on loopback, nginx with a certificate of a
# throwaway CA in front of it, the client started alternately against each
# (fresh home every run: cold picture cache), timed from outside by
# first_page_probe (XGetImage on one pixel every 2 ms).
# Usage: client/ui/bench/tls_first_page.sh BIN_DIR [RUNS]   (RUNS per scheme, default 5)
set -euo pipefail
bin="$(cd "${1:?usage: tls_first_page.sh BIN_DIR [RUNS]}" && pwd)"
runs="${2:-5}"
work="$(mktemp -d /tmp/lumora-tls-bench-XXXXXX)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

display=":$((140 + RANDOM % 50))"
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display" GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory LUMORA_WALLPAPER_BACKEND=x11
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

"$bin/lumora-server" --port 0 --data "$work/server" >"$work/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do grep -q listening "$work/server.log" 2>/dev/null && break; sleep 0.1; done
http_url="$(head -1 "$work/server.log" | sed 's/.*listening on //')"
http_url="${http_url%/}/"

# The throwaway CA and the certificate of 127.0.0.1.
(cd "$work" &&
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -out ca.pem -days 2 \
    -subj /CN=Lumora-Bench-CA &&
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout server.key -out server.csr -subj /CN=127.0.0.1 &&
  printf 'subjectAltName=IP:127.0.0.1\n' >san.ext &&
  openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile san.ext -out server.pem) \
  >/dev/null 2>&1
tls_port="$(free_port)"
mkdir -p "$work/nginx/temp"
user_line=""
[ "$(id -u)" -eq 0 ] && user_line="user root;"
cat >"$work/nginx/nginx.conf" <<EOF
$user_line
daemon off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 256; }
http {
  access_log off;
  client_body_temp_path $work/nginx/temp/body;
  proxy_temp_path $work/nginx/temp/proxy;
  fastcgi_temp_path $work/nginx/temp/fcgi;
  uwsgi_temp_path $work/nginx/temp/uwsgi;
  scgi_temp_path $work/nginx/temp/scgi;
  server {
    listen 127.0.0.1:$tls_port ssl;
    ssl_certificate $work/server.pem;
    ssl_certificate_key $work/server.key;
    location / {
      proxy_pass ${http_url%/};
      proxy_set_header Accept-Encoding "";
      sub_filter '$http_url' 'https://127.0.0.1:$tls_port/';
      sub_filter_once off;
      sub_filter_types application/json;
    }
  }
}
EOF
nginx -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" &
pids+=($!)
https_url="https://127.0.0.1:$tls_port/"
for _ in $(seq 1 50); do curl -sf --cacert "$work/ca.pem" "${https_url}api/basicInfo" >/dev/null && break; sleep 0.1; done
# Every picture is drawn once before timing, so both schemes meet a warm server.
curl -sf "${http_url}api/getwallpaper?classid=0&wd=&start=0&count=30" | grep -o 'http[^"]*_mid[^"]*' |
  while read -r u; do curl -sf -o /dev/null "$u"; done

probe() {  # probe URL -> "mapped first-page" in ms
  local home
  home="$(mktemp -d "$work/home-XXXXXX")"
  mkdir -m 700 "$home/runtime"
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    XDG_STATE_HOME="$home/state" XDG_RUNTIME_DIR="$home/runtime" LUMORA_REGISTRY_DIR="$home/registry" \
    SSL_CERT_FILE="$work/ca.pem" LUMORA_SERVER_URL="$1" \
    "$bin/first_page_probe" 900 100 200 "$bin/lumora" 2>/dev/null |
    awk '/^mapped/ {m=$2} /^first-page/ {f=$2} END {print m, f}'
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

: >"$work/http.txt"
: >"$work/https.txt"
for i in $(seq 1 "$runs"); do
  probe "$http_url" >>"$work/http.txt"
  probe "$https_url" >>"$work/https.txt"
done
for scheme in http https; do
  printf '%-5s  mapped %s ms  first page drawn %s ms  (median of %s; first pages: %s)\n' "$scheme" \
    "$(cut -d' ' -f1 "$work/$scheme.txt" | median)" "$(cut -d' ' -f2 "$work/$scheme.txt" | median)" "$runs" \
    "$(cut -d' ' -f2 "$work/$scheme.txt" | tr '\n' ' ')"
done
