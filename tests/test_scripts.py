"""The scripts a new user runs first: scripts/bootstrap without sudo says what to install, and
scripts/demo echoes each command as it could be typed."""
import os
import shutil
import subprocess
import tempfile
from pathlib import Path

import pytest

from conftest import SOURCE_DIR, needs_linux

BOOTSTRAP = SOURCE_DIR / "scripts" / "bootstrap"


@pytest.fixture
def open_folder():
    """A folder that another user can read: pytest's own are the runner's alone."""
    folder = Path(tempfile.mkdtemp(prefix="lv-scripts-"))
    folder.chmod(0o755)
    yield folder
    shutil.rmtree(folder)


@needs_linux
def test_bootstrap_without_sudo_names_what_is_missing(open_folder):
    """As a user who is not root, with no sudo on PATH: the missing packages and the command
    that installs them, and a failure. Nothing is installed: dpkg-query is a stand-in that calls
    two packages missing, and apt-get one that only records that it ran."""
    if shutil.which("dpkg-query") is None:
        pytest.skip("not a Debian system")
    tools = open_folder / "bin"
    tools.mkdir()
    for name in ("bash", "uname", "id", "grep"):
        (tools / name).symlink_to(shutil.which(name))
    stand_ins = {
        "dpkg-query": "#!/bin/sh\ncase $3 in lintian|zsh) exit 1 ;; esac\nprintf 'install ok installed'\n",
        "apt-get": f"#!/bin/sh\ntouch '{open_folder}/apt-get-ran'\nexit 1\n",
    }
    for name, text in stand_ins.items():
        (tools / name).write_text(text)
        (tools / name).chmod(0o755)
    # As root, the run becomes the unprivileged user nobody.
    become = [shutil.which("setpriv"), "--reuid=65534", "--regid=65534", "--clear-groups"] if os.getuid() == 0 else []
    done = subprocess.run([*become, str(tools / "bash"), str(BOOTSTRAP)], capture_output=True, text=True,
                          timeout=60, env={"PATH": str(tools), "HOME": str(open_folder)})
    assert done.returncode == 1, done.stderr
    assert "missing packages: zsh lintian\n" in done.stderr
    assert "apt-get install --no-install-recommends zsh lintian\n" in done.stderr
    assert "command not found" not in done.stderr
    assert not (open_folder / "apt-get-ran").exists()


def test_demo_shows_each_command_as_it_could_be_typed(tmp_path):
    """scripts/demo in a copy of the checkout where the other scripts, lvctl and the daemon are
    stand-ins: it builds only lvctl, announces its steps, and each command it shows gives lvctl
    the words the demo gave it when bash runs the shown line again."""
    checkout = tmp_path / "checkout"
    (checkout / "scripts").mkdir(parents=True)
    (checkout / "tools").mkdir()
    shutil.copy(SOURCE_DIR / "scripts" / "demo", checkout / "scripts" / "demo")
    record = "printf '%s\\037' \"$@\" >> \"$WORDS\"; printf '\\036' >> \"$WORDS\"\n"
    files = {
        "scripts/bootstrap": "#!/bin/sh\n",
        # The build puts in place the lvctl stand-in, which records its words and prints a result.
        "scripts/build": "#!/bin/sh\necho \"$TARGET\" > built\nmkdir -p \"$BUILD_DIR\"\ncp lvctl \"$BUILD_DIR\"\n",
        "lvctl": f"#!/bin/sh\n{record}echo result\n",
        "tools/lvd-sim": "import time\nprint('listening on here', flush=True)\ntime.sleep(60)\n",
    }
    for name, text in files.items():
        (checkout / name).write_text(text)
        (checkout / name).chmod(0o755)
    env = {key: value for key, value in os.environ.items() if key != "BUILD_DIR"}
    done = subprocess.run([str(checkout / "scripts" / "demo")], cwd=tmp_path, capture_output=True, text=True,
                          timeout=60, env={**env, "WORDS": str(tmp_path / "demo-words")})
    assert done.returncode == 0, done.stdout + done.stderr
    assert (checkout / "built").read_text() == "lvctl\n"
    steps = [line for line in done.stdout.splitlines() if line.startswith("== ")]
    assert [step[3:6] for step in steps[:4]] == ["1/4", "2/4", "3/4", "4/4"] and steps[4] == "== done"
    assert "build/lvctl -url lv:///tmp/lvd.sock build.version" in done.stdout
    shown = [line[2:] for line in done.stdout.splitlines() if line.startswith("$ ")]
    ran = (tmp_path / "demo-words").read_text().split("\036")[:-1]
    assert len(shown) == len(ran) >= 5
    assert any("'event=(json:file://" in line for line in shown)
    for line, words in zip(shown, ran):
        again = tmp_path / "again-words"
        again.unlink(missing_ok=True)
        subprocess.run(["bash", "-c", line], cwd=checkout, capture_output=True, timeout=60,
                       env={**env, "WORDS": str(again)}, check=True)
        assert again.read_text() == words + "\036", line
