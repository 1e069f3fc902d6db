#!/usr/bin/env bash
# The protocol client's cost against the stand-in daemon on 127.0.0.1:
#  1. client CPU time (user + sys) per request in one run of 10,000 requests, beyond the cost
#     of a run with one request (target: at most 20 us), beside the same figure for a minimal
#     blocking TLS client that loops over one pre-encoded frame; ROUNDS (7) alternating rounds;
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

/usr/bin/python3 - "$lvctl" "$address" "$floor" <<'PY'
import os, resource, statistics, subprocess, sys
lvctl, address, floor = sys.argv[1], sys.argv[2], sys.argv[3]
host, port = address.rsplit(":", 1)

def lvctl_run(n):
    return [lvctl, "-url", "lv://" + address, "-format", "json"] + ["build.version"] * n

def floor_run(n):
    return [floor, host, port, str(n)]

def cpu(command, n):
    """The client's user + sys seconds for one run of n requests."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run(command(n), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit(command(1)[0] + " failed: " + done.stderr.decode())
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)

# The floor: a blocking OpenSSL client that writes one pre-encoded frame and reads its reply in
# a loop, with no codec, no session and no time limit. The two alternate, round by round, so
# that both see the same state of a machine whose speed drifts.
rounds = int(os.environ.get("ROUNDS", "7"))
commands = {"lvctl": lvctl_run, "floor": floor_run}
runs = {(name, n): [] for name in commands for n in (1, 10000)}
for _ in range(rounds):
    for name, command in commands.items():
        for n in (1, 10000):
            runs[(name, n)].append(cpu(command, n))

def figure(name, pick):
    return (pick(runs[(name, 10000)]) - pick(runs[(name, 1)])) / 9999 * 1e6

print(f"per request beyond the first, {rounds} rounds   (target: lvctl <= 20 us)")
print(f"{'':<12}{'min':>10}{'median':>10}")
for name in commands:
    print(f"{name:<12}{figure(name, min):>7.2f} us{figure(name, statistics.median):>7.2f} us")
print(f"{'ratio':<12}{figure('lvctl', min) / figure('floor', min):>10.2f}"
      f"{figure('lvctl', statistics.median) / figure('floor', statistics.median):>10.2f}")
print(f"1 request: lvctl {min(runs[('lvctl', 1)]) * 1e3:.2f} ms, floor {min(runs[('floor', 1)]) * 1e3:.2f} ms (min)")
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
