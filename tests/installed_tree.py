"""Running an installed tree on its own, for the install and package tests: what it must hold,
its lvctl started with the dynamic loader's trace, and its lvd-sim."""
import os
import re
import subprocess
from pathlib import Path

from conftest import SOURCE_DIR
from lvd_sim_support import Sim

PROJECT_VERSION = re.search(r"project\(lvctl VERSION (\S+)",
                            (SOURCE_DIR / "CMakeLists.txt").read_text()).group(1)

COMPLETIONS = {  # committed script: installed name
    "lvctl.bash": "share/bash-completion/completions/lvctl",
    "_lvctl": "share/zsh/vendor-completions/_lvctl",
    "lvctl.fish": "share/fish/vendor_completions.d/lvctl.fish",
}


def lvctl_files(libdir):
    """What the lvctl component installs, relative to the prefix."""
    files = {"bin/lvctl", f"{libdir}/lvctl/lvctl-online.so", "share/man/man1/lvctl.1.gz",
             "share/doc/lvctl/copyright", "share/doc/lvctl/changelog.gz"}
    return files | set(COMPLETIONS.values())


SIM_FILES = {"bin/lvd-sim", "share/lvd-sim/lvd-sim", "share/lvd-sim/lvd_sim_auth.py",
             "share/lvd-sim/lvd_sim_announce.py", "share/man/man1/lvd-sim.1.gz",
             "share/doc/lvd-sim/copyright", "share/doc/lvd-sim/changelog.gz"}


def tree_files(prefix):
    """Every file and symbolic link under the prefix, relative to it."""
    return {str(p.relative_to(prefix)) for p in Path(prefix).rglob("*") if p.is_symlink() or p.is_file()}


def run_traced(binary, arguments, trace_dir):
    """Runs a program with the loader listing the files it opens: (CompletedProcess, files)."""
    for old in Path(trace_dir).glob("ld.*"):
        old.unlink()
    env = {"PATH": "/usr/bin:/bin", "LD_DEBUG": "files", "LD_DEBUG_OUTPUT": str(Path(trace_dir) / "ld")}
    result = subprocess.run([str(binary), *arguments], capture_output=True, timeout=60, env=env)
    text = "".join(p.read_text(errors="replace") for p in Path(trace_dir).glob("ld.*"))
    return result, set(re.findall(r"file=(\S+)", text))


def check_runs_alone(prefix, libdir, work):
    """The tree's lvctl prints its version and help, and runs a request against the tree's own
    lvd-sim with the module loaded from the tree's private library folder."""
    prefix, work = Path(prefix), Path(work)
    lvctl = prefix / "bin" / "lvctl"
    version = subprocess.run([lvctl, "-version"], capture_output=True, timeout=60)
    assert (version.returncode, version.stdout) == (0, f"tarnwick.lumivane.lvctl v{PROJECT_VERSION}\n".encode())

    help_run = subprocess.run([lvctl, "-h"], capture_output=True, timeout=60)
    assert help_run.returncode == 0
    assert help_run.stdout.startswith(b"\n# Request Notation\n")
    assert help_run.stderr.startswith(f"Usage of {lvctl}:\n".encode())

    sim = Sim(work, program=[str(prefix / "bin" / "lvd-sim")])  # the tree's own
    try:
        result, loaded = run_traced(lvctl, ["-url", sim.url, "-format", "json", "build.version"], work)
    finally:
        sim.stop()
    assert (result.returncode, result.stdout, result.stderr) == (0, b'"5.10.0"\n', b"")
    modules = {f for f in loaded if f.endswith("lvctl-online.so")}
    assert modules == {str((prefix / libdir / "lvctl" / "lvctl-online.so").resolve())}
    return loaded


def manual_warnings(page):
    """What man says while it renders the page at 80 columns: empty when it is clean."""
    env = dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="0")
    done = subprocess.run(["man", "--warnings", "-l", str(page)], capture_output=True, timeout=60, env=env)
    assert done.returncode == 0, done.stderr
    return done.stderr.decode()
