"""The stand-in daemon's own promises, which scripts testing lvctl rely on: sim.peer names only
the certificate of the connection that asks, and --auth alone refuses every request until the
client signs in."""
import pytest

from conftest import run_lvctl
from lvd_sim_support import make_identity, sim_identity, start_sim  # noqa: F401 (fixtures)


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
