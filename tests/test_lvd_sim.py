"""The stand-in daemon's own promises, which scripts testing lvctl rely on: sim.peer names only
the certificate of the connection that asks, --auth alone refuses every request until the
client signs in, and however it ends it leaves no folder or key behind."""
import os
import signal
import subprocess
import time

import pytest

from conftest import run_lvctl
from lvd_sim_support import PYTHON, SIM, make_identity, sim_identity, start_sim  # noqa: F401 (fixtures)


def peer(sim, *options):
    result = run_lvctl("-url", sim.url, *options, "-format", "json", "sim.peer")
    assert result.returncode == 0, result.stderr
    return result.stdout


def test_sim_peer_never_answers_an_earlier_connections_certificate(start_sim, tmp_path):
    cert, key = make_identity(tmp_path, "earlier-client")
    sim = start_sim(client_ca=cert)
    # Each connection gets a new thread, whose id the finished one's thread often had.
    for _ in range(5):
        assert peer(sim, "-client-certificate", str(cert), "-client-key", str(key)) == b'"earlier-client"\n'
        assert peer(sim) == b'""\n'


@pytest.mark.parametrize("words", [["build.version"], ["sim.echo", "x=1"], ["eventstore.store", "e=1"]])
def test_auth_alone_refuses_every_request_until_sign_in(start_sim, words):
    sim = start_sim(auth=True)
    refused = run_lvctl("-verbose", "-url", sim.url, *words)
    assert (refused.returncode, refused.stdout) == (1, b"")
    assert b" authentication required for " + words[0].encode() in refused.stderr
    signed_in = run_lvctl("-url", sim.url.replace("lv://", "lv://ann:s3cret@", 1), "-format", "json", *words)
    assert signed_in.returncode == 0, signed_in.stderr
    names = [m["contents"].get("request") for m in sim.messages() if not m["reply"]]
    assert names.count(words[0]) == 3  # refused twice, answered after the sign-in


def wait_for(condition, patience=10):
    """Polls until `condition()` holds or `patience` seconds have passed; gives its last value."""
    end = time.monotonic() + patience
    while not (held := condition()) and time.monotonic() < end:
        time.sleep(0.05)
    return held


@pytest.mark.parametrize("signal_number", [signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGKILL])
@pytest.mark.parametrize("when", ["at once", "while starting", "once listening"])
def test_no_folder_or_key_is_left_on_any_end(tmp_path, signal_number, when):
    temporary = tmp_path / "tmp"
    temporary.mkdir()
    process = subprocess.Popen([PYTHON, str(SIM), "--unix", str(tmp_path / "lvd.sock"), "--lifetime", "30"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               env={**os.environ, "TMPDIR": str(temporary)})
    try:
        if when == "while starting":
            # The private folder exists, the key is being made: the first 0.1 s of a run.
            wait_for(lambda: any(temporary.iterdir()) or process.poll() is not None, patience=5)
        elif when == "once listening":
            assert process.stdout.readline().startswith("listening on ")
        process.send_signal(signal_number)
        process.communicate(timeout=30)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait(timeout=30)
    # After SIGKILL its guardian removes the folder, an instant after the end.
    assert wait_for(lambda: not any(temporary.iterdir())), list(temporary.rglob("*"))


def test_no_folder_is_left_at_the_end_of_its_lifetime(tmp_path):
    temporary = tmp_path / "tmp"
    temporary.mkdir()
    done = subprocess.run([PYTHON, str(SIM), "--unix", str(tmp_path / "lvd.sock"), "--lifetime", "0.5"],
                          capture_output=True, text=True, timeout=30, env={**os.environ, "TMPDIR": str(temporary)})
    assert done.returncode == 0, done.stderr
    assert wait_for(lambda: not any(temporary.iterdir())), list(temporary.rglob("*"))
    assert not (tmp_path / "lvd.sock").exists()
