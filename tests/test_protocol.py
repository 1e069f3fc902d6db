"""The main road against a real TLS daemon (tools/lvd-sim): transports, the ID sequence, the
contents of requests as Python's own plistlib decodes them, both output formats byte for byte,
statuses, the time limit, daemon faults and client certificates."""
import json
import plistlib
import subprocess
from pathlib import Path

import pytest

from conftest import log_messages, run_lvctl
from lvd_sim_support import make_identity, sim_identity, start_sim  # noqa: F401 (fixtures)

XML_HEAD = (b'<?xml version="1.0" encoding="UTF-8"?>\n'
            b'<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
            b'<plist version="1.0">\n')


def lvctl(sim, *words, verbose=True, timeout=30):
    args = ["-url", sim.url] + (["-verbose"] if verbose else [])
    return run_lvctl(*args, *words, timeout=timeout)


def fails_with(result, text):
    """Exit status 1, nothing on standard output, and the log line carrying `text`."""
    assert result.returncode == 1, result
    assert result.stdout == b""
    assert text.encode() in result.stderr, result.stderr


@pytest.mark.parametrize("where", ["unix", "tcp4", "tcp6"])
def test_transports_and_id_sequence(start_sim, where):
    sim = start_sim(where)
    result = lvctl(sim, "build.version", "build.revision", "scheduler.list", verbose=False)
    assert result.returncode == 0, result.stderr
    assert result.stderr == b""
    printed = plistlib.loads(result.stdout)
    assert printed["build.version"] == "5.10.0"
    assert set(printed) == {"build.version", "build.revision", "scheduler.list"}
    received = sim.messages()
    assert [m["id"] for m in received] == [1, 2, 3]
    for m in received:
        assert m["keys"] == ["contents", "id", "reply"] and m["reply"] is False and m["binary"]
        # Requests from the notation carry an empty "parameters" dictionary.
        assert set(m["contents"]) == {"request", "parameters"} and m["contents"]["parameters"] == {}


def test_file_configuration_requests_without_parameters_send_no_key(start_sim, tmp_path):
    sim = start_sim()
    requests = tmp_path / "requests.plist"
    requests.write_bytes(plistlib.dumps([{"request": "build.version"},
                                         {"request": "sim.echo", "parameters": {"n": 1}}], fmt=plistlib.FMT_BINARY))
    result = run_lvctl("-url", sim.url, "-from-file-configuration", str(requests), "ignored.word")
    assert result.returncode == 0, result.stderr
    sent = [m["contents"] for m in sim.messages()]
    assert sent == [{"request": "build.version"}, {"request": "sim.echo", "parameters": {"n": 1}}]


def test_single_result_both_formats_byte_for_byte(start_sim):
    sim = start_sim()
    plist_out = lvctl(sim, "build.version", verbose=False)
    assert plist_out.returncode == 0
    assert plist_out.stdout == XML_HEAD + b"\t<string>5.10.0</string>\n</plist>\n"
    json_out = run_lvctl("-url", sim.url, "-format", "json", "build.version")
    assert json_out.stdout == b'"5.10.0"\n'


def test_map_of_results_and_empty_list(start_sim):
    sim = start_sim(script={"eventstore.count": {"response": "a<b"}})
    result = run_lvctl("-url", sim.url, "-format", "json", "eventstore.count", "scheduler.status")
    assert result.stdout == (b'{\n\t"eventstore.count": "a\\u003cb",\n\t"scheduler.status": {\n'
                             b'\t\t"enabled": true,\n\t\t"tasks": 2\n\t}\n}\n')
    as_plist = run_lvctl("-url", sim.url, "eventstore.count", "scheduler.status")
    assert plistlib.loads(as_plist.stdout) == {"eventstore.count": "a<b",
                                               "scheduler.status": {"enabled": True, "tasks": 2}}
    # No request: still connects, prints the empty map.
    assert run_lvctl("-url", sim.url, "-format", "json").stdout == b"{}\n"
    empty = run_lvctl("-url", sim.url)
    assert empty.returncode == 0 and plistlib.loads(empty.stdout) == {}


