#!/usr/bin/env bash
# Workspace benchmarks against the release program:
#  - rotate of a 200-page PDF through HTTP against the same qpdf run directly
#    (median ratio; goal at most 1.05);
#  - a 512 MiB upload to /local-api/open against cp of the same file on the
#    same disk (throughput ratio; goal at least 0.7) and the service's peak RSS
#    (goal under 64 MiB);
#  - a 1 GiB merge upload: peak RSS (goal under 64 MiB);
#  - /process/repair of the 200-page PDF against qpdf directly (median ratio;
#    goal at most 1.05).
#   bench/workspace.sh <path to vellumo-desktop> [rotate runs]
set -euo pipefail
binary="$1"
runs="${2:-25}"
work=$(mktemp -d "${BENCH_DIR:-/var/tmp}/vellumo-bench-XXXXXX")
trap 'kill $service 2>/dev/null || true; rm -rf "$work"' EXIT

TMPDIR="$work" "$binary" >/dev/null &
service=$!
for _ in $(seq 100); do curl -sf http://127.0.0.1:8765/pair >"$work/pair.json" && break; sleep 0.05; done
token=$(sed -E 's/.*"token":"([0-9a-f]+)".*/\1/' "$work/pair.json")
api=(-sS -o /dev/null -w '%{http_code}' -H "X-Vellumo-Token: $token")
if ! kill -0 "$service" 2>/dev/null; then echo "the service did not start (is port 8765 taken?)"; exit 1; fi
peak() { awk '/VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$service/status"; }
now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# A 200-page document.
printf '%%!PS\n/Helvetica findfont 24 scalefont setfont\n1 1 200 { /n exch def 72 720 moveto n 10 string cvs show showpage } for\n' >"$work/doc.ps"
gs -q -sDEVICE=pdfwrite -o "$work/doc.pdf" "$work/doc.ps"
"$(dirname "$0")/overhead.py" "$token" "$work/doc.pdf" "$runs"

head -c $((512 * 1024 * 1024 - 1024)) /dev/urandom >"$work/big.pdf"
sync
t0=$(now); cp "$work/big.pdf" "$work/copy.pdf"; sync; t1=$(now)
# Removing the copy is cp's cleanup, not part of the upload: on this file
# system freeing 512 MiB takes about a third of a second, so it is done and
# settled before the upload's clock starts.
rm -f "$work/copy.pdf"; sync
t2=$(now)
code=$(curl "${api[@]}" -F "file=@$work/big.pdf" http://127.0.0.1:8765/local-api/open); sync
t3=$(now)
[[ "$code" == 200 ]] || { echo "large open failed: $code"; exit 1; }
awk -v a="$t0" -v b="$t1" -v c="$t2" -v d="$t3" 'BEGIN {
  printf "512 MiB upload: %.0f MiB/s, cp %.0f MiB/s, ratio %.2f (goal >= 0.7)\n", 512 / (d - c), 512 / (b - a), (b - a) / (d - c) }'
echo "service peak RSS after the 512 MiB upload: $(peak) MiB (goal < 64 MiB)"

curl "${api[@]}" -F "file=@$work/doc.pdf" http://127.0.0.1:8765/local-api/open >/dev/null
code=$(curl "${api[@]}" -F "files=@$work/big.pdf;filename=a.pdf" -F "files=@$work/big.pdf;filename=b.pdf" \
  http://127.0.0.1:8765/local-api/merge)
echo "1 GiB merge upload (qpdf's answer on random bytes: $code): service peak RSS $(peak) MiB (goal < 64 MiB)"
