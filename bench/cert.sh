#!/usr/bin/env bash
# Whole-process cost of a new identity: lvctl -cert-create against the openssl command making
# the same bundle (req -x509 with the same name and key usage, then pkcs12 -export -legacy with
# the certificate twice and a one-iteration SHA-1 MAC). RSA key generation dominates both and its
# time varies with the primes found, hence many runs.
set -euo pipefail
build=${BUILD_DIR:-build}
lvctl=${LVCTL:-$build/lvctl}
runs=${RUNS:-40}
out=$(mktemp -d); trap 'rm -rf "$out"' EXIT
cat >"$out/req.cnf" <<'CNF'
[req]
distinguished_name = dn
x509_extensions = ext
prompt = no
[dn]
CN = *
[ext]
keyUsage = critical, keyEncipherment
subjectKeyIdentifier = none
authorityKeyIdentifier = none
CNF
openssl_pair="openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -config $out/req.cnf \
-keyout $out/k.pem -out $out/c.pem 2>/dev/null && openssl pkcs12 -export -legacy -inkey $out/k.pem \
-in $out/c.pem -certfile $out/c.pem -passout pass:vaxqm48 -macalg sha1 -nomaciter -out $out/o.p12"
# Both through one shell so that each pays the same start-up and writes a file.
hyperfine -N --warmup 3 --runs "$runs" --export-json "$out/r.json" \
  -n lvctl "bash -c '$lvctl -cert-create > $out/l.p12'" \
  -n openssl "bash -c '$openssl_pair'" \
  >/dev/null 2>&1
/usr/bin/python3 - "$out/r.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
base = results[0]
print(f"{'command':<10}{'mean':>10}{'median':>10}{'stddev':>10}{'ratio':>8}{'(median)':>10}")
for r in results:
    print(f"{r['command']:<10}{r['mean']*1e3:>8.1f}ms{r['median']*1e3:>8.1f}ms{r['stddev']*1e3:>8.1f}ms"
          f"{r['mean']/base['mean']:>8.2f}{r['median']/base['median']:>10.2f}")
PY
