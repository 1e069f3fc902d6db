#!/usr/bin/env bash
# Start-up cost: lvctl's offline paths against a C++ program that only prints a line.
# Target: each within 1.5x of the floor.
set -euo pipefail
build=${BUILD_DIR:-build}
lvctl=${LVCTL:-$build/lvctl}
hello=$build/bench/bench_hello
cmake --build "$build" --target bench_hello >/dev/null
out=$(mktemp -d); trap 'rm -rf "$out"' EXIT
hyperfine -N --warmup 20 --runs 300 --export-json "$out/r.json" \
  -n floor "$hello" \
  -n version "$lvctl -version" \
  -n help "$lvctl -h" \
  -n to-file-configuration "$lvctl -to-file-configuration - scheduler.setenabled enabled:boolean=true build.version" \
  >/dev/null 2>&1
/usr/bin/python3 "$(dirname "$0")/ratio_table.py" "$out/r.json"
