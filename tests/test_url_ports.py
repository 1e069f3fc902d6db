"""A daemon URL's port is 1 to 65535 in decimal digits; anything else fails as an invalid URL
before any connection, so a port never wraps around onto another one."""
import socket

import pytest

from conftest import run_lvctl


def listener():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(4)
    server.setblocking(False)
    return server


def connections(server):
    count = 0
    while True:
        try:
            conn, _ = server.accept()
        except BlockingIOError:
            return count
        conn.close()
        count += 1


@pytest.mark.parametrize("url, port", [
    ("lv://127.0.0.1:{wrapped}", ":{wrapped}"),  # would reach the listener's port
    ("lv://127.0.0.1:", ":"),
    ("lv://127.0.0.1:0", ":0"),
    ("lv://[::1]:65536", ":65536"),
    ("lv://127.0.0.1:+1", ":+1"),
    ("lv://127.0.0.1:0x10", ":0x10"),
    ("dnssd://office.local.:99999", ":99999"),  # fails before a 30-second resolution
])
def test_port_outside_the_range_fails_before_connecting(url, port):
    server = listener()
    try:
        wrapped = str(server.getsockname()[1] + 65536)
        url, port = url.format(wrapped=wrapped), port.format(wrapped=wrapped)
        result = run_lvctl("-verbose", "-url", url, "build.version", timeout=20)
        assert (result.returncode, result.stdout) == (1, b"")
        log = result.stderr.decode()
        assert f'invalid URL: parse "{url}": invalid port "{port}" after host' in log, log
        assert "connecting to:" not in log
        assert connections(server) == 0
    finally:
        server.close()


def test_highest_port_is_dialled():
    result = run_lvctl("-verbose", "-url", "lv://127.0.0.1:65535", "build.version", timeout=20)
    assert result.returncode == 1
    log = result.stderr.decode()
    assert "connecting to: 127.0.0.1:65535\n" in log
    assert "invalid connection: " in log
