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
