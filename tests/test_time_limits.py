"""Peers that accept and then stay silent: the daemon connection (connect and TLS handshake) and
an HTTP parameter fetch each end after their 30-second limit instead of waiting for ever. Both
runs start together, so the file costs one limit's time. Only the plain stage of scripts/test
waits them out: the unit tests reach the same limits through their parameters, shortened."""
import socket
import subprocess
import threading

import pytest

from conftest import LVCTL, OneConnectionServer, log_messages

# The limits are 30 seconds; a run still going long after that has hung.
PATIENCE = 120


class SilentServer(OneConnectionServer):
    """Listens on 127.0.0.1, accepts, reads what comes and never answers; stops when closed or
    after PATIENCE seconds."""

    def __init__(self):
        listener = socket.create_server(("127.0.0.1", 0), backlog=4)
        self.port = listener.getsockname()[1]
        self.stopped = threading.Event()
        super().__init__(listener, PATIENCE)

    def serve(self, conn):
        with conn:
            conn.settimeout(1)
            while not self.stopped.is_set():
                try:
                    if not conn.recv(4096):
                        return
                except socket.timeout:
                    continue
                except OSError:
                    return

    def close(self):
        self.stopped.set()
        super().close(patience=10)


@pytest.fixture(scope="module")
def silent_runs():
    daemon, web = SilentServer(), SilentServer()
    try:
        dial = subprocess.Popen([LVCTL, "-verbose", "-url", f"lv://127.0.0.1:{daemon.port}", "build.version"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        fetch = subprocess.Popen([LVCTL, "-verbose", "-to-file-configuration", "-", "eventstore.store",
                                  f"events=(text:http://127.0.0.1:{web.port}/events)"],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        runs = {}
        for name, process in (("dial", dial), ("fetch", fetch)):
            try:
                out, err = process.communicate(timeout=PATIENCE)
            except subprocess.TimeoutExpired:
                process.kill()
                out, err = process.communicate()
                pytest.fail(f"{name}: still running after {PATIENCE} seconds")
            runs[name] = (process.returncode, out, err)
        yield runs
    finally:
        daemon.close()
        web.close()


@pytest.mark.long_wait
def test_silent_daemon_ends_the_run_at_the_dial_limit(silent_runs):
    status, out, err = silent_runs["dial"]
    assert (status, out) == (1, b"")
    assert log_messages(err)[-1] == "invalid connection: context deadline exceeded"


@pytest.mark.long_wait
def test_stalled_http_source_fails_the_fetch(silent_runs):
    status, out, err = silent_runs["fetch"]
    assert (status, out) == (1, b"")
    message = log_messages(err)[-1]
    assert message.startswith("invalid arguments: invalid parameter: Operation too slow."), message
