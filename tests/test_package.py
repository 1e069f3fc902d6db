"""scripts/package builds the Debian packages lvctl and lvd-sim: their file lists, their control
data (the shared OpenSSL library among lvctl's computed dependencies), the extracted tree run on
its own, and lintian without errors. The package build has its own build folder, kept between
runs ($LV_PACKAGE_BUILD_DIR, default build-package beside the sources), so only its first run
compiles everything.
With $LV_PACKAGE_ARCH (armhf, arm64, s390x) the same tests check a cross-built package of that
architecture (scripts/package --arch), whose programs run under qemu user-mode emulation."""
import io
import os
import re
import subprocess
import tarfile
from pathlib import Path

import pytest

from conftest import SOURCE_DIR, needs_online_module
from installed_tree import PROJECT_VERSION, SIM_FILES, check_runs_alone, lvctl_files

PACKAGE_BUILD_DIR = Path(os.environ.get("LV_PACKAGE_BUILD_DIR", SOURCE_DIR / "build-package"))
NATIVE_ARCH = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                             check=True).stdout.strip()
ARCH = os.environ.get("LV_PACKAGE_ARCH") or NATIVE_ARCH
MULTIARCH = subprocess.run(["dpkg-architecture", "-a", ARCH, "-qDEB_HOST_MULTIARCH"], capture_output=True, text=True,
                           check=True).stdout.strip()
LIBDIR = f"lib/{MULTIARCH}"
# The packages are built in their own folder, in the default form: the plain stage tests them.
pytestmark = needs_online_module


@pytest.fixture(scope="module")
def packages():
    """{package name: .deb path} from one run of scripts/package."""
    env = dict(os.environ, BUILD_DIR=str(PACKAGE_BUILD_DIR))
    cross = ["--arch", ARCH] if ARCH != NATIVE_ARCH else []
    # Under a strict umask, as some users have: the packages must still carry the standard modes.
    done = subprocess.run([str(SOURCE_DIR / "scripts" / "package"), *cross], capture_output=True, text=True,
                          timeout=3000, env=env, preexec_fn=lambda: os.umask(0o077))
    assert done.returncode == 0, done.stdout + done.stderr
    paths = [Path(line) for line in done.stdout.splitlines() if line.endswith(".deb")]
    return {path.name.split("_")[0]: path for path in paths}


def field(deb, name):
    return subprocess.run(["dpkg-deb", "-f", str(deb), name], capture_output=True, text=True,
                          check=True).stdout.strip()


def test_package_names_carry_version_and_architecture(packages):
    assert {name: path.name for name, path in packages.items()} == {
        "lvctl": f"lvctl_{PROJECT_VERSION}_{ARCH}.deb",
        "lvd-sim": f"lvd-sim_{PROJECT_VERSION}_all.deb",
    }


@pytest.mark.parametrize("name,files", [("lvctl", lvctl_files(LIBDIR)), ("lvd-sim", SIM_FILES)])
def test_file_list(packages, name, files):
    listing = subprocess.run(["dpkg-deb", "-c", str(packages[name])], capture_output=True, text=True,
                             check=True).stdout.splitlines()
    entries = {}
    for line in listing:
        mode, owner, _size, _date, _time, path, *_ = line.split()
        entries[path.removeprefix("./").rstrip("/")] = (mode, owner)
    assert all(owner == "root/root" for _, owner in entries.values())
    listed = {path.removeprefix("usr/") for path, (mode, _) in entries.items() if mode[0] in "-l"}
    assert listed == files
    modes = {path.removeprefix("usr/"): mode for path, (mode, _) in entries.items()}
    programs = {"bin/lvctl", "share/lvd-sim/lvd-sim"}
    expected = {path: "drwxr-xr-x" if mode[0] == "d" else "lrwxrwxrwx" if mode[0] == "l"
                else "-rwxr-xr-x" if path in programs else "-rw-r--r--" for path, mode in modes.items()}
    assert modes == expected
    if name == "lvctl":
        assert modes["bin/lvctl"] == "-rwxr-xr-x"
        assert modes[f"{LIBDIR}/lvctl/lvctl-online.so"] == "-rw-r--r--"


