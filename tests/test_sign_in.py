"""Sign-in against the stand-in daemon: where the credentials come from (netrc over URL over
terminal), the netrc reader's messages, prompt matching, the interactive conversation on a
pseudo-terminal, the certificate method, repeated refusals and the time limit per wait."""
import os
import pty
import signal
import select
import subprocess
import time

import pytest

from conftest import LVCTL, run_lvctl
from lvd_sim_support import make_identity, sim_identity, start_sim  # noqa: F401 (fixtures)

PROTECTED = {"protect": ["build.version"]}


def with_user(url, userinfo):
    return url.replace("lv://", f"lv://{userinfo}@", 1)


def host_part(sim):
    return sim.url[len("lv://"):]


def lvctl(url, *args, **kwargs):
    return run_lvctl("-verbose", "-url", url, *args, **kwargs)


def write_netrc(tmp_path, text):
    path = tmp_path / "netrc"
    path.write_text(text)
    return str(path)


def converse_answers(sim):
    """The answers the tool sent, as the daemon's plistlib decoded them."""
    return [[item["message"] for item in m["contents"]["parameters"]["items"]]
            for m in sim.messages() if m["contents"].get("request") == "authenticator.converse"]


def requests(sim):
    return [m["contents"].get("request") for m in sim.messages()]


def test_url_credentials_sign_in_and_the_request_is_sent_again(start_sim):
    sim = start_sim("tcp4", auth=PROTECTED)
    result = lvctl(with_user(sim.url, "ann:s3cret"), "-format", "json", "build.version")
    assert result.returncode == 0, result.stderr
    assert result.stdout == b'"5.10.0"\n'
    log = result.stderr.decode()
    assert "using authentication from url; see RFC 2396 why this is not recommended. use -netrc" in log
    assert "authentication required for build.version" in log
    assert "s3cret" not in log
    assert requests(sim) == ["build.version", "authenticator.methods", "authenticator.authenticate",
                             "authenticator.converse", "build.version"]
    assert [m["id"] for m in sim.messages()] == [1, 2, 3, 4, 5]
    assert converse_answers(sim) == [["ann", "s3cret"]]


@pytest.mark.parametrize("entries, userinfo, expected", [
    # The exact host:port entry wins over the URL's password.
    ("machine {host} login ann password s3cret\n", "bob:wrong", ["ann", "s3cret"]),
    # No port in the entry: no match, so the default entry answers.
    ("machine {bare} login bob password x\ndefault login ann password s3cret\n", None, ["ann", "s3cret"]),
    # Case counts: only the second entry names this host.
    ("machine {upper} login bob password x\nmachine {host} login ann password s3cret\n", None, ["ann", "s3cret"]),
    # No match and no default: the URL's password stays.
    ("machine elsewhere:1 login bob password x\n", "ann:s3cret", ["ann", "s3cret"]),
])
def test_netrc_precedence(start_sim, tmp_path, entries, userinfo, expected):
    sim = start_sim("tcp4", auth={"protect": ["build.version"], "users": {"ann": "s3cret"}})
    host = host_part(sim)
    url = sim.url if userinfo is None else with_user(sim.url, userinfo)
    upper = host.replace("127.0.0.1", "LOCALHOST")
    netrc = write_netrc(tmp_path, entries.format(host=host, bare=host.split(":")[0], upper=upper))
    result = lvctl(url, "-netrc", netrc, "build.version")
    assert result.returncode == 0, result.stderr
    assert converse_answers(sim) == [expected]
    log = result.stderr.decode()
    assert f"searching netrc for machine: {host}" in log
    assert "s3cret" not in log


def test_netrc_without_match_logs_it(start_sim, tmp_path):
    sim = start_sim("tcp4", auth=PROTECTED)
    netrc = write_netrc(tmp_path, "machine other:1 login x password y\n")
    result = lvctl(with_user(sim.url, "ann:s3cret"), "-netrc", netrc, "build.version")
    assert result.returncode == 0, result.stderr
    assert f"netrc empty for machine: {host_part(sim)}" in result.stderr.decode()


