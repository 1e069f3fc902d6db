"""Parameter values through the built binary: file and HTTP sources, typed keys and their
failure messages. The HTTP server runs in this process on 127.0.0.1."""
import http.server
import json
import os
import plistlib
import re
import shutil
import struct
import subprocess
import threading
from pathlib import Path

import pytest

from conftest import LVCTL, run_lvctl

USER_AGENT = "tarnwick.lumivane.lvctl/5.10.0"


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        seen = {k.lower(): v for k, v in self.headers.items()}
        if self.path.startswith("/hop/"):
            n = int(self.path[5:])
            return self.reply(302, b"", [("Location", "/headers.json" if n == 0 else f"/hop/{n - 1}")])
        if self.path == "/to-file":
            return self.reply(302, b"", [("Location", "file:///etc/hostname")])
        if self.path == "/missing":
            return self.reply(404, b"<html>not found</html>", [("Content-Type", "text/html")])
        if self.path == "/headers.json":
            return self.reply(200, json.dumps(seen).encode())
        if self.path == "/headers.plist":
            return self.reply(200, plistlib.dumps(seen))
        if self.path == "/text":
            return self.reply(200, b"42\n")
        return self.reply(500, b"unexpected")


@pytest.fixture(scope="module")
def server():
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    thread = threading.Thread(target=httpd.serve_forever, daemon=True)
    thread.start()
    yield f"http://127.0.0.1:{httpd.server_address[1]}"
    httpd.shutdown()
    httpd.server_close()


def environment():
    env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}
    return env


def request_parameters(*words):
    """The parameters of the one request that the words make, read back from the written list."""
    result = run_lvctl("-to-file-configuration", "-", "x", *words, env=environment())
    assert result.returncode == 0, result.stderr
    return plistlib.loads(result.stdout)[0]["parameters"]


def failure(*words):
    """The log line of a run that must fail with status 1 and no output."""
    result = run_lvctl("-verbose", "-to-file-configuration", "-", "x", *words, env=environment())
    assert result.returncode == 1
    assert result.stdout == b""
    line = result.stderr.decode()
    assert line.count("\n") == 1
    return line.split(" ", 2)[2].rstrip("\n")


def test_plist_source_sends_accept_and_user_agent(server):
    seen = request_parameters(f"h=(plist:{server}/headers.plist)")["h"]
    assert seen["accept"] == "application/xml, application/x-plist"
    assert seen["user-agent"] == USER_AGENT


@pytest.mark.parametrize("source", ["json", "text"])
def test_other_sources_send_no_accept(server, source):
    value = request_parameters(f"h=({source}:{server}/headers.json)")["h"]
    seen = json.loads(value) if source == "text" else value
    assert "accept" not in seen
    assert seen["user-agent"] == USER_AGENT


def test_text_source_keeps_the_content(server):
    assert request_parameters(f"t=(text:{server}/text)") == {"t": "42\n"}
    assert failure(f"t:integer=(text:{server}/text)") == \
        'invalid arguments: invalid coercion: unable to cast "42\\n" of type string to int'


def test_ten_redirects_are_followed(server):
    assert request_parameters(f"h=(json:{server}/hop/9)")["h"]["user-agent"] == USER_AGENT
    assert failure(f"h=(json:{server}/hop/10)").startswith("invalid arguments: invalid parameter: ")


def test_redirect_to_a_file_fails(server):
    assert failure(f"h=(text:{server}/to-file)").startswith("invalid arguments: invalid parameter: ")


def test_error_status_fails_the_fetch(server):
    assert failure(f"p=(text:{server}/missing)") == \
        "invalid arguments: invalid parameter: The requested URL returned error: 404"


def test_file_sources_and_types(tmp_path):
    (tmp_path / "n.json").write_text("5")
    data = tmp_path / "d.plist"
    data.write_bytes(plistlib.dumps({"when": 1, "list": [True, "x"]}, fmt=plistlib.FMT_BINARY))
    got = request_parameters(f"n:integer=(json:file://{tmp_path}/n.json)",
                             f"r=(json:file://{tmp_path}/n.json)",
                             f"p=(plist:file://{data})",
                             "raw=(raw:a:b)", "plain=(abc)", "b:boolean=T", "s:string=x")
    assert got == {"n": 5, "r": 5.0, "p": {"when": 1, "list": [True, "x"]},
                   "raw": "a:b", "plain": "(abc)", "b": True, "s": "x"}


def test_big_reals_become_their_shortest_digits_padded_with_zeros(tmp_path):
    (tmp_path / "big.json").write_text("1.5e300")
    # A binary property list whose root is the largest 32-bit real (4-byte real, 0x22).
    real32 = tmp_path / "real32.plist"
    real32.write_bytes(b"bplist00" + b"\x22" + struct.pack(">f", 3.4028234663852886e38) + b"\x08" +
                       bytes(6) + bytes([1, 1]) + (1).to_bytes(8, "big") + (0).to_bytes(8, "big") +
                       (13).to_bytes(8, "big"))
    got = request_parameters(f"d:string=(json:file://{tmp_path}/big.json)",
                             f"f:string=(plist:file://{real32})")
    assert got == {"d": "15" + "0" * 299, "f": "340282350000000000000000000000000000000"}


