"""Requests that take long to deliver, daemons with several addresses, and daemon messages
nobody asked for: the run must still get its reply, and report success only when it has one."""
import plistlib
import socket
import ssl
import struct
import subprocess
import threading
import time

import pytest

from conftest import LVCTL, OneConnectionServer, log_messages, needs_linux, needs_online_module, run_lvctl
from lvd_sim_support import sim_identity, start_sim  # noqa: F401 (fixtures)

pytestmark = needs_online_module


def keep_to_rate(done, rate, start):
    """Sleeps until `done` bytes since `start` (a monotonic time) are no more than `rate` a second.
    One reading of the clock: two could straddle the moment and ask for a negative sleep."""
    ahead = done / rate - (time.monotonic() - start)
    if ahead > 0:
        time.sleep(ahead)


def shut_down(*sockets):
    """Ends both directions of each socket, so that the relay's other side sees the end."""
    for s in sockets:
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


class SlowLink(OneConnectionServer):
    """A TCP relay on 127.0.0.1 to `target`: what the client sends goes on at `rate` bytes a
    second, the daemon's answers at full speed. Serves one connection; stops when closed."""

    def __init__(self, target, rate):
        self.target, self.rate = target, rate
        self.forwarded = 0
        listener = socket.create_server(("127.0.0.1", 0))
        self.port = listener.getsockname()[1]
        super().__init__(listener, 60)

    def serve(self, client):
        daemon = socket.create_connection(self.target, timeout=60)
        back = threading.Thread(target=self.pump, args=(daemon, client, None), daemon=True)
        back.start()
        self.pump(client, daemon, self.rate)
        back.join(timeout=60)

    def pump(self, source, sink, rate):
        piece = 64 * 1024
        start = time.monotonic()
        sent = 0
        try:
            source.settimeout(60)
            while data := source.recv(piece):
                sink.sendall(data)
                sent += len(data)
                if rate:
                    self.forwarded = sent
                    keep_to_rate(sent, rate, start)
        except OSError:
            pass
        finally:
            shut_down(source, sink)


def store_blob(url, size, tmp_path, server):
    """Runs eventstore.store with a parameter of `size` bytes read from a file, against `url`,
    then closes `server`, the relay or daemon in between."""
    blob = tmp_path / "blob.txt"
    blob.write_bytes(b"x" * size)
    try:
        return run_lvctl("-verbose", "-url", url, "-format", "json", "eventstore.store",
                         f"blob=(text:file://{blob})", timeout=120)
    finally:
        server.close()


def stored_blob_size(sim):
    stored = [m for m in sim.messages() if m["contents"].get("request") == "eventstore.store"]
    assert len(stored) == 1, "applied exactly once"
    return len(stored[0]["contents"]["parameters"]["blob"])


def test_a_parameter_that_takes_longer_than_the_reply_limit_to_send_succeeds(start_sim, tmp_path):
    """12 MB at 2 MB/s: the writing alone takes about six seconds, more than the five that the
    reply may take. The request reaches the daemon, so the run must report its reply."""
    sim = start_sim("tcp4")
    port = int(sim.url.rsplit(":", 1)[1])
    blob = tmp_path / "blob.txt"
    blob.write_bytes(b"x" * (12 * 1000 * 1000))
    link = SlowLink(("127.0.0.1", port), 2 * 1000 * 1000)
    try:
        started = time.monotonic()
        r = run_lvctl("-verbose", "-url", f"lv://127.0.0.1:{link.port}", "-format", "json",
                      "eventstore.store", f"blob=(text:file://{blob})", timeout=120)
        took = time.monotonic() - started
    finally:
        link.close()
    assert r.returncode == 0, log_messages(r.stderr)
    assert r.stdout == b"1\n"
    assert stored_blob_size(sim) == 12 * 1000 * 1000
    # Not a speed check: without it the test would show nothing about the reply limit.
    assert took > 5, "the link was meant to make the sending outlast the reply limit"