def test_result_alone_and_duplicates(start_sim):
    sim = start_sim()
    # setenabled returns no result: the other result is printed alone, without its name.
    alone = run_lvctl("-url", sim.url, "-format", "json", "scheduler.setenabled", "enabled:boolean=false",
                      "build.version")
    assert alone.returncode == 0, alone.stderr
    assert alone.stdout == b'"5.10.0"\n'
    twice = lvctl(sim, "-format", "json", "eventstore.store", "eventstore.store")
    assert twice.stdout == b"2\n"
    assert b"duplicate request: eventstore.store" in twice.stderr
    assert [m["contents"]["request"] for m in sim.messages()][-2:] == ["eventstore.store"] * 2
    # Names out of order with a repeat among them: keys sorted, the repeat's last result kept.
    mixed = run_lvctl("-url", sim.url, "-format", "json", "scheduler.status", "eventstore.store", "build.version",
                      "eventstore.store")
    assert json.loads(mixed.stdout) == {"build.version": "5.10.0", "eventstore.store": 4,
                                        "scheduler.status": {"enabled": False, "tasks": 2}}
    assert mixed.stdout.index(b'"build.version"') < mixed.stdout.index(b'"eventstore.store"') \
        < mixed.stdout.index(b'"scheduler.status"')


def test_typed_and_file_parameters_reach_the_daemon(start_sim, tmp_path):
    sim = start_sim()
    events = tmp_path / "events.plist"
    events.write_bytes(plistlib.dumps([{"at": "sunset", "count": 3}], fmt=plistlib.FMT_BINARY))
    result = run_lvctl("-url", sim.url, "-format", "json", "sim.echo", "n:integer=42", "ratio:real=0.5",
                       "on:boolean=true", "name=porch", f"events=(plist:file://{events})")
    assert result.returncode == 0, result.stderr
    params = sim.messages()[-1]["contents"]["parameters"]
    assert params == {"n": 42, "ratio": {"$real": 0.5}, "on": True, "name": "porch",
                      "events": [{"at": "sunset", "count": 3}]}
    assert json.loads(result.stdout) == {"n": 42, "ratio": 0.5, "on": True, "name": "porch",
                                         "events": [{"at": "sunset", "count": 3}]}


@pytest.mark.parametrize("status,name", [(-402, "Unknown Object"), (-404, "Missing Parameter"),
                                         (-1000, "Invalid Response"), (200, "Unknown"), (-999, "Unknown")])
def test_error_statuses(start_sim, status, name):
    sim = start_sim(script={"build.version": {"status": status}})
    fails_with(lvctl(sim, "build.version"), f"response error: {name}")


def test_authentication_required_asks_for_sign_in(start_sim):
    sim = start_sim(script={"build.version": {"status": -500}})
    result = lvctl(sim, "build.version")
    assert result.returncode == 1 and result.stdout == b""
    assert b"authentication required for build.version" in result.stderr


def test_unexpected_reply_shapes(start_sim):
    sim = start_sim(script={"build.version": {"status": "1.0"}})
    fails_with(lvctl(sim, "build.version"), "invalid reply: unexpected type for status '")


@pytest.mark.parametrize("scenario", [{"unknown_id": True}, {"duplicate": True}, {"observe": "scheduler.enabled"},
                                      {"header_size": 29}, {"xml": True}])
def test_tolerated_daemon_behaviour(start_sim, scenario):
    sim = start_sim(script={"build.version": scenario})
    result = run_lvctl("-url", sim.url, "-format", "json", "build.version", "build.version")
    assert result.returncode == 0, result.stderr
    assert result.stdout == b'"5.10.0"\n'


def test_reply_time_limit(start_sim):
    sim = start_sim(script={"build.version": {"noreply": True}})
    fails_with(lvctl(sim, "build.version"), "invalid send: context deadline exceeded")


@pytest.mark.parametrize("scenario,text", [({"close": True}, "invalid send: end of stream"),
                                           ({"raw": "len16"}, "invalid send: frame length below header length"),
                                           ({"raw": "huge"}, "invalid send: frame length above"),
                                           ({"raw": "truncated"}, "invalid send: end of stream"),
                                           ({"raw": "garbage"}, "invalid send: ")])
