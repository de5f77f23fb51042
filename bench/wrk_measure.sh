# Sourced by the load benchmarks.
# measure <url> [seconds]: wrk with keep-alive, 2 threads, 64 connections;
# prints "requests-per-second p99-ms".
measure() {
  wrk -t2 -c64 -d"${2:-10}s" --latency "$1" | awk '
    /Requests\/sec/ { rps = $2 }
    /^ +99%/ { v = $2; if (v ~ /us$/) { sub(/us$/, "", v); v /= 1000 } else if (v ~ /ms$/) { sub(/ms$/, "", v) } else if (v ~ /s$/) { sub(/s$/, "", v); v *= 1000 } p99 = v }
    END { print rps, p99 }'
}
