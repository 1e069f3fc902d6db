"""The manual page written from the option table renders without warnings and documents every
option that the usage listing shows."""
import os
import re
import subprocess
from pathlib import Path

from conftest import LVCTL, SOURCE_DIR

PAGE = Path(os.environ.get("LV_BUILD_DIR", SOURCE_DIR / "build")) / "generated-docs" / "lvctl.1"


def test_groff_and_man_render_without_warnings():
    groff = subprocess.run(["groff", "-ww", "-z", "-man", str(PAGE)], capture_output=True,
                           text=True, timeout=60)
    assert (groff.returncode, groff.stderr) == (0, "")
    man = subprocess.run(["man", "--warnings", "-l", str(PAGE)], capture_output=True, text=True,
                         timeout=60, env={**os.environ, "MANWIDTH": "80", "MANPAGER": "cat",
                                          "PAGER": "cat"})
    assert (man.returncode, man.stderr) == (0, "")
    assert "-sun-trigger" in man.stdout


def test_every_option_of_the_usage_listing_has_its_entry():
    usage = subprocess.run([LVCTL, "-h"], capture_output=True, text=True, timeout=60).stderr
    options = re.findall(r"^  -([a-z-]+)", usage, re.M)
    page = PAGE.read_text()
    section = page[page.index('.\\" Options: written by'):page.index('.\\" End of the generated options.')]
    # An entry is the line after .TP: the option, its shorthand beside it, then its value.
    headers = "\n".join(re.findall(r"^\.TP\n(.*)$", section, re.M))
    documented = {name.replace("\\-", "-") for name in re.findall(r"\\fB\\-([a-z\\-]+)\\fR", headers)}
    assert documented == set(options)
    version = subprocess.run([LVCTL, "-version"], capture_output=True, text=True, timeout=60).stdout
    assert f'"lvctl {version.split(" v")[-1].strip()}"' in page.split("\n")[0]


def test_the_sections_stand_in_the_order_a_reader_looks_for_them():
    page = PAGE.read_text()
    sections = re.findall(r"^\.SH (.*)$", page, re.M)
    assert sections == ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "REQUEST NOTATION", "FILE CONFIGURATIONS",
                        "SIGN-IN", "KEY PINS", "SUN TRIGGER", "DIAGNOSTICS", "EXIT STATUS", "ENVIRONMENT", "FILES",
                        "EXAMPLES", "SEE ALSO"]


def test_every_exit_status_of_the_page_is_what_the_program_gives(tmp_path):
    page = PAGE.read_text()
    section = page[page.index(".SH EXIT STATUS"):page.index(".SH ENVIRONMENT")]
    assert re.findall(r"^\.TP\n\.B (\d+)$", section, re.M) == ["0", "1", "2", "141"]
    # The status of lvctl itself, as bash reports it.
    cases = [
        ("-version", 0),
        (f"-url lv://{tmp_path}/none build.version", 1),
        ("-no-such-option", 2),
        ("-sun-trigger <<< '{\"at\": 3}'", 2),
    ]
    for arguments, status in cases:
        done = subprocess.run(["bash", "-c", f"'{LVCTL}' {arguments}; exit $?"], capture_output=True, timeout=60)
        assert done.returncode == status, arguments
    # A reader that has gone before lvctl writes gives SIGPIPE. (One that leaves while lvctl runs
    # races with a text that fits the pipe's buffer.)
    read_end, write_end = os.pipe()
    os.close(read_end)
    try:
        done = subprocess.run(["bash", "-c", f"'{LVCTL}' -legal; exit $?"], stdout=write_end,
                              stderr=subprocess.PIPE, timeout=60)
    finally:
        os.close(write_end)
    assert done.returncode == 141


def test_every_reason_a_failed_run_gives_is_listed_in_diagnostics(tmp_path):
    page = PAGE.read_text()
    section = page[page.index('.\\" Reasons: written by'):page.index('.\\" End of the generated reasons.')]
    listed = [words.replace("\\-", "-") for words in re.findall(r"^\.TP\n\.B (.*)$", section, re.M)]
    (tmp_path / "bad.plist").write_text("<plist><dict/></plist>")
    runs = [
        "x.y 'p=(text:file:///nonexistent/parameter)'",
        "-format yaml x.y",
        "-url lv://host:0 x.y",
        f"-url lv://{tmp_path}/none.sock x.y",
        "-as-file-configuration",
        "-as-file-configuration x.y",
        f"-to-file-configuration {tmp_path}/out.plist x.y $'k\\x01=v'",
        f"-to-file-configuration {tmp_path}/out.plist/sub/f x.y",
    ]
    (tmp_path / "out.plist").write_text("")
    for arguments in runs:
        done = subprocess.run(["bash", "-c", f"'{LVCTL}' -verbose -url lv://{tmp_path}/none.sock {arguments}"],
                              capture_output=True, text=True, timeout=60)
        assert done.returncode == 1, arguments
        message = done.stderr.splitlines()[-1].split(" ", 2)[2]
        assert [words for words in listed if message.startswith(words)], (arguments, message)