class BufferedSlowLink(SlowLink):
    """SlowLink with a buffer of its own, as a router or proxy has: it takes what the client
    sends as fast as `buffer` bytes of room allow and passes it on at `rate` bytes a second. Its
    socket's receive queue is kept small, so that the buffer is the relay's and not the kernel's;
    the client's own send queue still fills as the kernel lets it."""

    def __init__(self, target, rate, buffer):
        self.target, self.rate, self.buffer = target, rate, buffer
        self.forwarded = 0
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 64 * 1024)  # inherited by the connection
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        self.port = listener.getsockname()[1]
        OneConnectionServer.__init__(self, listener, 60)

    def serve(self, client):
        daemon = socket.create_connection(self.target, timeout=60)
        back = threading.Thread(target=self.pump, args=(daemon, client, None), daemon=True)
        back.start()
        held, room = bytearray(), threading.Condition()
        ended = []

        def fill():
            client.settimeout(60)
            try:
                while True:
                    with room:
                        room.wait_for(lambda: len(held) < self.buffer, timeout=60)
                        want = self.buffer - len(held)
                    data = client.recv(min(want, 64 * 1024))
                    if not data:
                        break
                    with room:
                        held.extend(data)
                        room.notify_all()
            except OSError:
                pass
            finally:
                with room:
                    ended.append(True)
                    room.notify_all()

        filler = threading.Thread(target=fill, daemon=True)
        filler.start()
        start, sent = time.monotonic(), 0
        try:
            while True:
                with room:
                    room.wait_for(lambda: held or ended, timeout=60)
                    if not held:
                        break
                    piece = bytes(held[:64 * 1024])
                    del held[:len(piece)]
                    room.notify_all()
                daemon.sendall(piece)
                sent += len(piece)
                self.forwarded = sent
                keep_to_rate(sent, self.rate, start)
        except OSError:
            pass
        finally:
            shut_down(client, daemon)
        filler.join(timeout=60)
        back.join(timeout=60)


def test_the_reply_limit_starts_once_the_send_queue_is_empty(start_sim, tmp_path):
    """24 MB at 2 MB/s behind a 4 MiB relay buffer: when the last byte is handed to the kernel,
    its send queue still holds megabytes, seconds of sending. The request is applied, and the run
    must report its reply rather than an expired limit."""
    sim = start_sim("tcp4")
    port = int(sim.url.rsplit(":", 1)[1])
    size = 24 * 1000 * 1000
    link = BufferedSlowLink(("127.0.0.1", port), 2 * 1000 * 1000, 4 << 20)
    r = store_blob(f"lv://127.0.0.1:{link.port}", size, tmp_path, link)
    assert r.returncode == 0, log_messages(r.stderr)
    assert r.stdout == b"1\n"
    assert stored_blob_size(sim) == size


class PacedUnixDaemon(OneConnectionServer):
    """Just enough daemon on a Unix socket for one large request: it reads the first frame at
    `rate` bytes a second without decoding it (the stand-in daemon would spend seconds on that),
    then answers it (ID 1) with the number of body bytes it read."""

    def __init__(self, path, identity, rate):
        self.path, self.rate = str(path), rate
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(*identity)
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(self.path)
        listener.listen(1)
        super().__init__(listener, 60)

    def serve(self, raw):
        raw.settimeout(60)
        with self.context.wrap_socket(raw, server_side=True) as conn:
            header = self.read(conn, 17, None)
            header_size, body_size = struct.unpack(">IQ", header[5:17])
            self.read(conn, header_size - 17 + body_size, self.rate)
            body = plistlib.dumps({"contents": {"status": 0, "response": body_size}, "id": 1, "reply": True},
                                  fmt=plistlib.FMT_BINARY)
            conn.sendall(struct.pack(">IBIQ", 2005, 1, 17, len(body)) + body)
            conn.recv(1)  # until the client goes

    @staticmethod
    def read(conn, n, rate):
        buffer = bytearray(1 << 20)
        kept = bytearray()
        start, done = time.monotonic(), 0
        while done < n:
            got = conn.recv_into(buffer, min(len(buffer), n - done))
            if not got:
                raise EOFError
            if rate is None:
                kept += buffer[:got]
            done += got
            if rate:
                keep_to_rate(done, rate, start)
        return bytes(kept)


