"""Messages never carry a secret: no part of a password written in a URL appears in any message
(invalid URL, "connecting to:", sign-in, parameter locations), whether the URL parses or not, and
a netrc syntax error right after a password (one with a space in it) names no part of it."""
import re

import pytest

from conftest import LOG_LINE, log_messages, run_lvctl
from lvd_sim_support import sim_identity, start_sim  # noqa: F401 (fixtures)


def fragments(password):
    """Every piece of three characters: a message that shows any of them shows part of it."""
    return {password[i:i + 3] for i in range(len(password) - 2)}


def assert_hidden(result, password):
    # The log's date and time are no part of a message ("2026/12/..." holds "12/").
    output = result.stdout + re.sub(rb"^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} ", b"", result.stderr, flags=re.M)
    for piece in fragments(password):
        assert piece.encode() not in output, (piece, output)


# A URL text and the password its user meant: everything after the first ":" that follows the
# scheme's separator, up to the last "@". Each reaches a different message.
DAEMON_URLS = [
    ("lv://ann:Pa5s/W0rd@host:42", "Pa5s/W0rd"),               # "/" in the password
    ("lv://ann:p@s5:w/rd%@/tmp/x.sock", "p@s5:w/rd%"),         # "@", ":", "/" and "%"
    ("lv:ann:S3cretPW@host", "S3cretPW"),                      # no "//": no daemon address
    ("ann:S3cretPW@host", "S3cretPW"),                         # no scheme but the user name
    ("dnssd://ann:pw?xQ@name.", "pw?xQ"),                      # "?" would end it early
    ("lv://ann:Pa5s#W0rd@127.0.0.1:1", "Pa5s#W0rd"),           # "#" would end it early
    ("lv://ann:12/W0rd@127.0.0.1:42", "12/W0rd"),              # parsed, "12" would be a port
    ("lv://ann:S3cretPW@host:x", "S3cretPW"),                  # invalid port
    ("lv://ann:S3c:ret@host:99999", "S3c:ret"),                # port out of range
    ("lv://ann:S3cretPW@[::1", "S3cretPW"),                    # missing "]"
    ("lv://ann:S3cr%zzPW@host:1", "S3cr%zzPW"),                # invalid escape in the password
    ("lv://ann:S3cretPW@/nonexistent/lvd.sock", "S3cretPW"),   # "connecting to:", dial fails
    ("lv://ann:S3cretPW@127.0.0.1:1", "S3cretPW"),             # "connecting to:", refused
    ("lv://ann:S3cretPW@[::1]", "S3cretPW"),                   # no port
    ("lv:/ann:Jj1Hh@127.0.0.1:1", "Jj1Hh"),                    # one slash: a socket path
    ("lv:/ann:S3cretPW@/nonexistent/lvd.sock", "S3cretPW"),    # one slash, a path after the "@"
]


@pytest.mark.parametrize("url, password", DAEMON_URLS)
def test_daemon_url_password_never_shown(url, password):
    result = run_lvctl("-verbose", "-url", url, "build.version")
    assert result.returncode == 1, result.stderr
    messages = log_messages(result.stderr)
    assert messages[-1].startswith(("invalid URL: ", "invalid connection: ")), messages
    assert_hidden(result, password)


def test_cut_short_password_is_refused_not_dialled():
    # Parsed by the generic syntax, this would dial the host "ann" at port 12.
    result = run_lvctl("-verbose", "-url", "lv://ann:12/W0rd@127.0.0.1:42", "build.version")
    assert log_messages(result.stderr) == [
        'invalid URL: parse "lv://ann:xxxxx@127.0.0.1:42": "/", "?" or "#" before the last "@" '
        '(percent-encode them in a password: %2F, %3F, %23; or "@" in a path or query: %40)']


@pytest.mark.parametrize("location, password", [
    ("file://ann:Pa5s/W0rd@/nonexistent", "Pa5s/W0rd"),
    ("file://ann:12/W0rd@/nonexistent", "12/W0rd"),        # parsed, "/W0rd@..." would be read
    ("http://ann:Pa5s?W0rd@127.0.0.1:1/x", "Pa5s?W0rd"),   # refused before anything is fetched
    ("http://ann:S3cr%zzPW@127.0.0.1:1/x", "S3cr%zzPW"),
    ("http://ann:S3cretPW@127.0.0.1:1/x", "S3cretPW"),      # fetched: connection refused
])
def test_parameter_location_password_never_shown(location, password):
    result = run_lvctl("-verbose", "-to-file-configuration", "-", "x.y", f"p=(text:{location})")
    assert (result.returncode, result.stdout) == (1, b"")
    assert log_messages(result.stderr)[-1].startswith("invalid arguments: invalid parameter: ")
    assert_hidden(result, password)


@pytest.mark.parametrize("password, signed_in", [("S3cretPW", True), ("Wr0ngPW", False)])
def test_sign_in_with_url_password_never_shows_it(start_sim, password, signed_in):
    sim = start_sim("tcp4", auth={"protect": ["build.version"], "users": {"ann": "S3cretPW"}})
    url = sim.url.replace("lv://", f"lv://ann:{password}@")
    result = run_lvctl("-verbose", "-url", url, "build.version")
    assert result.returncode == (0 if signed_in else 1), result.stderr
    # A failed sign-in also shows the daemon's own text, which is no log line.
    messages = [m.group(1) for m in map(LOG_LINE.match, result.stderr.decode().splitlines()) if m]
    assert "connecting to: " + sim.url[len("lv://"):] in messages
    assert_hidden(result, password)


def test_netrc_error_after_a_password_hides_the_fragment(start_sim, tmp_path):
    sim = start_sim("tcp4", auth={"protect": ["build.version"]})
    host = sim.url[len("lv://"):]
    netrc = tmp_path / "netrc"
    netrc.write_text(f"machine {host}\n  login ann\n  password correct horse\n")
    result = run_lvctl("-verbose", "-url", sim.url, "-netrc", str(netrc), "-authenticate-on-connect",
                       "build.version")
    assert (result.returncode, result.stdout) == (1, b"")
    assert log_messages(result.stderr)[-1] == (
        f'invalid netrc file at "{netrc}": line 3: keyword expected; got (hidden: it follows a password)')
    assert b"horse" not in result.stderr and b"correct" not in result.stderr
