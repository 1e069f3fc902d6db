"""File configurations through the binary: writing, reading every form, and applying."""
import datetime
import os
import plistlib
import re
import stat
import subprocess

import pytest

from conftest import LVCTL, run_lvctl

PROLOG = ('<?xml version="1.0" encoding="UTF-8"?>\n'
          '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
          '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
          '<plist version="1.0">\n')
BUILD_VERSION = PROLOG + ("\t<array>\n\t\t<dict>\n\t\t\t<key>request</key>\n"
                          "\t\t\t<string>build.version</string>\n\t\t</dict>\n\t</array>\n</plist>\n")


def fatal_line(result):
    """The single log line of a fatal error, without its date prefix."""
    assert result.returncode == 1
    assert result.stdout == b""
    lines = result.stderr.decode().splitlines()
    assert len(lines) == 1, lines
    match = re.fullmatch(r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d (.*)", lines[-1])
    assert match, lines
    return match.group(1)


def test_write_single_request_to_stdout():
    result = run_lvctl("-to-file-configuration", "-", "build.version")
    assert result.returncode == 0, result.stderr
    assert result.stdout.decode() == BUILD_VERSION


def test_write_no_requests_gives_empty_array():
    result = run_lvctl("-to-file-configuration", "-")
    assert result.returncode == 0
    assert result.stdout.decode() == PROLOG + "\t<array>\n\t</array>\n</plist>\n"


def test_notation_and_coercion_reach_the_document():
    result = run_lvctl("-to-file-configuration", "-", "scheduler.add", "name=porch", "empty=",
                       "enabled:boolean=true", "count:integer=-5", "ratio:real=1.5", "label:string=7",
                       "literal=(raw:a:b)", "when:date=2024-03-09T16:00:00Z", "amp=a&b<c>")
    assert result.returncode == 0, result.stderr
    text = result.stdout.decode()
    assert ("\t\t\t<key>parameters</key>\n\t\t\t<dict>\n\t\t\t\t<key>amp</key>\n"
            "\t\t\t\t<string>a&amp;b&lt;c&gt;</string>\n") in text
    assert "\t\t\t\t<key>empty</key>\n\t\t\t\t<string/>\n" in text
    assert text.index("<key>parameters</key>") < text.index("<key>request</key>")
    assert plistlib.loads(result.stdout) == [{
        "request": "scheduler.add",
        "parameters": {"amp": "a&b<c>", "count": -5, "empty": "", "enabled": True, "label": "7",
                       "literal": "a:b", "name": "porch", "ratio": 1.5,
                       "when": datetime.datetime(2024, 3, 9, 16, 0, 0)},
    }]


def test_write_creates_directories_and_modes(tmp_path):
    target = tmp_path / "a" / "b" / "conf.plist"
    result = run_lvctl("-to-file-configuration", str(target), "build.version")
    assert result.returncode == 0, result.stderr
    assert result.stdout == b""
    assert target.read_text() == BUILD_VERSION[:-1]  # no line feed in the file
    assert stat.S_IMODE(os.stat(target).st_mode) == 0o600
    for directory in (tmp_path / "a", tmp_path / "a" / "b"):
        assert stat.S_IMODE(os.stat(directory).st_mode) == 0o700


def test_existing_file_is_emptied_and_keeps_its_mode(tmp_path):
    target = tmp_path / "conf.plist"
    target.write_text("x" * 5000)
    os.chmod(target, 0o644)
    assert run_lvctl("-to-file-configuration", str(target), "build.version").returncode == 0
    assert target.read_text() == BUILD_VERSION[:-1]
    assert stat.S_IMODE(os.stat(target).st_mode) == 0o644


def test_every_name_of_a_hard_linked_file_gets_the_new_document(tmp_path):
    target = tmp_path / "conf.plist"
    target.write_text("old")
    os.link(target, tmp_path / "other-name.plist")
    assert run_lvctl("-to-file-configuration", str(target), "build.version").returncode == 0
    assert (tmp_path / "other-name.plist").read_text() == BUILD_VERSION[:-1]
    assert os.stat(target).st_nlink == 2
    assert sorted(p.name for p in tmp_path.iterdir()) == ["conf.plist", "other-name.plist"]


# Named as files, the descriptors the caller opened are written where they stand: ">>" appends,
# as it does with "-" (replacing log.txt would lose what was in it).
@pytest.mark.parametrize("name,redirection", [("/dev/stdout", ">>"), ("/dev/stderr", "2>>"),
                                              ("/dev/fd/3", "3>>"), ("/dev/fd/1", ">>")])
def test_a_named_descriptor_is_appended_to(tmp_path, name, redirection):
    log = tmp_path / "log.txt"
    log.write_bytes(b"before\n")
    result = subprocess.run(["sh", "-c", f'"$0" -to-file-configuration {name} build.version {redirection}"$1"',
                             LVCTL, str(log)], capture_output=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert log.read_text() == "before\n" + BUILD_VERSION[:-1]  # no line feed, as in a file
    assert sorted(p.name for p in tmp_path.iterdir()) == ["log.txt"]


def test_a_named_descriptor_that_is_a_pipe_gets_the_document():
    result = run_lvctl("-to-file-configuration", "/dev/stdout", "build.version")
    assert (result.returncode, result.stdout) == (0, BUILD_VERSION[:-1].encode())


def test_a_later_path_replaces_an_empty_one(tmp_path):
    target = tmp_path / "conf.plist"
    result = run_lvctl("-to-file-configuration", "", "-to-file-configuration", str(target), "build.version")
    assert (result.returncode, result.stdout) == (0, b"")
    assert target.read_text() == BUILD_VERSION[:-1]


def test_write_failure_is_fatal(tmp_path):
    blocker = tmp_path / "file"
    blocker.write_text("")
    result = run_lvctl("-verbose", "-to-file-configuration", str(blocker / "sub" / "conf.plist"), "a.b")
    assert fatal_line(result) == f"file configuration: mkdir {blocker}/sub: Not a directory"


def test_unwritable_list_leaves_no_part_written(tmp_path):
    # Many requests first, so that a writer that wrote before it knew the end would have.
    deep = 1
    for _ in range(509):  # the reader takes this depth, the document's one level more is refused
        deep = [deep]
    requests = [{"request": "a.b", "parameters": {"name": f"request {i}"}} for i in range(30000)]
    requests.append({"request": "c.d", "parameters": {"deep": deep}})
    source = tmp_path / "in.plist"
    source.write_bytes(plistlib.dumps(requests, fmt=plistlib.FMT_BINARY))
    target = tmp_path / "out.plist"
    target.write_text("kept")
    for destination in (target, "-"):
        result = run_lvctl("-verbose", "-from-file-configuration", str(source),
                           "-to-file-configuration", str(destination))
        assert fatal_line(result) == "encoding requests: plist: nesting too deep"
    assert target.read_text() == "kept"


@pytest.mark.parametrize("form", ["xml", "binary", "text"])
def test_read_every_form(tmp_path, form):
    requests = [{"request": "scheduler.add", "parameters": {"name": "porch", "list": ["a", "b"]}, "other": "x"},
                {"request": "build.version"},
                {"parameters": {}}]
    path = tmp_path / "in"
    if form == "text":
        path.write_text('( { request = scheduler.add; parameters = { name = porch; list = (a, b); }; other = x; },\n'
                        '  { request = "build.version"; }, // a comment\n  { parameters = {}; } )')
    else:
        path.write_bytes(plistlib.dumps(requests, fmt=plistlib.FMT_BINARY if form == "binary" else plistlib.FMT_XML))
    # The words after the options are ignored when a file configuration is read.
    result = run_lvctl("-from-file-configuration", str(path), "-to-file-configuration", "-", "ignored.word")
    assert result.returncode == 0, result.stderr
    assert plistlib.loads(result.stdout) == [
        {"request": "scheduler.add", "parameters": {"name": "porch", "list": ["a", "b"]}},
        {"request": "build.version"},
        {"request": ""},
    ]


def test_read_from_stdin_and_round_trip(tmp_path):
    written = run_lvctl("-to-file-configuration", "-", "a.b", "x:integer=1", "y=", "c.d")
    again = run_lvctl("-from-file-configuration", "-", "-to-file-configuration", "-", input=written.stdout)
    assert again.returncode == 0, again.stderr
    assert again.stdout == written.stdout


@pytest.mark.parametrize("content,error", [
    (plistlib.dumps({"request": "a.b"}), "plist: cannot read dict as a request list"),
    (plistlib.dumps(["a.b"]), "plist: cannot read string as a request"),
    (plistlib.dumps([{"request": 5}]), "plist: cannot read integer as a request name"),
    (plistlib.dumps([{"request": "a", "parameters": [1]}]), "plist: cannot read array as parameters"),
    (b"( { request = a.b; }", "plist: invalid text property list: unterminated array at offset 20"),
    (b"bplist00\x00", "plist: binary data too short"),
])
def test_read_failures(tmp_path, content, error):
    path = tmp_path / "in.plist"
    path.write_bytes(content)
    assert fatal_line(run_lvctl("-verbose", "-from-file-configuration", str(path))) == error


def test_read_missing_file(tmp_path):
    missing = tmp_path / "missing.plist"
    assert (fatal_line(run_lvctl("-verbose", "-from-file-configuration", str(missing)))
            == f"open {missing}: No such file or directory")


def test_apply():
    assert fatal_line(run_lvctl("-verbose", "-as-file-configuration")) == "at least one request is required"
    assert (fatal_line(run_lvctl("-verbose", "-as-file-configuration", "build.version"))
            == "macOS (darwin) is required: " + os.uname().sysname.lower())


def test_write_wins_over_apply():
    result = run_lvctl("-to-file-configuration", "-", "-as-file-configuration", "build.version")
    assert result.returncode == 0
    assert result.stdout.decode() == BUILD_VERSION


def test_dates_the_reader_refuses_are_not_written(tmp_path):
    # An integer read from a property list and coerced to a date: the last second of year 9999
    # is written and read back; one second later no reader takes it, so nothing is written.
    source = tmp_path / "seconds.plist"
    source.write_bytes(plistlib.dumps(253402300799))
    written = run_lvctl("-to-file-configuration", "-", "a.b", f"when:date=(plist:file://{source})")
    assert written.returncode == 0, written.stderr
    assert b"<date>9999-12-31T23:59:59Z</date>" in written.stdout
    again = run_lvctl("-from-file-configuration", "-", "-to-file-configuration", "-", input=written.stdout)
    assert again.returncode == 0 and again.stdout == written.stdout, again.stderr

    source.write_bytes(plistlib.dumps(253402300800))
    kept = tmp_path / "kept.plist"
    kept.write_text("kept")
    missing = tmp_path / "missing.plist"
    for destination in (kept, missing, "-"):
        result = run_lvctl("-verbose", "-to-file-configuration", str(destination), "a.b",
                           f"when:date=(plist:file://{source})")
        assert fatal_line(result) == "encoding requests: plist: date year outside of range [0,9999]"
    assert kept.read_text() == "kept"
    assert not missing.exists()


@pytest.mark.parametrize("words, message", [
    (["r", "k\x01=one", "k\x02=two"], 'plist: key "k\\x01" holds U+0001, which XML 1.0 cannot carry'),
    (["r", "k=a\x0bb"], 'plist: the string under key "k" holds U+000B, which XML 1.0 cannot carry'),
    (["r", "k=a\uffffb"], 'plist: the string under key "k" holds U+FFFF, which XML 1.0 cannot carry'),
    (["r", "k=(json:file://{tmp}/deep.json)"],
     'plist: the string under key "deep" holds U+FFFE, which XML 1.0 cannot carry'),
    (["r\x1f"], 'plist: the string under key "request" holds U+001F, which XML 1.0 cannot carry'),
])
def test_texts_xml_cannot_carry_are_refused_and_the_file_kept(tmp_path, words, message):
    # Written as U+FFFD, the two keys of the first case would read back as one.
    (tmp_path / "deep.json").write_text('[{"deep": "x\\ufffe"}, "after"]')
    words = [word.replace("{tmp}", str(tmp_path)) for word in words]
    kept = tmp_path / "kept.plist"
    kept.write_bytes(b"kept \x00 byte for byte")
    missing = tmp_path / "missing.plist"
    for destination in (kept, missing, "-"):
        result = run_lvctl("-verbose", "-to-file-configuration", str(destination), *words)
        assert fatal_line(result) == "encoding requests: " + message
    assert fatal_line(run_lvctl("-verbose", "-as-file-configuration", *words)) == "encoding requests: " + message
    assert kept.read_bytes() == b"kept \x00 byte for byte"
    assert not missing.exists()


def test_texts_xml_can_carry_are_written(tmp_path):
    # Tab, line feed and carriage return, U+FFFD and characters beyond the basic plane read back.
    target = tmp_path / "out.plist"
    text = "a\tb\nc\rd\ufffde\U0001f600"
    result = run_lvctl("-to-file-configuration", str(target), "r", f"k{text}={text}")
    assert result.returncode == 0, result.stderr
    assert plistlib.loads(target.read_bytes()) == [{"request": "r", "parameters": {f"k{text}": text}}]