@pytest.mark.parametrize("word, message", [
    ("n:boolean=(json:file://{dir}/n.json)", "invalid coercion: unable to cast 5 of type float64 to bool"),
    ("n:date=(json:file://{dir}/n.json)", "invalid coercion: unable to cast 5 of type float64 to Time"),
    ("x=(json:file://{dir}/missing)", "invalid parameter: open {dir}/missing: No such file or directory"),
    ("x=(10:30)", 'invalid parameter: unsupported protocol scheme ""'),
    ("a:b:integer=1", "invalid coercion: unsupported coercion b:integer"),
    ("a:=1", "invalid coercion: unsupported coercion "),
    ("d:date=2024-02-30", "invalid coercion: unable to parse date: 2024-02-30"),
    ("y:boolean=yes", 'invalid coercion: invalid boolean syntax: "yes"'),
    ("r:real=(json:file://{dir}/null.json)", "invalid coercion: unable to cast <nil> of type nil to float64"),
])
def test_failures(tmp_path, word, message):
    (tmp_path / "n.json").write_text("5")
    (tmp_path / "null.json").write_text("null")
    assert failure(word.format(dir=tmp_path)) == "invalid arguments: " + message.format(dir=tmp_path)


def libcurl_path():
    """The libcurl.so.4 that lvctl would open: the loader's cache holds one for each architecture
    installed, so the one beside the C library that lvctl itself loads."""
    from conftest import LVCTL
    traced = subprocess.run([LVCTL], capture_output=True, text=True, timeout=60,
                            env=dict(environment(), LD_TRACE_LOADED_OBJECTS="1")).stdout
    libc = re.search(r"^\s*libc\.so\.6 => (\S+)", traced, re.MULTILINE)
    if libc is None:
        return None
    listing = subprocess.run(["ldconfig", "-p"], capture_output=True, text=True).stdout
    for line in listing.splitlines():
        if line.strip().startswith("libcurl.so.4 ") and "=>" in line:
            path = line.split("=>")[1].strip()
            if Path(path).resolve().parent == Path(libc.group(1)).resolve().parent:
                return path
    return None


def test_missing_http_client_is_a_clear_error():
    """libcurl hidden in a private mount namespace: only an HTTP fetch needs it."""
    library = libcurl_path()
    if library is None or shutil.which("unshare") is None:
        pytest.skip("no libcurl.so.4 to hide")
    if subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode != 0:
        pytest.skip("no permission for a private mount namespace")
    from conftest import LVCTL
    script = ('mount --bind /dev/null "$0" || exit 99; exec "$1" -verbose -to-file-configuration - x "$2"')

    def run(word):
        return subprocess.run(["unshare", "-m", "sh", "-c", script, library, LVCTL, word],
                              capture_output=True, timeout=60, env=environment())

    fetched = run("p=(text:http://127.0.0.1:9/x)")
    if fetched.returncode == 99:
        pytest.skip("no permission for a private mount namespace")
    assert fetched.returncode == 1 and fetched.stdout == b""
    assert "invalid parameter: HTTP client unavailable: " in fetched.stderr.decode()
    assert run("p=(raw:x)").returncode == 0


def native_bits():
    """The width of the native integer of the lvctl under test, which may be cross-built: its ELF
    class (32 or 64 bits), or this machine's for another executable format."""
    with open(LVCTL, "rb") as binary:
        head = binary.read(5)
    if head[:4] == b"\x7fELF":
        return 32 if head[4] == 1 else 64
    return struct.calcsize("P") * 8


def test_integers_outside_the_native_range_fail(tmp_path):
    """An integer from a source keeps the native width; one outside it fails as a typed one does,
    instead of keeping its low bits (18446744073709551615 was sent as -1)."""
    bits = native_bits()
    low, high = -(1 << (bits - 1)), (1 << (bits - 1)) - 1
    source = tmp_path / "n.plist"
    for number in (high, low, 5000000000, -5000000000, high + 1, 9223372036854775808,
                   18446744073709551615, *([low - 1] if bits == 32 else [])):
        source.write_bytes(plistlib.dumps(number, fmt=plistlib.FMT_BINARY))
        word = f"n:integer=(plist:file://{source})"
        if low <= number <= high:
            assert request_parameters(word) == {"n": number}
        else:
            kind = "int64" if number < 0 else "uint64"
            assert failure(word) == f"invalid arguments: invalid coercion: unable to cast {number} of type {kind} to int"


def test_integers_that_are_no_date_fail(tmp_path):
    """A count of seconds beyond the dates a property list carries fails instead of wrapping."""
    for number, kind in ((18446744073709551615, "uint64"), (9223372036854775808, "uint64"),
                         (-9223372036854775808, "int64")):
        source = tmp_path / "n.plist"
        source.write_bytes(plistlib.dumps(number))
        assert (failure(f"when:date=(plist:file://{source})")
                == f"invalid arguments: invalid coercion: unable to cast {number} of type {kind} to Time")
    source.write_bytes(plistlib.dumps(-1))
    assert request_parameters(f"when:date=(plist:file://{source})")["when"].year == 1969
