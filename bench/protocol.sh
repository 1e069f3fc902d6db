#!/usr/bin/env bash
# The protocol client's cost against the stand-in daemon on 127.0.0.1:
#  1. client CPU time (user + sys) per request in one run of 10,000 requests, beyond the cost
#     of a run with one request (target: at most 20 us);
#  2. the whole process for one build.version against a minimal OpenSSL client that only
#     connects, shakes hands, writes one pre-encoded frame and reads one reply (target: 1.3x).
set -euo pipefail
build=${BUILD_DIR:-build}
lvctl=${LVCTL:-$build/lvctl}
floor=$build/bench/bench_min_tls_client
cmake --build "$build" --target bench_min_tls_client >/dev/null
out=$(mktemp -d)
sim=
cleanup() {
  [ -n "$sim" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null
  rm -rf "$out"
}
trap cleanup EXIT

/usr/bin/python3 tools/lvd-sim --tcp 127.0.0.1:0 --lifetime 600 >"$out/sim.out" 2>"$out/sim.err" &
sim=$!
for _ in $(seq 100); do
  grep -q '^listening' "$out/sim.out" && break
  sleep 0.1
done
address=$(sed -n 's/^listening on //p' "$out/sim.out")
[ -n "$address" ] || { cat "$out/sim.err" >&2; exit 1; }
port=${address##*:}

/usr/bin/python3 - "$lvctl" "$address" <<'PY'
import resource, subprocess, sys
lvctl, address = sys.argv[1], sys.argv[2]

def cpu(n):
    """Best of three: the client's user + sys seconds for one run of n requests."""
    best = None
    for _ in range(3):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        done = subprocess.run([lvctl, "-url", "lv://" + address, "-format", "json"] + ["build.version"] * n,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        if done.returncode != 0:
            sys.exit("lvctl failed: " + done.stderr.decode())
        t = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        best = t if best is None else min(best, t)
    return best

one, many = cpu(1), cpu(10000)
print(f"{'run':<28}{'cpu (user+sys)':>16}")
print(f"{'1 request':<28}{one*1e3:>13.2f} ms")
print(f"{'10,000 requests':<28}{many*1e3:>13.2f} ms")
print(f"{'per request beyond the first':<28}{(many-one)/9999*1e6:>13.2f} us   (target <= 20 us)")
PY

echo
hyperfine -N --warmup 10 --runs 200 --export-json "$out/r.json" \
  -n floor "$floor 127.0.0.1 $port" \
  -n lvctl "$lvctl -url lv://$address build.version" >/dev/null 2>&1
/usr/bin/python3 - "$out/r.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
cpu = lambda r: r["user"] + r["system"]
base = cpu(results[0])
print(f"{'command':<10}{'cpu (user+sys)':>16}{'wall':>12}{'cpu ratio':>11}")
for r in results:
    print(f"{r['command']:<10}{cpu(r)*1e6:>13.0f} us{r['mean']*1e6:>9.0f} us{cpu(r)/base:>11.2f}   (target <= 1.30)")
PY
