#!/usr/bin/env bash
# The website under load: GET of the style sheet and of the home page with
# keep-alive under wrk, 64 connections, side by side with nginx serving the
# same generated tree from disk (one worker per core, sendfile on); and what
# the compiled-in site adds to the program.
#   bench/site.sh <path to vellumo-desktop> [seconds]
# The generated tree is the "site" folder next to the binary.
set -euo pipefail
binary="$1"
seconds="${2:-10}"
tree="$(dirname "$binary")/site"
[[ -f "$tree/index.html" ]] || { echo "no generated site at $tree"; exit 1; }
work=$(mktemp -d)
trap 'kill $service $nginx_pid 2>/dev/null || true; rm -rf "$work"' EXIT

cat >"$work/nginx.conf" <<CONF
worker_processes auto;
daemon off;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 1024; }
http {
  include /etc/nginx/mime.types;
  access_log off;
  sendfile on;
  server {
    listen 127.0.0.1:8766;
    root $(realpath "$tree");
  }
}
CONF

. "$(dirname "$0")/side_by_side.sh"
start_both "$binary" "$work/nginx.conf" /

for target in "/assets/css/styles-v4.css?v=20260824-40" "/"; do
  read -r ours ours_p99 < <(measure "http://127.0.0.1:8765$target" "$seconds")
  read -r theirs theirs_p99 < <(measure "http://127.0.0.1:8766$target" "$seconds")
  bytes=$(curl -s "http://127.0.0.1:8765$target" | wc -c)
  printf 'GET %s (%d bytes): vellumo %.0f req/s (p99 %.2f ms), nginx %.0f req/s (p99 %.2f ms), ratio %.2f (goal >= 0.5)\n' \
    "$target" "$bytes" "$ours" "$ours_p99" "$theirs" "$theirs_p99" "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { print a / b }')"
done

files=$(find "$tree" -type f | wc -l)
bytes=$(find "$tree" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
printf 'compiled-in site: %d files, %.1f KiB of content; program size %.1f KiB\n' \
  "$files" "$(awk -v b="$bytes" 'BEGIN { print b / 1024 }')" "$(awk -v b="$(stat -c %s "$binary")" 'BEGIN { print b / 1024 }')"
