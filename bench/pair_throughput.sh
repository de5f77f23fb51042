#!/usr/bin/env bash
# GET /pair with keep-alive under wrk, 64 connections, side by side with
# nginx serving a small static JSON file on another loopback port.
#   bench/pair_throughput.sh <path to vellumo-desktop> [seconds]
set -euo pipefail
binary="$1"
seconds="${2:-10}"
work=$(mktemp -d)
trap 'kill $service $nginx_pid 2>/dev/null || true; rm -rf "$work"' EXIT

printf '{"ok":true,"product":"Vellumo Desktop","token":"%064d","version":"5.0.0"}\n' 0 >"$work/pair.json"
cat >"$work/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  default_type application/json;
  server {
    listen 127.0.0.1:8766;
    root $work;
    location / { try_files /pair.json =404; }
  }
}
CONF

. "$(dirname "$0")/side_by_side.sh"
start_both "$binary" "$work/nginx.conf" /pair

read -r ours ours_p99 < <(measure http://127.0.0.1:8765/pair "$seconds")
read -r theirs theirs_p99 < <(measure http://127.0.0.1:8766/pair "$seconds")
printf 'vellumo GET /pair: %.0f req/s, p99 %.2f ms\n' "$ours" "$ours_p99"
printf 'nginx static JSON: %.0f req/s, p99 %.2f ms\n' "$theirs" "$theirs_p99"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "throughput ratio ours/nginx: %.2f (goal >= 0.5)\n", a / b }'
