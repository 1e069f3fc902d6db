#!/usr/bin/env bash
# Parameter sources, whole process: a plain value and a file source must cost no more than the
# floor's neighbourhood (libcurl is not loaded); only an HTTP source pays for opening it.
set -euo pipefail
build=${BUILD_DIR:-build}
lvctl=${LVCTL:-$build/lvctl}
hello=$build/bench/bench_hello
cmake --build "$build" --target bench_hello >/dev/null
out=$(mktemp -d)
printf '{"n": 5, "list": [1, 2, 3]}' > "$out/p.json"
# A local HTTP server for the fetch; it stops by itself after two minutes at the latest.
(cd "$out" && exec timeout 120 /usr/bin/python3 -m http.server --bind 127.0.0.1 0 > "$out/server.log" 2>&1) &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$out"' EXIT
port=
for _ in $(seq 50); do
  port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$out/server.log" | head -1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "HTTP server did not start"; exit 1; }
env -u http_proxy -u HTTP_PROXY -u all_proxy -u ALL_PROXY \
hyperfine -N --warmup 10 --runs 200 --export-json "$out/r.json" \
  -n floor "$hello" \
  -n plain "$lvctl -to-file-configuration - x n:integer=5" \
  -n file-source "$lvctl -to-file-configuration - x p=(json:file://$out/p.json)" \
  -n http-source "$lvctl -to-file-configuration - x p=(json:http://127.0.0.1:$port/p.json)" \
  >/dev/null 2>&1
/usr/bin/python3 "$(dirname "$0")/ratio_table.py" "$out/r.json"
