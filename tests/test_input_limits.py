"""Endless or huge input: every kind of input has a size limit that no real input reaches, and
passing it fails with a message naming the input and the limit; running out of memory anywhere
is an ordinary failure, never an abort."""
import http.server
import os
import resource
import subprocess
import threading
import time
from pathlib import Path

import pytest

from conftest import LVCTL, log_messages, run_lvctl
from lvd_sim_support import make_identity, sim_identity, start_sim  # noqa: F401 (fixtures)


def test_sun_trigger_input():
    with open("/dev/zero", "rb") as zero:
        result = subprocess.run([LVCTL, "-sun-trigger"], stdin=zero, capture_output=True, timeout=60)
    assert result.returncode == 1
    assert result.stdout == b""
    assert result.stderr == b"read /dev/stdin: larger than the limit of 1 MiB"


def test_netrc(start_sim):
    sim = start_sim(auth={"protect": ["*"], "users": {"ann": "s3cret"}})
    result = run_lvctl("-verbose", "-url", sim.url, "-netrc", "/dev/zero", "-authenticate-on-connect",
                       "build.version")
    assert result.returncode == 1
    assert (log_messages(result.stderr)[-1]
            == 'invalid netrc file at "/dev/zero": read /dev/zero: larger than the limit of 16 MiB')


@pytest.mark.parametrize("which", ["certificate", "key"])
def test_client_certificate_and_key(start_sim, tmp_path, which):
    cert, key = make_identity(tmp_path, "client")
    sim = start_sim(client_ca=cert)  # asks for the certificate, so the files are read
    files = {"certificate": str(cert), "key": str(key), which: "/dev/zero"}
    result = run_lvctl("-verbose", "-url", sim.url, "-client-certificate", files["certificate"],
                       "-client-key", files["key"], "build.version")
    assert result.returncode == 1
    assert (log_messages(result.stderr)[-1]
            == "invalid client certificate: read /dev/zero: larger than the limit of 16 MiB")


# The 1 GiB limit of parameters and file configurations, through the binary: reading that much
# from /dev/zero takes about a second. (The reader's limit itself is tested with small limits in
# the unit tests.)
@pytest.mark.parametrize("args,message", [
    (["x.y", "p=(text:file:///dev/zero)"],
     "invalid arguments: invalid parameter: read /dev/zero: larger than the limit of 1 GiB"),
    (["-from-file-configuration", "/dev/zero"], "read /dev/zero: larger than the limit of 1 GiB"),
])
def test_parameter_and_file_configuration(args, message):
    result = run_lvctl("-verbose", "-to-file-configuration", "-", *args)
    assert result.returncode == 1
    assert result.stdout == b""
    assert log_messages(result.stderr) == [message]


def sanitized_build():
    cache = Path(os.environ.get("LV_BUILD_DIR", "build")) / "CMakeCache.txt"
    return cache.exists() and any(
        line.startswith("LV_SANITIZE:") and line.split("=", 1)[1].strip().upper() not in ("", "OFF", "0", "FALSE")
        for line in cache.read_text().splitlines())


class Endless(http.server.BaseHTTPRequestHandler):
    """Answers every GET with a body that never ends, until the client goes away."""

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.send_response(200)
        self.end_headers()
        chunk = b"z" * (1 << 20)
        try:
            for _ in range(4096):  # bounded: 4 GiB, far past the limit
                self.wfile.write(chunk)
        except OSError:
            pass


class EndlessAfterAPiece(Endless):
    """An endless body whose first piece arrives alone: 16056 bytes, the size after which a
    body that doubles its room would grow from just under 1 GiB to 2 GiB."""

    def do_GET(self):
        self.send_response(200)
        self.end_headers()
        try:
            self.wfile.write(b"z" * 16056)
            self.wfile.flush()
            time.sleep(0.2)
            chunk = b"z" * (1 << 20)
            for _ in range(2048):  # bounded: 2 GiB, far past the limit
                self.wfile.write(chunk)
        except OSError:
            pass