def test_control_data(packages):
    lvctl, sim = packages["lvctl"], packages["lvd-sim"]
    assert field(lvctl, "Version") == field(sim, "Version") == PROJECT_VERSION
    assert field(lvctl, "Architecture") == ARCH and field(sim, "Architecture") == "all"
    depends = [d.strip() for d in field(lvctl, "Depends").split(",")]
    names = {re.split(r"[ (]", d)[0] for d in depends}
    # Computed from the programs' libraries (libc6 among them), plus libcurl, which is opened at run time.
    assert {"libssl3", "libc6", "libcurl4"} <= names
    assert "libldns3" not in names  # DNS messages are read by lvctl's own code
    assert "libcurl4 (>= 7.85.0)" in depends
    assert field(sim, "Depends") == "python3, openssl"
    for deb in (lvctl, sim):
        description = field(deb, "Description").split("\n")
        assert len(description) > 2 and all(line.startswith(" ") for line in description[1:])
        assert field(deb, "Maintainer").endswith(">")


def test_extracted_packages_run_alone(packages, tmp_path):
    root = tmp_path / "root"
    for deb in packages.values():
        subprocess.run(["dpkg-deb", "-x", str(deb), str(root)], check=True)
    loaded = check_runs_alone(root / "usr", LIBDIR, tmp_path)
    # The system's shared OpenSSL, so that its security updates reach lvctl.
    assert "libssl.so.3" in {Path(f).name for f in loaded}
    # An offline conversion: a request list written and read back by the extracted lvctl.
    lvctl = root / "usr" / "bin" / "lvctl"
    written = subprocess.run([lvctl, "-to-file-configuration", "-", "a.b", "n:integer=1", "t=x"], capture_output=True,
                             timeout=60)
    assert written.returncode == 0, written.stderr
    again = subprocess.run([lvctl, "-from-file-configuration", "-", "-to-file-configuration", "-"],
                           input=written.stdout, capture_output=True, timeout=60)
    assert (again.returncode, again.stdout) == (0, written.stdout), again.stderr


def test_lintian_reports_no_error_or_warning(packages):
    done = subprocess.run(["lintian", "--no-cfg", *map(str, packages.values())], capture_output=True,
                          text=True, timeout=1200)
    complaints = [line for line in done.stdout.splitlines() if line.startswith(("E:", "W:"))]
    assert complaints == [], done.stdout


def ar_members(deb):
    """{member name: (mtime, data)} from the .deb's ar archive, read by its fixed-width headers."""
    data = Path(deb).read_bytes()
    assert data.startswith(b"!<arch>\n")
    members, at = {}, 8
    while at < len(data):
        header = data[at:at + 60]
        name, mtime, size = header[:16].decode().strip().rstrip("/"), int(header[16:28]), int(header[48:58])
        members[name] = (mtime, data[at + 60:at + 60 + size])
        at += 60 + size + size % 2
    return members


def source_date_epoch():
    """What scripts/package puts in the packages: the caller's SOURCE_DATE_EPOCH, else the commit's time."""
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    done = subprocess.run(["git", "-C", str(SOURCE_DIR), "log", "-1", "--format=%ct"], capture_output=True, text=True)
    if done.returncode != 0:
        pytest.skip("not a git checkout: the packages carry the build's time")
    return int(done.stdout)


@pytest.mark.parametrize("name", ["lvctl", "lvd-sim"])
def test_every_time_in_the_package_is_the_source_date(packages, name):
    # Two builds of one commit then give the same bytes.
    epoch = source_date_epoch()
    members = ar_members(packages[name])
    assert list(members) == ["debian-binary", *[m for m in members if m.startswith("control.tar")],
                             *[m for m in members if m.startswith("data.tar")]]
    assert {m: t for m, (t, _) in members.items()} == {m: epoch for m in members}
    for member, (_, content) in members.items():
        if not member.startswith(("control.tar", "data.tar")):
            continue
        with tarfile.open(fileobj=io.BytesIO(content)) as tar:
            entries = tar.getmembers()
        assert entries, member
        assert {e.name: e.mtime for e in entries} == {e.name: epoch for e in entries}, member