def test_a_large_parameter_over_a_unix_socket(sim_identity, tmp_path):
    """128 MB read at 16 MB/s: eight seconds of writing to a local daemon. 300 MB and more are
    a manual check (memory and time)."""
    size = 128 * 1000 * 1000
    blob = tmp_path / "blob.txt"
    blob.write_bytes(b"y" * size)
    daemon = PacedUnixDaemon(tmp_path / "lvd.sock", sim_identity, 16 * 1000 * 1000)
    try:
        r = run_lvctl("-verbose", "-url", f"lv://{tmp_path}/lvd.sock", "-format", "json",
                      "eventstore.store", f"blob=(text:file://{blob})", timeout=120)
    finally:
        daemon.close()
    assert r.returncode == 0, log_messages(r.stderr)
    # The body holds the parameter and a few bytes of structure around it.
    assert size < int(r.stdout) < size + 200


@pytest.mark.parametrize("contents, logged", [
    ({"request": "sim.poke", "parameters": {}}, 'dropped daemon request: "sim.poke"'),
    ({"parameters": {}}, "dropped daemon message without a request name"),
])
def test_a_daemon_message_outside_a_sign_in_is_dropped(start_sim, contents, logged):
    sim = start_sim("unix", script={"build.version": {"daemon_request": contents}})
    r = run_lvctl("-verbose", "-url", sim.url, "-format", "json", "build.version", "build.revision", timeout=60)
    assert r.returncode == 0, log_messages(r.stderr)
    assert r.stdout == b'{\n\t"build.revision": "5.10.0-sim-4f2c9e1",\n\t"build.version": "5.10.0"\n}\n'
    assert logged in log_messages(r.stderr)


@pytest.mark.parametrize("contents", [
    "not a dictionary",
    {"request": 7, "parameters": {}},
    {"request": "observer.observe", "parameters": {"variable": 1}},
    {"request": "observer.observe", "parameters": ["variable"]},
    {"request": "observer.observe"},
])
def test_a_malformed_daemon_request_ends_the_run(start_sim, contents):
    sim = start_sim("unix", script={"build.version": {"daemon_request": contents}})
    r = run_lvctl("-verbose", "-url", sim.url, "build.version", "build.revision", timeout=60)
    assert (r.returncode, r.stdout) == (1, b"")
    assert log_messages(r.stderr)[-1] == "invalid send: malformed auth reply"
    assert [m["contents"]["request"] for m in sim.messages()] == ["build.version"]


def silent_listener(host, port):
    """A TCP listener whose backlog is full: further connects have their SYNs dropped."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind((host, port))
    listener.listen(0)
    occupant = socket.create_connection(listener.getsockname(), timeout=10)
    return listener, occupant


@needs_linux
def test_a_silent_first_address_does_not_hold_the_run(start_sim, tmp_path):
    """One name, two addresses on one port: the first never completes a connection, the second
    is the daemon. The run tries both and succeeds long before the 30-second limit."""
    listener, occupant = silent_listener("127.0.0.1", 0)
    port = listener.getsockname()[1]
    try:
        sim = start_sim(f"tcp:127.0.0.2:{port}")
        hosts = tmp_path / "hosts"
        hosts.write_text("127.0.0.1 localhost\n127.0.0.1 lvdaemon.test\n127.0.0.2 lvdaemon.test\n")
        probe = subprocess.run(["unshare", "-m", "sh", "-c", f"mount --bind {hosts} /etc/hosts"],
                               capture_output=True)
        if probe.returncode != 0:
            pytest.skip("no private mount namespace here: " + probe.stderr.decode().strip())
        r = subprocess.run(["unshare", "-m", "sh", "-c", f'mount --bind {hosts} /etc/hosts && exec "$0" "$@"',
                            LVCTL, "-verbose", "-url", f"lv://lvdaemon.test:{port}", "build.version"],
                           capture_output=True, timeout=25)
    finally:
        occupant.close()
        listener.close()
    messages = log_messages(r.stderr)
    assert r.returncode == 0, messages
    assert b"<string>5.10.0</string>" in r.stdout
    tried = [m for m in messages if m.startswith("trying address: ")]
    assert tried == [f"trying address: 127.0.0.1:{port}", f"trying address: 127.0.0.2:{port}"]
    assert sim.messages()[0]["contents"]["request"] == "build.version"
