#!/usr/bin/env bash
# File-configuration conversion, whole process: lvctl against plistutil (libplist) and Python's
# plistlib, on 10^4, 10^5 and 2x10^5 requests with nested parameters of every kind.
# Targets: time per request flat across sizes; at 10^5, binary to XML >= 3x faster than
# plistutil and >= 10x faster than plistlib; peak memory no higher than plistutil's.
set -euo pipefail
build=${BUILD_DIR:-build}
lvctl=$(realpath "${LVCTL:-$build/lvctl}")
sizes=${PLIST_SIZES:-"10000 100000 200000"}
data=$build/bench-data/plist; mkdir -p "$data"
out=$(mktemp -d); trap 'rm -rf "$out"' EXIT
py=/usr/bin/python3

cat >"$out/gen.py" <<'PY'
import datetime, plistlib, sys
n, directory = int(sys.argv[1]), sys.argv[2]
def request(i):
    return {"request": "scheduler.add", "parameters": {
        "name": f"task {i}", "id": i, "offset": -i - 1, "big": 2**64 - 1 - i, "ratio": i / 7,
        "enabled": i % 2 == 0, "when": datetime.datetime(2024, 3, 9) + datetime.timedelta(seconds=i),
        "blob": bytes([i % 256]) * 16, "tags": ["daily", f"t{i % 100}", i],
        "nested": {"level": {"deeper": [i, f"caf\u00e9 {i}", {"k": i * 1.5}]}}}}
requests = [request(i) for i in range(n)]
with open(f"{directory}/{n}.bplist", "wb") as f:
    plistlib.dump(requests, f, fmt=plistlib.FMT_BINARY, sort_keys=True)
with open(f"{directory}/{n}.xml", "wb") as f:
    plistlib.dump(requests, f, fmt=plistlib.FMT_XML)
PY
cat >"$out/convert.py" <<'PY'
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    value = plistlib.load(f)
with open(sys.argv[2], "wb") as f:
    plistlib.dump(value, f, fmt=plistlib.FMT_XML)
PY

for n in $sizes; do
  [ -s "$data/$n.xml" ] || $py "$out/gen.py" "$n" "$data"
done

# The machine may be shared: CPU time (user + system) is the fairer measure, wall time is shown too.
printf '%-8s %-14s %9s %9s %12s %7s %8s\n' requests command wall cpu cpu-us/req ratio peak-MB
for n in $sizes; do
  in=$data/$n
  names=(lvctl-bin plistutil-bin plistlib-bin lvctl-xml plistlib-xml)
  cmds=("$lvctl -from-file-configuration $in.bplist -to-file-configuration $out/o.xml"
        "plistutil -i $in.bplist -o $out/o.xml -f xml"
        "$py $out/convert.py $in.bplist $out/o.xml"
        "$lvctl -from-file-configuration $in.xml -to-file-configuration $out/o.xml"
        "$py $out/convert.py $in.xml $out/o.xml")
  args=()
  for i in "${!names[@]}"; do args+=(-n "${names[$i]}" "${cmds[$i]}"); done
  runs=$(( n > 50000 ? 2 : 5 ))
  hyperfine -N --warmup 0 --runs "$runs" --export-json "$out/r.json" "${args[@]}" >/dev/null 2>&1
  for i in "${!names[@]}"; do
    /usr/bin/time -f %M -o "$out/mem.$i" ${cmds[$i]} >/dev/null 2>&1
  done
  $py - "$out" "$n" <<'PY'
import json, sys
out, n = sys.argv[1], int(sys.argv[2])
results = json.load(open(f"{out}/r.json"))["results"]
cpu = [r["user"] + r["system"] for r in results]
base = {"bin": cpu[0], "xml": cpu[3]}
for i, r in enumerate(results):
    kind = r["command"].split("-")[-1]
    peak = int(open(f"{out}/mem.{i}").read().split()[-1]) / 1024
    print(f"{n:<8} {r['command']:<14} {r['mean']:>8.3f}s {cpu[i]:>8.3f}s {cpu[i] / n * 1e6:>12.2f} "
          f"{cpu[i] / base[kind]:>6.1f}x {peak:>8.0f}")
PY
done