def fetch_endless(handler, preexec_fn=None):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/endless"
    try:
        result = subprocess.run([LVCTL, "-verbose", "-to-file-configuration", "-", "x.y", f"p=(text:{url})"],
                                env={k: v for k, v in os.environ.items() if "proxy" not in k.lower()},
                                capture_output=True, preexec_fn=preexec_fn, timeout=120)
    finally:
        server.shutdown()
        server.server_close()
    return url, result


def test_http_source_that_never_stops():
    url, result = fetch_endless(Endless)
    assert result.returncode == 1
    assert (log_messages(result.stderr)
            == [f"invalid arguments: invalid parameter: read {url}: larger than the limit of 1 GiB"])


# The body's room grows to the limit at most, never to twice it: in 1.75 GiB of address space
# the limit is still what ends the fetch, not memory.
@pytest.mark.skipif(sanitized_build(), reason="sanitized build")
def test_http_source_that_never_stops_within_the_limits_memory():
    def limit_memory():
        resource.setrlimit(resource.RLIMIT_AS, (1792 << 20, 1792 << 20))

    url, result = fetch_endless(EndlessAfterAPiece, limit_memory)
    assert result.returncode == 1
    assert (log_messages(result.stderr)
            == [f"invalid arguments: invalid parameter: read {url}: larger than the limit of 1 GiB"])


# A sanitizer's allocator reports running out of memory itself, and needs more address space.
@pytest.mark.skipif(sanitized_build(), reason="sanitized build")
def test_out_of_memory_is_an_ordinary_failure():
    # Under an address-space limit below the 1 GiB input limit, reading /dev/zero runs out of
    # memory first.
    def limit_memory():
        resource.setrlimit(resource.RLIMIT_AS, (512 << 20, 512 << 20))

    for verbose in (True, False):
        result = subprocess.run([LVCTL, *(["-verbose"] if verbose else []), "-to-file-configuration", "-",
                                 "x.y", "p=(text:file:///dev/zero)"],
                                capture_output=True, preexec_fn=limit_memory, timeout=60)
        assert result.returncode == 1, result.stderr
        assert result.stdout == b""
        assert log_messages(result.stderr) == (["out of memory"] if verbose else [])



def run_with_address_space(limit_kib, *args):
    def limit_memory():
        resource.setrlimit(resource.RLIMIT_AS, (limit_kib << 10, limit_kib << 10))
    return subprocess.run([LVCTL, *args], capture_output=True, preexec_fn=limit_memory, timeout=60)


# The loader's own failures come before any instruction of lvctl and have their own status.
LOADER_FAILURE = (b"error while loading shared libraries", b"cannot allocate TLS data structures")


@pytest.mark.skipif(sanitized_build(), reason="sanitized build")
@pytest.mark.parametrize("args, success", [
    (["-version"], lambda r: r.stdout == b"tarnwick.lumivane.lvctl v5.10.0\n"),
    (["-verbose", "-to-file-configuration", "-", "build.version"],
     lambda r: r.stdout.startswith(b"<?xml")),
])
def test_out_of_memory_at_start_up_is_an_ordinary_failure(args, success):
    # The narrow band of limits just below what a start needs is where memory runs out first in
    # start-up code (the loader, static initialisers, the handler's own reserve): find the
    # lowest limit that works, then try every 8 KiB below it.
    lowest = next((kib for kib in range(1024, 256 << 10, 256)
                   if run_with_address_space(kib, *args).returncode == 0), None)
    assert lowest is not None, "no address-space limit below 256 MiB lets lvctl start"
    outcomes = set()
    for kib in range(max(lowest - 768, 1024), lowest + 64, 8):
        result = run_with_address_space(kib, *args)
        if result.returncode == 127 and any(text in result.stderr for text in LOADER_FAILURE):
            outcomes.add("loader")
            continue
        assert result.returncode in (0, 1), (kib, result.returncode, result.stderr)
        if result.returncode == 0:
            assert success(result), (kib, result.stdout)
            outcomes.add("success")
        else:
            assert result.stdout == b"", kib
            # Bare before the log is set up, a log line after it.
            assert (result.stderr == b"out of memory"
                    or "-verbose" in args and log_messages(result.stderr) == ["out of memory"]), (kib, result.stderr)
            outcomes.add("out of memory")
    # The scan must have crossed the band, or it showed nothing.
    assert {"success", "out of memory"} <= outcomes, outcomes
