"""The cert-create mode: a new key and self-signed certificate as a PKCS#12 bundle on standard
output, opened here with the openssl command (its -legacy mode, for RC2-40)."""
import datetime as dt
import os
import re
import subprocess
from pathlib import Path

import pytest

from conftest import run_lvctl


def bundle_password():
    """The password this build was configured with (LV_BUNDLE_PASSWORD), else the default."""
    cache = Path(os.environ.get("LV_BUILD_DIR", "build")) / "CMakeCache.txt"
    if cache.exists():
        for line in cache.read_text().splitlines():
            if line.startswith("LV_BUNDLE_PASSWORD:"):
                return line.split("=", 1)[1]
    return "vaxqm48"


PASSWORD = bundle_password()


def openssl(*args, input=None):
    return subprocess.run(["openssl", *args], input=input, capture_output=True, timeout=60)


def create(*extra):
    done = run_lvctl("-cert-create", *extra, input=b"")
    assert done.returncode == 0, done.stderr
    assert done.stderr == b""
    assert done.stdout[:1] == b"\x30"  # a DER SEQUENCE, nothing in front
    return done.stdout


@pytest.fixture(scope="module")
def bundle(tmp_path_factory):
    path = tmp_path_factory.mktemp("cert") / "identity.p12"
    path.write_bytes(create())
    return path


def pkcs12(path, *args, password=PASSWORD):
    return openssl("pkcs12", "-legacy", "-in", str(path), "-passin", "pass:" + password, *args)


def test_bundle_structure_as_openssl_reads_it(bundle):
    done = pkcs12(bundle, "-info", "-nodes")
    assert done.returncode == 0, done.stderr
    info = done.stderr.decode()
    out = done.stdout.decode()
    assert "MAC: sha1, Iteration 1" in info
    assert "MAC length: 20, salt length: 8" in info
    # The encrypted certificates come first, then the plain content with the shrouded key.
    assert re.findall(r"^(PKCS7 Encrypted data|PKCS7 Data|Certificate bag|Shrouded Keybag)", info, re.M) == [
        "PKCS7 Encrypted data", "Certificate bag", "Certificate bag", "PKCS7 Data", "Shrouded Keybag",
    ]
    assert "PKCS7 Encrypted data: pbeWithSHA1And40BitRC2-CBC, Iteration 2048\n" in info
    assert "Shrouded Keybag: pbeWithSHA1And3-KeyTripleDES-CBC, Iteration 2048\n" in info

    # Attributes: localKeyID on the first certificate and on the key, nothing on the second.
    blocks = re.split(r"(?=^Bag Attributes)", out, flags=re.M)[1:]
    assert len(blocks) == 3
    ids = [re.findall(r"^    localKeyID: ([0-9A-F ]+)$", b, re.M) for b in blocks]
    attributes = [re.findall(r"^    (\w+):", b, re.M) for b in blocks]
    kinds = ["key" if "PRIVATE KEY" in b else "cert" for b in blocks]
    assert kinds.count("key") == 1 and kinds.count("cert") == 2
    assert sorted(map(len, attributes)) == [0, 1, 1]
    key_id = ids[kinds.index("key")][0]
    cert_with_id = next(b for b, i, k in zip(blocks, ids, kinds) if k == "cert" and i)
    assert len(bytes.fromhex(key_id)) == 20
    assert ids.count([key_id]) == 2

    # The key identifier is the SHA-1 of the certificate's DER.
    pem = re.search(r"-----BEGIN CERTIFICATE-----.*?-----END CERTIFICATE-----\n", cert_with_id, re.S)[0]
    fingerprint = openssl("x509", "-noout", "-fingerprint", "-sha1", input=pem.encode())
    assert fingerprint.stdout.decode().strip().split("=")[1].replace(":", "") == key_id.replace(" ", "")


def test_certificate_fields(bundle):
    done = pkcs12(bundle, "-nokeys", "-clcerts")
    assert done.returncode == 0, done.stderr
    text = openssl("x509", "-noout", "-text", "-dates", "-serial", "-nameopt", "RFC2253",
                   input=done.stdout).stdout.decode()
    assert "Version: 3 (0x2)" in text
    assert "Signature Algorithm: sha256WithRSAEncryption" in text
    assert re.search(r"^\s+Issuer: CN=\*$", text, re.M)
    assert re.search(r"^\s+Subject: CN=\*$", text, re.M)
    assert "Public-Key: (2048 bit)" in text
    assert "Exponent: 65537 (0x10001)" in text
    assert re.findall(r"X509v3 [\w ]+:.*", text) == ["X509v3 extensions:", "X509v3 Key Usage: critical"]
    assert re.search(r"X509v3 Key Usage: critical\n\s+Key Encipherment\n", text)
    serial = int(re.search(r"^serial=([0-9A-F]+)$", text, re.M)[1], 16)
    assert 0 <= serial < 2**128

    def moment(name):
        value = re.search(rf"^{name}=(.*)$", text, re.M)[1]
        return dt.datetime.strptime(value, "%b %d %H:%M:%S %Y GMT")

    assert moment("notAfter") - moment("notBefore") == dt.timedelta(days=3650)
    now = dt.datetime.utcnow()
    assert abs(now - moment("notBefore")) < dt.timedelta(minutes=10)


def test_key_matches_and_passwords(bundle, tmp_path):
    done = pkcs12(bundle, "-nodes")
    assert done.returncode == 0, done.stderr
    pem = tmp_path / "all.pem"
    pem.write_bytes(done.stdout)
    modulus = [openssl(kind, "-noout", "-modulus", "-in", str(pem)).stdout for kind in ("x509", "rsa")]
    assert modulus[0] == modulus[1] and modulus[0].startswith(b"Modulus=")
    assert pkcs12(bundle, "-noout", password="wrong").returncode != 0
    # Without -legacy the RC2-40 bags do not open: the bundle really uses the old algorithms.
    modern = openssl("pkcs12", "-in", str(bundle), "-passin", "pass:" + PASSWORD, "-nokeys")
    assert modern.returncode != 0


def test_two_runs_differ(bundle, tmp_path):
    second = tmp_path / "second.p12"
    second.write_bytes(create())
    assert second.read_bytes() != bundle.read_bytes()

    def parts(path):
        info = pkcs12(path, "-nodes", "-info").stdout
        cert = pkcs12(path, "-nokeys", "-clcerts").stdout
        serial = openssl("x509", "-noout", "-serial", input=cert).stdout
        return serial, re.findall(rb"-----BEGIN PRIVATE KEY-----.*?-----END", info, re.S)

    assert parts(bundle) != parts(second)
    serials = {parts(p)[0] for p in (bundle, second)}
    assert len(serials) == 2


@pytest.mark.parametrize("extra", [["-sun-trigger"], ["-format", "json", "-verbose"]])
def test_other_options_change_nothing(extra, tmp_path):
    path = tmp_path / "b.p12"
    path.write_bytes(create(*extra))
    assert pkcs12(path, "-noout").returncode == 0


def test_failure_is_bare_text_and_status_1(tmp_path):
    # OpenSSL looks for its provider modules where OPENSSL_MODULES says; an empty folder makes
    # the legacy provider fail to load.
    env = dict(os.environ, OPENSSL_MODULES=str(tmp_path))
    done = run_lvctl("-cert-create", env=env, input=b"")
    assert done.returncode == 1
    assert done.stdout == b""
    assert done.stderr.startswith(b"load provider legacy: ")
    assert not done.stderr.endswith(b"\n")
