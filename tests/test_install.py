"""cmake --install gives a tree that works on its own wherever it is moved: installed into a
temporary prefix, then the whole prefix moved elsewhere, its lvctl finds its module in the private
library folder, and its lvd-sim, manual pages and licence texts are in place."""
import gzip
import os
import shutil
import subprocess
from pathlib import Path

import pytest

from conftest import SOURCE_DIR, needs_online_module
from installed_tree import (PROJECT_VERSION, SIM_FILES, check_runs_alone, lvctl_files, manual_warnings,
                            run_traced, tree_files)

# The single executable installs no module: the default build's tree is what is tested here.
pytestmark = needs_online_module
BUILD_DIR = Path(os.environ.get("LV_BUILD_DIR", Path(__file__).resolve().parent.parent / "build"))


def cache_value(name):
    for line in (BUILD_DIR / "CMakeCache.txt").read_text().splitlines():
        if line.startswith(name + ":"):
            return line.split("=", 1)[1]
    raise KeyError(name)


@pytest.fixture(scope="module")
def moved(tmp_path_factory):
    """(prefix, libdir): installed into one folder, then moved as a whole to another."""
    first = tmp_path_factory.mktemp("install") / "prefix"
    done = subprocess.run(["cmake", "--install", str(BUILD_DIR), "--prefix", str(first)],
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    prefix = tmp_path_factory.mktemp("moved") / "elsewhere"
    first.rename(prefix)
    return prefix, cache_value("CMAKE_INSTALL_LIBDIR")


def test_installs_every_file_where_it_belongs(moved):
    prefix, libdir = moved
    assert tree_files(prefix) == lvctl_files(libdir) | SIM_FILES
    # The launcher of lvd-sim is relative, so it survives the move.
    assert os.readlink(prefix / "bin" / "lvd-sim") == "../share/lvd-sim/lvd-sim"


def test_moved_tree_runs_alone(moved, tmp_path):
    check_runs_alone(*moved, tmp_path)


def test_installed_programs_name_no_build_folder(moved):
    prefix, libdir = moved
    for program in (prefix / "bin" / "lvctl", prefix / libdir / "lvctl" / "lvctl-online.so"):
        dynamic = subprocess.run(["readelf", "-d", str(program)], capture_output=True, text=True, check=True)
        assert "RPATH" not in dynamic.stdout and "RUNPATH" not in dynamic.stdout


def test_missing_module_of_an_installed_tree_names_its_private_folder(moved, tmp_path):
    prefix, libdir = moved
    copy = tmp_path / "copy"
    shutil.copytree(prefix, copy, symlinks=True)
    module = copy / libdir / "lvctl" / "lvctl-online.so"
    module.unlink()
    result, _ = run_traced(copy / "bin" / "lvctl", ["-cert-create"], tmp_path)
    assert (result.returncode, result.stdout) == (1, b"")
    assert result.stderr.decode() == (f"online module unavailable: {module.resolve()}: "
                                      "cannot open shared object file: No such file or directory")


@pytest.mark.parametrize("page", ["lvctl.1.gz", "lvd-sim.1.gz"])
def test_manual_pages_render_cleanly_and_name_the_version(moved, page):
    path = moved[0] / "share" / "man" / "man1" / page
    assert manual_warnings(path) == ""
    title = gzip.decompress(path.read_bytes()).decode().split("\n", 1)[0]
    assert title.startswith(".TH ") and f" {PROJECT_VERSION}\"" in title


def test_installed_lvd_sim_explains_its_options(moved):
    done = subprocess.run([str(moved[0] / "bin" / "lvd-sim"), "--help"], capture_output=True, text=True,
                          timeout=60)
    assert done.returncode == 0
    for option in ("--unix PATH", "--tcp HOST:PORT", "--cert FILE", "--script JSON", "--auth [JSON]",
                   "--lifetime SECONDS", "--announce INTERFACE"):
        assert option in done.stdout
    assert "protect" in done.stdout  # the sign-in keys, from its module beside its real file


def test_licence_texts_are_the_programs_legal_notices(moved):
    prefix, _ = moved
    notices = subprocess.run([str(prefix / "bin" / "lvctl"), "-legal"], capture_output=True, check=True).stdout
    copyright_text = (prefix / "share" / "doc" / "lvctl" / "copyright").read_bytes()
    if cache_value("LV_COMMON_LICENSES") == "ON":
        # A package's build names each licence by its system copy instead of copying its text:
        # the same notices, section by section.
        def sections(text):
            return [line for line in text.splitlines() if line.startswith(b"## ")]
        assert sections(copyright_text) == sections(notices)
        assert b"/usr/share/common-licenses/" in copyright_text
    else:
        assert copyright_text.endswith(notices)
    for library in (b"## OpenSSL", b"## libcurl", b"## Asio"):
        assert library in copyright_text


def readme_lines(*marks):
    """The README's code lines that hold every one of the marks."""
    lines = (SOURCE_DIR / "README.md").read_text().splitlines()
    return [line.strip() for line in lines if line.startswith("    ") and all(m in line for m in marks)]


def test_readme_lines_find_lvctl_in_zsh_and_fish_and_uninstall(tmp_path):
    """An install into ~/.local, then the README's lines for zsh and fish: each shell, started
    afresh, finds lvctl and its manual page; then the README's uninstall lines leave no file."""
    home = tmp_path / "home"
    home.mkdir()
    prefix = home / ".local"
    done = subprocess.run(["cmake", "--install", str(BUILD_DIR), "--prefix", str(prefix)],
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    system_path = "/usr/local/bin:/usr/bin:/bin"
    env = {"HOME": str(home), "PATH": system_path, "TERM": "dumb", "LANG": "C.UTF-8"}
    for shell, start in (("zsh", ["zsh", "-i", "-c"]), ("fish", ["fish", "-c"])):
        if shutil.which(shell) is None:
            pytest.fail(f"{shell} is not installed: scripts/bootstrap installs it")
        [line] = readme_lines("~/.local/bin", f"# {shell}")
        subprocess.run(["bash", "-c", line], env=env, check=True, timeout=60)
        found = subprocess.run([*start, "command -v lvctl; man -w lvctl"], env=env, capture_output=True,
                               text=True, timeout=60)
        assert found.stdout.split() == [str(prefix / "bin" / "lvctl"),
                                        str(prefix / "share" / "man" / "man1" / "lvctl.1.gz")], shell
    # The README's build keeps the module in lib/; a package's build (the foreign stage's) in
    # lib/<multiarch>/, which the lines then name instead.
    libdir = cache_value("CMAKE_INSTALL_LIBDIR")
    for line in readme_lines("build-release/install_manifest.txt") + readme_lines("rmdir ~/.local"):
        line = line.replace("build-release/", f"{BUILD_DIR}/").replace("~/.local/lib/", f"~/.local/{libdir}/")
        subprocess.run(["bash", "-c", line], env=env, check=True, timeout=60)
    assert tree_files(prefix) == set()
    assert not any((prefix / folder).exists()
                   for folder in (f"{libdir}/lvctl", "share/lvd-sim", "share/doc/lvctl"))
