"""The command line: options, usage listing, help, version, legal notices, debug, the order of
the modes, the log line format and the request notation's errors."""
import plistlib
import re
import subprocess
from pathlib import Path

import pytest

from conftest import LOG_LINE, LVCTL, log_messages, needs_linux, run_lvctl

USAGE = """\
Usage of {program}:
  -as-file-configuration
    \tUse file configuration to apply requests without responses (macOS only).
  -authenticate-on-connect
    \tAuthenticate after connecting before requests.
  -browse
    \tList clients in the local DNS Service Discovery (dnssd://) domain.
  -cert-create
    \tReserved for Tarnwick.
  -client-certificate string
    \tPath to client PEM encoded X.509 certificate
  -client-key string
    \tPath to client PEM encoded X.509 key
  -debug string
    \tPath to write debugging information for Tarnwick and exit.
  -file-configuration string
    \tPath to write requests for file configuration then exit; dash (-) for stdout. Deprecated, prefer 'to-file-configuration'.
  -format string
    \tOutput format (plist, json). (default "plist")
  -from-file-configuration string
    \tPath to read requests from file configuration then exit; dash (-) for stdin
  -h\tShow this help message and exit. (shorthand)
  -help
    \tShow this help message and exit.
  -legal
    \tShow legal notices and exit.
  -netrc string
    \tPath to netrc file for authentication
  -pinned-key string
    \tPublic key pin of the daemon: sha256// and the Base64 SHA-256 of its SubjectPublicKeyInfo; several separated by ';'.
  -sun-trigger
    \tReserved for Tarnwick.
  -to-file-configuration string
    \tPath to write requests for file configuration then exit; dash (-) for stdout
  -u string
    \tURL to connect to (lv://, dnssd://). (shorthand)
  -url string
    \tURL to connect to (lv://, dnssd://).
  -v\tShow version details and exit. (shorthand)
  -verbose
    \tShow progress and debugging information.
  -version
    \tShow version details and exit.
"""

HELP = (
    "\n"
    "# Request Notation\n"
    "\n"
    "One or more requests can be appended to the command line. These requests\n"
    "are sent to the client after connection. The results are collected and\n"
    "printed as a list.\n"
    "\n"
    "A single, simple request:\n"
    "\n"
    "  ./lvctl build.revision\n"
    "   \n"
    "Two simple requests:\n"
    "   \n"
    "  ./lvctl build.version build.revision\n"
    "\n"
    "Requests can have parameters. Parameters are associated with the prior\n"
    "request. Parameters should be coerced or read from a structured source:\n"
    "\n"
    "A request with a coerced boolean parameter:\n"
    "\n"
    "  ./lvctl scheduler.setenabled enabled:boolean=true\n"
    "\t\n"
    "A request with a parameter read from a structured source:\n"
    "\n"
    "  ./lvctl eventstore.store events=(plist:https://lumivane.example/lvctl/examples/events.plist)\n"
    "\n"
    "Full documentation is available at <https://lumivane.example/lvctl/docs/>\n"
)

VERSION = b"tarnwick.lumivane.lvctl v5.10.0\n"


def usage(program=LVCTL):
    return USAGE.format(program=program).encode()


@pytest.mark.parametrize("option", ["-h", "-help", "--help", "-h=true", "--h=1"])
def test_help_prints_usage_then_notation(option):
    result = run_lvctl(option, "ignored=word")
    assert result.returncode == 0
    assert result.stderr == usage()
    assert result.stdout == HELP.encode()


def test_usage_names_the_program_as_invoked():
    binary = Path(LVCTL)
    result = subprocess.run(["./" + binary.name, "-help"], cwd=binary.parent,
                            capture_output=True, timeout=60)
    assert result.returncode == 0
    assert result.stderr == usage("./" + binary.name)


@pytest.mark.parametrize("option", ["-version", "--version", "-v", "-v=T", "--version=1"])
def test_version(option):
    result = run_lvctl(option)
    assert (result.returncode, result.stdout, result.stderr) == (0, VERSION, b"")


def test_legal_notices():
    result = run_lvctl("-legal")
    assert result.returncode == 0 and result.stderr == b""
    text = result.stdout.decode()
    first, second, empty, heading = text.split("\n")[:4]
    assert first.startswith("Copyright (c) 2026 Tarnwick Lumivane contributors")
    assert second and empty == "" and heading == "# Legal Notices"
    sections = re.findall(r"^## (.+)$", text, re.MULTILINE)
    assert sections == ["OpenSSL", "libcurl", "pugixml", "simdjson", "Asio"]
    for phrase in ["Apache License", "Version 2.0, January 2004",
                   "Permission to use, copy, modify, and distribute this software",
                   "Boost Software License - Version 1.0",
                   "Permission is hereby granted, free of charge"]:
        assert phrase in text
    assert text.count("END OF TERMS AND CONDITIONS") == 2
    assert text.endswith("\n")