def test_daemon_faults_end_the_run(start_sim, scenario, text):
    sim = start_sim(script={"scheduler.list": scenario})
    # The failure ends the run at once, not after the 5-second limit: the limit here is generous
    # only so that a hang shows as a test failure instead of blocking the suite.
    result = lvctl(sim, "build.version", "scheduler.list", "build.revision", timeout=20)
    fails_with(result, text)
    assert b"context deadline exceeded" not in result.stderr


def test_unknown_format_sends_nothing(start_sim):
    sim = start_sim()
    for fmt in ["xml", "JSON"]:
        fails_with(lvctl(sim, "-format", fmt, "scheduler.setenabled", "enabled:boolean=false"),
                   f"invalid format: {fmt}")
    assert sim.messages() == []


@pytest.mark.parametrize("words", [
    ["x.y", "p=(text:file:///nonexistent/parameter)"],   # a parameter source
    ["-from-file-configuration", "/nonexistent/requests.plist"],
])
def test_unknown_format_is_checked_before_any_request_is_read(words, tmp_path):
    options, words = (words, []) if words[0].startswith("-") else ([], words)
    result = run_lvctl("-verbose", "-url", f"lv://{tmp_path}/none.sock", "-format", "yaml", *options, *words)
    assert (result.returncode, result.stdout) == (1, b"")
    assert log_messages(result.stderr) == ["invalid format: yaml"]


def test_format_is_ignored_where_nothing_is_printed(tmp_path):
    # Writing a file configuration prints no results: the format plays no part.
    result = run_lvctl("-format", "yaml", "-to-file-configuration", "-", "build.version")
    assert result.returncode == 0, result.stderr
    assert b"<string>build.version</string>" in result.stdout


@pytest.mark.parametrize("url,text", [
    ("office.local:4242", 'invalid URL: parse "office.local:4242": '),
    ("lv://ann:secret@host:x", 'invalid URL: parse "lv://ann:xxxxx@host:x": invalid port'),
    ("lv://localhost", "invalid connection: dial tcp localhost: address localhost: missing port in address"),
    ("lv://[::1]", "invalid connection: dial tcp [::1]: address [::1]: missing port in address"),
    ("lv:", "connecting to: \n"),
    ("lv://", "invalid connection: dial unix /var/tmp/tarnwick.lumivane/lvd: "),
])
def test_url_forms(url, text):
    result = run_lvctl("-verbose", "-url", url, "build.version")
    fails_with(result, text)
    assert b"secret" not in result.stderr


def test_url_path_form(start_sim):
    sim = start_sim()
    assert sim.url.startswith("lv:///")
    assert run_lvctl("-url", "lv:" + sim.url[len("lv://"):], "build.version").returncode == 0


@pytest.fixture(scope="module")
def client_identity(tmp_path_factory):
    d = tmp_path_factory.mktemp("client-identity")
    cert, key = make_identity(d, "lvctl-test")
    _, other_key = make_identity(d, "other")
    return cert, key, other_key


def test_certificate_offered_when_asked(start_sim, client_identity):
    cert, key, _ = client_identity
    sim = start_sim(client_ca=cert)
    result = lvctl(sim, "-client-certificate", str(cert), "-client-key", str(key), "-format", "json", "sim.peer")
    assert result.returncode == 0, result.stderr
    assert result.stdout == b'"lvctl-test"\n'
    assert b"providing client certificate" in result.stderr


def test_certificate_needs_both_options(start_sim, client_identity):
    cert, _, _ = client_identity
    sim = start_sim(client_ca=cert)
    result = lvctl(sim, "-client-certificate", str(cert), "-format", "json", "sim.peer")
    assert result.returncode == 0, result.stderr
    assert result.stdout == b'""\n'
    assert b"providing client certificate" not in result.stderr


def test_certificate_files_untouched_when_not_asked(start_sim, tmp_path):
    sim = start_sim()
    result = lvctl(sim, "-client-certificate", str(tmp_path / "none.pem"), "-client-key",
                   str(tmp_path / "none.key"), "build.version")
    assert result.returncode == 0, result.stderr


def test_bad_client_key(start_sim, client_identity):
    cert, _, other_key = client_identity
    sim = start_sim(client_ca=cert)
    fails_with(lvctl(sim, "-client-certificate", str(cert), "-client-key", str(other_key), "build.version"),
               "invalid client certificate: tls: private key does not match public key")
    assert sim.messages() == []
