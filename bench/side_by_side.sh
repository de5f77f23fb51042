# Sourced by the benchmarks that load our service and nginx side by side.

# start_both <binary> <nginx.conf> <path>: starts the service on 8765 and
# nginx on 8766 (setting $service and $nginx_pid), waits until both answer
# GET <path>, and stops the benchmark when either did not start, so that no
# figure is ever taken from another program holding the port.
start_both() {
  "$1" >/dev/null &
  service=$!
  nginx -c "$2" -e "$(dirname "$2")/error.log" &
  nginx_pid=$!
  for _ in $(seq 100); do
    curl -sf "http://127.0.0.1:8765$3" >/dev/null && curl -sf "http://127.0.0.1:8766$3" >/dev/null && break
    sleep 0.05
  done
  kill -0 "$service" 2>/dev/null || { echo "the service did not start (is port 8765 taken?)"; exit 1; }
  kill -0 "$nginx_pid" 2>/dev/null || { echo "nginx did not start (is port 8766 taken?)"; exit 1; }
}

# measure <url> [seconds]: wrk with keep-alive, 2 threads, 64 connections;
# prints "requests-per-second p99-ms".
measure() {
  wrk -t2 -c64 -d"${2:-10}s" --latency "$1" | awk '
    /Requests\/sec/ { rps = $2 }
    /^ +99%/ { v = $2; if (v ~ /us$/) { sub(/us$/, "", v); v /= 1000 } else if (v ~ /ms$/) { sub(/ms$/, "", v) } else if (v ~ /s$/) { sub(/s$/, "", v); v *= 1000 } p99 = v }
    END { print rps, p99 }'
}