@pytest.mark.parametrize("extra", [[], ["-verbose"]])
def test_debug_is_unsupported(extra):
    result = run_lvctl(*extra, "-debug", "/nonexistent/dir/out")
    assert (result.returncode, result.stdout, result.stderr) == (1, b"", b"unsupported: darwin only")


# Each line: the arguments, the mode expected to answer. The later modes are named too, so a
# wrong order shows.
DISPATCH = [
    (["-version", "-h"], "help"),
    (["-legal", "-debug=x", "-v"], "version"),
    (["-debug=x", "-cert-create", "-sun-trigger", "-browse", "-legal"], "legal"),
    (["-cert-create", "-sun-trigger", "-browse", "-debug", "x"], "debug"),
    # An empty path is an option error, before any mode; a later value stands.
    (["-debug=", "-verbose", "a=b"], "option error"),
    (["-debug=", "-verbose", "-debug", "x"], "debug"),
    (["-verbose", "a=b"], "request notation"),
    (["-browse", "-sun-trigger"], "sun-trigger"),
]


@pytest.mark.parametrize("arguments,mode", DISPATCH)
def test_dispatch_order(arguments, mode):
    result = run_lvctl(*arguments, input=b"", timeout=20)
    if mode == "help":
        assert (result.returncode, result.stdout) == (0, HELP.encode())
    elif mode == "version":
        assert (result.returncode, result.stdout) == (0, VERSION)
    elif mode == "legal":
        assert result.returncode == 0 and b"# Legal Notices" in result.stdout
    elif mode == "debug":
        assert (result.returncode, result.stderr) == (1, b"unsupported: darwin only")
    elif mode == "option error":
        assert result.returncode == 2 and result.stdout == b""
        assert result.stderr.startswith(b'invalid value "" for flag -debug: no path given\n')
    elif mode == "request notation":
        assert result.returncode == 1 and result.stdout == b""
        assert log_messages(result.stderr) == [
            "invalid arguments: illegal parameter without request: a=b"]
    elif mode == "sun-trigger":
        # Empty input is no valid parameter set: the computation fails, bare on stderr.
        assert result.returncode == 2 and result.stdout == b""
        assert result.stderr and not result.stderr.endswith(b"\n")
        assert not LOG_LINE.match(result.stderr.decode(errors="replace"))


@needs_linux
def test_browse_comes_before_the_request_run():
    # In a fresh network namespace no interface is up: browsing fails at once, which shows the
    # mode was chosen over writing the file configuration.
    result = subprocess.run(["unshare", "-n", LVCTL, "-verbose", "-browse",
                             "-to-file-configuration=-", "x"],
                            capture_output=True, timeout=60)
    if result.stderr.startswith(b"unshare:"):
        pytest.skip("no private network namespace here")
    assert result.returncode == 1 and result.stdout == b""
    [message] = log_messages(result.stderr)
    assert message.startswith("invalid: ")


OPTION_ERRORS = [
    (["-nope"], "flag provided but not defined: -nope"),
    (["--no-such=1", "-h"], "flag provided but not defined: -no-such"),
    (["-format"], "flag needs an argument: -format"),
    (["-verbose", "--url"], "flag needs an argument: -url"),
    (["-verbose=yes"], 'invalid boolean value "yes" for -verbose: parse error'),
    (["-help=\"x\""], 'invalid boolean value "\\"x\\"" for -help: parse error'),
    (["-h", "---verbose"], "bad flag syntax: ---verbose"),
    (["-=x"], "bad flag syntax: -=x"),
    (["--=x"], "bad flag syntax: --=x"),
    # An unset variable in "-to-file-configuration $OUT" must not send the requests instead.
    *[([option, "", "build.version"], f'invalid value "" for flag {option}: no path given')
      for option in ("-to-file-configuration", "-file-configuration", "-from-file-configuration", "-debug",
                     "-netrc", "-client-certificate", "-client-key")],
    (["-to-file-configuration=out.plist", "--to-file-configuration=", "build.version"],
     'invalid value "" for flag -to-file-configuration: no path given'),
]


@pytest.mark.parametrize("arguments,message", OPTION_ERRORS)
def test_option_errors(arguments, message):
    result = run_lvctl(*arguments)
    assert result.returncode == 2
    assert result.stdout == b""
    assert result.stderr == message.encode() + b"\n" + usage()