def test_missing_netrc_fails_even_with_a_url_password(start_sim, tmp_path):
    sim = start_sim("tcp4", auth=PROTECTED)
    missing = str(tmp_path / "absent")
    result = lvctl(with_user(sim.url, "ann:s3cret"), "-netrc", missing, "build.version")
    assert result.returncode == 1 and result.stdout == b""
    assert f'invalid netrc file at "{missing}": open {missing}: No such file or directory' in result.stderr.decode()


@pytest.mark.parametrize("text, message", [
    ("machine a\nfoo bar\n", "line 2: keyword expected; got foo"),
    ("default\nmachine a\n", "line 2: default token must appear after all machine tokens"),
    ("default\n\ndefault\n", "line 3: multiple default token"),
    ("login ann\n", "line 1: unexpected token login "),
    ("machine a password p\npassword q\n", "line 2: unexpected token password"),
    ("account z\n", "line 1: unexpected token account"),
])
def test_netrc_syntax_errors(start_sim, tmp_path, text, message):
    sim = start_sim(auth=PROTECTED)
    netrc = write_netrc(tmp_path, text)
    result = lvctl(sim.url, "-netrc", netrc, "-authenticate-on-connect", "build.version")
    assert result.returncode == 1 and result.stdout == b""
    assert f'invalid netrc file at "{netrc}": {message}\n' in result.stderr.decode()


def test_prompt_matching_with_stored_credentials(start_sim):
    prompts = [{"type": 1, "message": "Login:"}, {"type": 2, "message": "Welcome"},
               {"type": 1, "message": "One-time code:"}, {"type": 1, "message": "Password:", "echo": False}]
    sim = start_sim(auth={"protect": ["*"], "prompts": prompts})
    result = lvctl(with_user(sim.url, "ann:s3cret"), "build.version")
    assert result.returncode == 0, result.stderr
    # The unknown prompt gets no answer; the information item is shown, beside the results.
    assert converse_answers(sim) == [["ann", "s3cret"]]
    assert result.stdout.startswith(b"<?xml")
    assert b"Welcome\n" in result.stderr


def test_refused_sign_in_is_not_repeated(start_sim):
    sim = start_sim(auth=PROTECTED)
    result = lvctl(with_user(sim.url, "ann:wrong"), "build.version")
    assert result.returncode == 1 and result.stdout == b""
    assert "Authentication failure\n" in result.stderr.decode()
    assert "authentication failed: malformed auth reply" in result.stderr.decode()
    assert requests(sim).count("authenticator.methods") == 1


def test_refusal_after_sign_in_is_final(start_sim):
    sim = start_sim(auth={"deny": ["build.version"]})
    result = lvctl(with_user(sim.url, "ann:s3cret"), "build.version")
    assert result.returncode == 1 and result.stdout == b""
    assert "authorization required: Authentication Required" in result.stderr.decode()
    assert requests(sim).count("build.version") == 2


def test_authenticate_on_connect(start_sim):
    sim = start_sim(auth={"deny": ["build.version"]})
    result = lvctl(with_user(sim.url, "ann:s3cret"), "-authenticate-on-connect", "build.version")
    assert result.returncode == 1
    assert "authorization required: Authentication Required" in result.stderr.decode()
    assert requests(sim) == ["authenticator.methods", "authenticator.authenticate", "authenticator.converse",
                             "build.version"]


def test_authenticate_on_connect_with_no_requests_prints_the_empty_map(start_sim):
    sim = start_sim(auth=PROTECTED)
    result = lvctl(with_user(sim.url, "ann:s3cret"), "-authenticate-on-connect", "-format", "json")
    assert result.returncode == 0, result.stderr
    assert result.stdout == b"{}\n"


def test_certificate_method(start_sim, tmp_path):
    cert, key = make_identity(tmp_path, "client")
    sim = start_sim(client_ca=cert, auth={"protect": ["build.version"], "methods": ["PAM", "certificate"]})
    result = lvctl(sim.url, "-client-certificate", str(cert), "-client-key", str(key), "build.version")
    assert result.returncode == 0, result.stderr
    authenticate = [m for m in sim.messages() if m["contents"].get("request") == "authenticator.authenticate"]
    assert authenticate[0]["contents"]["parameters"] == {"token": "certificate"}


