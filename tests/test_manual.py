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
    section = page[page.index(".SH OPTIONS"):page.index(".SH EXIT STATUS")]
    # An entry is the line after .TP: the option, its shorthand beside it, then its value.
    headers = "\n".join(re.findall(r"^\.TP\n(.*)$", section, re.M))
    documented = {name.replace("\\-", "-") for name in re.findall(r"\\fB\\-([a-z\\-]+)\\fR", headers)}
    assert documented == set(options)
    version = subprocess.run([LVCTL, "-version"], capture_output=True, text=True, timeout=60).stdout
    assert f'"lvctl {version.split(" v")[-1].strip()}"' in page.split("\n")[0]