def test_quiet_failure_without_verbose():
    for arguments in (["a=b"], ["-verbose=false", "a=b"], ["--", "x=1"]):
        result = run_lvctl(*arguments)
        assert (result.returncode, result.stdout, result.stderr) == (1, b"", b""), arguments


NOTATION_ERRORS = [
    (["a=b"], "invalid arguments: illegal parameter without request: a=b"),
    (["=", "build.version"], "invalid arguments: illegal parameter without request: ="),
    (["event.add", "x=1", "x=2"], "invalid arguments: illegal duplicate parameter: x=2"),
    (["event.add", "x:integer=1", "x=2"], "invalid arguments: illegal duplicate parameter: x=2"),
    (["a", "x=1", "b", "y=2", "y=3"], "invalid arguments: illegal duplicate parameter: y=3"),
]


@pytest.mark.parametrize("words,message", NOTATION_ERRORS)
def test_notation_errors_are_logged_without_output(words, message, tmp_path):
    out = tmp_path / "requests.plist"
    result = run_lvctl("-verbose", "-to-file-configuration", str(out), *words)
    assert result.returncode == 1 and result.stdout == b""
    assert log_messages(result.stderr) == [message]
    assert not out.exists()


@pytest.mark.parametrize("word,prefix", [
    ("x=(nosuchsource:abc)", "invalid arguments: invalid parameter: "),
    ("x:nosuchtype=1", "invalid arguments: invalid coercion: "),
])
def test_value_errors_are_wrapped(word, prefix):
    result = run_lvctl("-verbose", "-to-file-configuration=-", "a", "ok=1", word)
    assert result.returncode == 1 and result.stdout == b""
    [message] = log_messages(result.stderr)
    assert message.startswith(prefix) and len(message) > len(prefix)


def written_requests(*arguments):
    """The request list that the notation builds, as written to a file configuration."""
    result = run_lvctl("-to-file-configuration=-", *arguments)
    assert result.returncode == 0, result.stderr
    return plistlib.loads(result.stdout)


def test_verbose_false_is_a_request_word():
    result = run_lvctl("-to-file-configuration=-", "-verbose", "false", "build.version")
    assert result.returncode == 0
    assert plistlib.loads(result.stdout) == [{"request": "false"}, {"request": "build.version"}]


def test_option_after_a_word_is_a_request():
    assert written_requests("build.version", "-verbose") == [
        {"request": "build.version"}, {"request": "-verbose"}]


def test_notation_builds_requests_in_order():
    assert written_requests("--", "a", "x=1", "expr=a=b", "", "b", "=v", "k=") == [
        {"request": "a", "parameters": {"x": "1", "expr": "a=b"}},
        {"request": ""},
        {"request": "b", "parameters": {"": "v", "k": ""}},
    ]


def test_typed_key_replaces_the_raw_one():
    assert written_requests("a", "x=1", "x:integer=2", "b", "x=3") == [
        {"request": "a", "parameters": {"x": 2}},
        {"request": "b", "parameters": {"x": "3"}},
    ]


def test_from_file_configuration_ignores_the_words(tmp_path):
    stored = tmp_path / "stored.plist"
    stored.write_bytes(plistlib.dumps([{"request": "build.version"}]))
    result = run_lvctl("-from-file-configuration", str(stored), "-to-file-configuration=-",
                       "a=b", "x")
    assert result.returncode == 0
    assert plistlib.loads(result.stdout) == [{"request": "build.version"}]


def test_writing_comes_before_applying():
    assert written_requests("-as-file-configuration", "build.version") == [
        {"request": "build.version"}]


def test_file_configuration_is_the_same_option(tmp_path):
    old, new = tmp_path / "old.plist", tmp_path / "new.plist"
    a = run_lvctl("-verbose", "-file-configuration", str(old), "build.version", "x:integer=2")
    b = run_lvctl("-to-file-configuration", str(new), "build.version", "x:integer=2")
    assert a.returncode == b.returncode == 0
    assert old.read_bytes() == new.read_bytes()
    assert plistlib.loads(old.read_bytes()) == [
        {"request": "build.version", "parameters": {"x": 2}}]


def test_run_without_url_fails_quietly():
    result = run_lvctl("build.version", timeout=30)
    assert (result.returncode, result.stdout, result.stderr) == (1, b"", b"")


def test_run_without_url_logs_its_steps():
    result = run_lvctl("-verbose", "build.version", timeout=30)
    assert result.returncode == 1 and result.stdout == b""
    messages = log_messages(result.stderr)
    assert "no notify port, using service discovery (dns_sd)" in messages
    assert messages[-1] == ("local service unavailable: "
                            "local service discovery is not supported on this device")
