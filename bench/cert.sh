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
/usr/bin/python3 "$(dirname "$0")/ratio_table.py" "$out/r.json"
