"""Prints a hyperfine JSON export as a table: each command's mean and median wall time and its
ratio to the first command (the floor or the reference)."""
import json
import sys

results = json.load(open(sys.argv[1]))["results"]
base = results[0]
width = max(len(r["command"]) for r in results) + 2
print(f"{'command':<{width}}{'mean':>10}{'median':>10}{'ratio':>8}{'(median)':>10}")
for r in results:
    print(f"{r['command']:<{width}}{r['mean']*1e3:>8.2f}ms{r['median']*1e3:>8.2f}ms"
          f"{r['mean']/base['mean']:>8.2f}{r['median']/base['median']:>10.2f}")