def test_daemon_that_stops_answering_times_out(start_sim):
    sim = start_sim(auth={"protect": ["build.version"], "silent": True})
    started = time.monotonic()
    result = lvctl(with_user(sim.url, "ann:s3cret"), "build.version", timeout=30)
    assert result.returncode == 1 and result.stdout == b""
    assert "authentication failed: context deadline exceeded" in result.stderr.decode()
    assert time.monotonic() - started < 25


def run_on_terminal(url, answers, deadline=20, stdout_path=None):
    """Runs lvctl on a pseudo-terminal, typing each answer once its prompt has appeared; its
    standard output goes to the terminal too, or to the file `stdout_path`."""
    pid, fd = pty.fork()
    if pid == 0:
        if stdout_path is not None:
            os.dup2(os.open(stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), 1)
        os.execv(LVCTL, [LVCTL, "-url", url, "-format", "json", "build.version"])
    screen = b""
    pending = list(answers)
    end = time.monotonic() + deadline
    closed = False
    while not closed and time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.2)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                chunk = b""
            closed = not chunk
            screen += chunk
        if pending and pending[0][0] in screen:
            os.write(fd, pending.pop(0)[1])
    if not closed:
        # Still running at the deadline: fail with what it showed rather than hang the test.
        os.kill(pid, signal.SIGKILL)
        screen += b"\n[killed at the deadline]"
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return os.waitstatus_to_exitcode(status), screen


def test_interactive_sign_in_on_a_terminal(start_sim):
    sim = start_sim(auth=PROTECTED)
    status, screen = run_on_terminal(sim.url, [(b"Login: ", b"ann\n"), (b"Password: ", b"s3cret\n")])
    assert status == 0, screen
    assert b"ann" in screen          # typed with echo on
    assert b"s3cret" not in screen   # typed with echo off
    assert screen.endswith(b'"5.10.0"\r\n')
    assert converse_answers(sim) == [["ann", "s3cret"]]


def test_daemon_texts_are_escaped_on_a_terminal_only(start_sim):
    prompts = [{"type": 2, "message": "\x1b[2Jhello"}, {"type": 1, "message": "Login: "},
               {"type": 1, "message": "Password: "}]
    sim = start_sim(auth={"protect": ["build.version"], "prompts": prompts})
    status, screen = run_on_terminal(sim.url, [(b"Login: ", b"ann\n"), (b"Password: ", b"s3cret\n")])
    assert status == 0, screen
    assert b"\\x1b[2Jhello" in screen and b"\x1b[2J" not in screen

    piped = subprocess.run([LVCTL, "-url", sim.url, "build.version"], input=b"ann\ns3cret\n",
                           capture_output=True, timeout=20)
    assert piped.returncode == 0 and piped.stdout.startswith(b"<?xml")
    assert piped.stderr == b"\x1b[2Jhello\nLogin: Password: "


def test_interactive_password_needs_a_terminal(start_sim):
    sim = start_sim(auth=PROTECTED)
    result = subprocess.run([LVCTL, "-url", sim.url, "build.version"], input=b"ann\ns3cret\n",
                            capture_output=True, timeout=20)
    assert result.returncode == 1
    assert (result.stdout, result.stderr) == (b"", b"Login: Password: ")


def test_sign_in_texts_stay_out_of_redirected_results(start_sim, tmp_path):
    """lvctl ... > out: the person at the terminal sees the conversation, out holds the result."""
    prompts = [{"type": 2, "message": "Welcome"}, {"type": 1, "message": "Login: "},
               {"type": 1, "message": "Password: ", "echo": False}]
    sim = start_sim(auth={"protect": ["build.version"], "prompts": prompts})
    out = tmp_path / "out.json"
    status, screen = run_on_terminal(sim.url, [(b"Login: ", b"ann\n"), (b"Password: ", b"s3cret\n")],
                                     stdout_path=str(out))
    assert status == 0, screen
    assert out.read_bytes() == b'"5.10.0"\n'
    assert screen.startswith(b"Welcome\r\nLogin: ann\r\nPassword: \r\n"), screen
    assert b"s3cret" not in screen and b"5.10.0" not in screen
