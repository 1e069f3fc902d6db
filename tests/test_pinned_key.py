"""-pinned-key: the daemon's public key is checked right after the handshake, before anything is
sent; -verbose shows every daemon's pin. lvd-sim prints the pin of its own certificate."""
import base64
import hashlib
import subprocess

import pytest

from conftest import LVCTL, log_messages, run_lvctl
from lvd_sim_support import PYTHON, SIM, make_identity, sim_identity, start_sim  # noqa: F401 (fixtures)

OTHER_PIN = "sha256//" + base64.b64encode(hashlib.sha256(b"another key").digest()).decode()


def pin_of(cert):
    return subprocess.run([PYTHON, str(SIM), "--cert", str(cert), "--print-pin"],
                          check=True, capture_output=True, text=True).stdout.strip()


@pytest.fixture(scope="module")
def sim_pin(sim_identity):
    return pin_of(sim_identity[0])


def test_lvd_sim_prints_the_pin_that_openssl_computes(sim_identity, sim_pin):
    # The recipe of the manual page.
    key = subprocess.run(["openssl", "x509", "-in", str(sim_identity[0]), "-noout", "-pubkey"],
                         check=True, capture_output=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "DER"], input=key,
                         check=True, capture_output=True).stdout
    digest = subprocess.run(["openssl", "dgst", "-sha256", "-binary"], input=der,
                            check=True, capture_output=True).stdout
    assert sim_pin == "sha256//" + base64.b64encode(digest).decode()


@pytest.mark.parametrize("where, pins", [
    ("unix", "{pin}"),
    ("tcp4", "{pin}"),
    ("tcp6", "{other};{pin}"),  # the second of several
])
def test_matching_pin_connects_and_the_key_is_logged(start_sim, sim_pin, where, pins):
    sim = start_sim(where)
    result = run_lvctl("-verbose", "-url", sim.url, "-pinned-key", pins.format(pin=sim_pin, other=OTHER_PIN),
                       "-format", "json", "build.version")
    assert result.returncode == 0, result.stderr
    assert result.stdout == b'"5.10.0"\n'
    messages = log_messages(result.stderr)
    connecting = next(i for i, m in enumerate(messages) if m.startswith("connecting to: "))
    assert messages[connecting + 1] == f"daemon key: {sim_pin}"


def test_verbose_logs_the_daemon_key_without_a_pin(start_sim, sim_pin):
    sim = start_sim("tcp4")
    result = run_lvctl("-verbose", "-url", sim.url, "build.version")
    assert result.returncode == 0, result.stderr
    assert f"daemon key: {sim_pin}" in log_messages(result.stderr)


def test_pin_works_together_with_a_client_certificate(start_sim, sim_pin, tmp_path):
    cert, key = make_identity(tmp_path, "lvctl-test")
    sim = start_sim("tcp4", client_ca=cert)
    result = run_lvctl("-verbose", "-url", sim.url, "-pinned-key", sim_pin, "-client-certificate", str(cert),
                       "-client-key", str(key), "-format", "json", "sim.peer")
    assert result.returncode == 0, result.stderr
    assert result.stdout == b'"lvctl-test"\n'
    assert "providing client certificate" in log_messages(result.stderr)


@pytest.mark.parametrize("credentials", ["none", "netrc"])
def test_wrong_pin_sends_nothing(start_sim, sim_pin, tmp_path, credentials):
    sim = start_sim("tcp4", auth={"protect": ["*"], "users": {"ann": "s3cret"}})
    host = sim.url[len("lv://"):]
    args = ["-verbose", "-url", sim.url.replace("lv://", "lv://ann:s3cret@"), "-pinned-key", OTHER_PIN]
    if credentials == "netrc":
        netrc = tmp_path / "netrc"
        netrc.write_text(f"machine {host} login ann password s3cret\n")
        args += ["-netrc", str(netrc), "-authenticate-on-connect"]
    result = run_lvctl(*args, "build.version")
    assert (result.returncode, result.stdout) == (1, b"")
    assert log_messages(result.stderr)[-1] == (
        f"invalid connection: daemon key {sim_pin} matches no pinned key")
    assert b"s3cret" not in result.stderr
    sim.stop()  # the log is complete once the daemon is gone
    assert sim.messages() == []


@pytest.mark.parametrize("value, why", [
    ("sha1//" + OTHER_PIN[len("sha256//"):], "not sha256//"),
    ("sha256//", "no digest"),
    ("sha256//" + base64.b64encode(bytes(31)).decode(), "31 bytes"),
    ("sha256//" + base64.b64encode(bytes(33)).decode(), "33 bytes"),
    ("sha256//" + base64.b64encode(bytes(32)).decode().rstrip("="), "padding missing"),
    ("sha256//" + base64.b64encode(bytes(32)).decode().replace("A", "*", 1), "not Base64"),
    (OTHER_PIN + ";", "an empty second pin"),
    (OTHER_PIN + "; " + OTHER_PIN, "a space before the second"),
    ("", "empty, as an unset shell variable gives"),
])
@pytest.mark.parametrize("before", [[], ["-pinned-key", OTHER_PIN]], ids=["alone", "after a good pin"])
def test_malformed_pin_is_an_option_error(start_sim, value, why, before):
    sim = start_sim("tcp4")
    # A later value replaces an earlier one: a malformed one must not replace it with no pin.
    result = run_lvctl("-verbose", "-url", sim.url, *before, f"-pinned-key={value}", "build.version")
    assert (result.returncode, result.stdout) == (2, b""), why
    first, rest = result.stderr.decode().split("\n", 1)
    assert first.startswith(f'invalid value "{value}" for flag -pinned-key: pin "'), first
    assert first.endswith('" is not sha256// and the Base64 of 32 bytes'), first
    assert rest.startswith(f"Usage of {LVCTL}:\n")
    assert "connecting to:" not in rest


def test_pinned_dnssd_target(sim_identity, sim_pin):
    """lvd-sim announced as office.local. in a peer's private network namespace (the mDNS tests'
    set-up): the right pin reaches it, another pin is refused."""
    from test_mdns import Link, finish
    link = Link()
    started = []
    try:
        sim = link.far.start(PYTHON, str(SIM), "--tcp", "[::]:4242", "--lifetime", "60", "--cert",
                             str(sim_identity[0]), "--key", str(sim_identity[1]), "--announce", "v1",
                             "--announce-host", "office.local.", text=True)
        started.append(sim)
        assert sim.stdout.readline().startswith("listening on "), sim.stderr.read()
        runs = {pins: finish(link.near.start(LVCTL, "-verbose", "-url", "dnssd://office.local.", "-pinned-key",
                                             pins, "-format", "json", "build.version"), timeout=40)
                for pins in (sim_pin, OTHER_PIN)}
    finally:
        for process in started:
            process.kill()
            process.communicate()
        link.close()
    status, out, err = runs[sim_pin]
    assert (status, out) == (0, '"5.10.0"\n'), err
    assert f" daemon key: {sim_pin}\n" in err
    status, out, err = runs[OTHER_PIN]
    assert (status, out) == (1, "")
    assert err.endswith(f" invalid connection: daemon key {sim_pin} matches no pinned key\n"), err
