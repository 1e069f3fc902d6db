#!/usr/bin/env bash
# Many parameters on the command line, whole process: one request with N name=value words in
# shuffled order, written as a file configuration. Time per word must stay flat as N grows
# (building the request is linear). The words go straight to execve, whose argument space is a
# quarter of the stack limit and never more than 6 MiB: 200k words fit, 10^6 do not.
# bench_parameter's BM_RequestFromWords takes the same build to 10^6 words without the process.
set -euo pipefail
build=${BUILD_DIR:-build}
lvctl=${LVCTL:-$build/lvctl}
ulimit -s 65536 2>/dev/null || echo "stack limit stays $(ulimit -s) KiB: the larger word counts may not fit"
/usr/bin/python3 - "$lvctl" <<'PY'
import random, statistics, subprocess, sys, time

lvctl = sys.argv[1]
print(f"{'words':>8}{'min':>10}{'median':>10}{'per word':>12}")
for n in (15_000, 30_000, 100_000, 200_000):
    words = [f"p{i}:integer={i}" if i % 10 == 0 else f"p{i}=value{i}" for i in range(n)]
    random.Random(42).shuffle(words)
    times = []
    for _ in range(3):
        start = time.perf_counter()
        try:
            done = subprocess.run([lvctl, "-to-file-configuration", "-", "x", *words],
                                  stdout=subprocess.DEVNULL, timeout=120)
        except subprocess.TimeoutExpired:
            sys.exit(f"{n} words took over 120 s")
        except OSError as e:
            sys.exit(f"{n} words do not fit on a command line here: {e.strerror}")
        times.append(time.perf_counter() - start)
        if done.returncode != 0:
            sys.exit(f"lvctl failed with status {done.returncode} at {n} words")
    print(f"{n:>8}{min(times)*1e3:>8.1f}ms{statistics.median(times)*1e3:>8.1f}ms"
          f"{min(times)/n*1e9:>10.0f}ns")
PY
