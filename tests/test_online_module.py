"""The online modes live in the module beside lvctl: the offline modes never load it (nor any
TLS or DNS library), the online ones do, a missing or broken module is one clear failure, and the
module shares the executable's code instead of carrying copies of it."""
import re
import shutil
import subprocess
from pathlib import Path

import pytest

from conftest import LVCTL, log_messages, needs_online_module, run_lvctl
from lvd_sim_support import sim_identity, start_sim  # noqa: F401 (fixtures)
from test_input_limits import sanitized_build

pytestmark = needs_online_module

MODULE = Path(LVCTL).parent / "lvctl-online.so"

OFFLINE = [
    ["-version"],
    ["-h"],
    ["-legal"],
    ["-to-file-configuration", "-", "scheduler.setenabled", "enabled:boolean=true", "build.version"],
    ["-debug", "x"],
    ["-sun-trigger"],
]

# Each with how it reports failures. They run in a private network namespace: the module would
# browse with multicast DNS.
ONLINE = [
    (["-verbose", "-url", "lv://127.0.0.1:1", "build.version"], "log"),
    (["-verbose", "-browse"], "log"),
    (["-cert-create"], "bare"),
]
ONLINE_IDS = ["request run", "browse", "cert-create"]


def traced(tmp_path):
    """The environment of a run whose dynamic loader lists the files it opens."""
    return {"PATH": "/usr/bin:/bin", "LD_DEBUG": "files", "LD_DEBUG_OUTPUT": str(tmp_path / "ld")}


def loader_trace(tmp_path):
    text = "".join(p.read_text(errors="replace") for p in tmp_path.glob("ld.*"))
    assert "file=" in text, "the loader wrote no trace"
    return text


def loaded_libraries(trace):
    """The shared objects the loader mapped, by soname without its version ("libssl"), or by
    file name for what was opened by path (the module): the same whatever folders hold them.
    Sanitizer runtimes are the build's instrumentation, not the program's, and are left out."""
    names = {Path(name).name.split(".so")[0] for name in re.findall(r"file=(\S+) \[\d+\];\s+generating link map", trace)}
    return {name for name in names if not re.fullmatch(r"lib(a|ub|t|l|hwa)san", name)} - SANITIZER_NEEDS


# clang links its sanitizer runtimes into the program together with libresolv, which they use.
SANITIZER_NEEDS = {"libresolv"} if sanitized_build() else set()


def needed(path):
    """What a shared object names as needed, less the dynamic loader (named on some machines, such
    as armhf): the loader is mapped before the program, so the trace never shows it mapped."""
    dynamic = subprocess.run(["readelf", "-d", str(path)], capture_output=True, text=True, check=True).stdout
    names = {name.split(".so")[0] for name in re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", dynamic)}
    return {name for name in names if not re.fullmatch(r"ld(-linux.*|64)?", name)}


# Every run maps the C and C++ runtimes and simdjson, and nothing else: no resolver, no NSS
# module, no DNS library.
PROGRAM_LIBRARIES = {"libc", "libm", "libgcc_s", "libstdc++", "libsimdjson"}


def online_libraries():
    """An online run adds the module and OpenSSL, unless OpenSSL is linked into the module from
    its archives (LV_STATIC_DEPS)."""
    openssl = {"libssl", "libcrypto"} & needed(MODULE)
    return PROGRAM_LIBRARIES | {MODULE.name.split(".so")[0]} | openssl


@pytest.mark.parametrize("arguments", OFFLINE, ids=lambda a: a[0])
def test_offline_modes_load_no_module(arguments, tmp_path):
    run_lvctl(*arguments, input=b"", env=traced(tmp_path), timeout=120)
    files = loader_trace(tmp_path)
    for name in (MODULE.name, "libcrypto", "libssl", "libldns"):
        assert name not in files


def run_isolated(binary, arguments, env=None):
    """Runs lvctl in a private network namespace, where no interface is up."""
    result = subprocess.run(["unshare", "-n", str(binary), *arguments], capture_output=True,
                            timeout=120, env=env)
    if result.stderr.startswith(b"unshare:"):
        pytest.skip("no private network namespace here")
    return result


@pytest.mark.parametrize("arguments,style", ONLINE, ids=ONLINE_IDS)
def test_online_modes_load_the_module(arguments, style, tmp_path):
    run_isolated(LVCTL, arguments, env=traced(tmp_path))
    assert str(MODULE.resolve()) in loader_trace(tmp_path)


@pytest.mark.parametrize("arguments", OFFLINE, ids=lambda a: a[0])
def test_offline_modes_load_only_the_runtimes(arguments, tmp_path):
    run_lvctl(*arguments, input=b"", env=traced(tmp_path), timeout=120)
    assert loaded_libraries(loader_trace(tmp_path)) == PROGRAM_LIBRARIES


@pytest.mark.parametrize("arguments,style", ONLINE, ids=ONLINE_IDS)
def test_online_modes_load_no_dns_library(arguments, style, tmp_path):
    """The module reads DNS messages itself: a request run, and even a browse, loads the module
    and OpenSSL and nothing more. The identity mode adds OpenSSL's legacy provider (its module
    "legacy"), which the bundle's RC2-40 needs."""
    run_isolated(LVCTL, arguments, env=traced(tmp_path))
    trace = loader_trace(tmp_path)
    provider = set()
    if arguments == ["-cert-create"]:
        # The provider is the system's and links the system's libcrypto, even where the module
        # carries its own copy of OpenSSL (LV_STATIC_DEPS).
        provider = {"legacy"} | needed(re.search(r"file=(\S+/legacy\.so)", trace).group(1))
    assert loaded_libraries(trace) == online_libraries() | provider


def test_unix_socket_run_loads_only_the_module_and_openssl(start_sim, tmp_path):
    sim = start_sim("unix")
    result = run_lvctl("-url", sim.url, "build.version", env=traced(tmp_path))
    assert result.returncode == 0, result.stderr
    assert loaded_libraries(loader_trace(tmp_path)) == online_libraries()


def test_module_is_found_beside_the_file_a_link_names(tmp_path):
    link = tmp_path / "lvctl"
    link.symlink_to(Path(LVCTL).resolve())
    run_isolated(link, ONLINE[0][0], env=traced(tmp_path))
    assert str(MODULE.resolve()) in loader_trace(tmp_path)


@pytest.fixture
def lone_lvctl(tmp_path):
    """A copy of lvctl in a folder of its own: no module beside it until a test puts one there."""
    folder = tmp_path / "bin"
    folder.mkdir()
    return Path(shutil.copy2(LVCTL, folder / "lvctl"))


@pytest.mark.parametrize("arguments", OFFLINE, ids=lambda a: a[0])
def test_offline_modes_need_no_module(arguments, lone_lvctl):
    expected = run_lvctl(*arguments, input=b"")
    alone = run_lvctl(*arguments, input=b"", binary=str(lone_lvctl))
    assert (alone.returncode, alone.stdout) == (expected.returncode, expected.stdout)
    assert alone.stderr == expected.stderr.replace(LVCTL.encode(), str(lone_lvctl).encode())


BROKEN = [
    ("absent", None, "cannot open shared object file: No such file or directory"),
    ("empty", b"", "file too short"),
    ("not ELF", b"#!/bin/sh\necho not a module\n" * 100, "invalid ELF header"),
]


@pytest.mark.parametrize("arguments,style", ONLINE, ids=ONLINE_IDS)
@pytest.mark.parametrize("state,content,reason", BROKEN, ids=[b[0] for b in BROKEN])
def test_broken_module_is_one_clear_failure(arguments, style, state, content, reason, lone_lvctl):
    module = lone_lvctl.resolve().parent / MODULE.name
    if content is not None:
        module.write_bytes(content)
    result = run_isolated(lone_lvctl, arguments)
    assert (result.returncode, result.stdout) == (1, b"")
    expected = f"online module unavailable: {module}: {reason}"
    if style == "log":
        assert log_messages(result.stderr) == [expected]
    else:
        assert result.stderr.decode() == expected


def test_broken_module_is_quiet_without_verbose(lone_lvctl):
    result = run_lvctl("-url", "lv://127.0.0.1:1", "build.version", binary=str(lone_lvctl))
    assert (result.returncode, result.stdout, result.stderr) == (1, b"", b"")


def defined_symbols(path):
    listing = subprocess.run(["nm", "-D", "--defined-only", str(path)], capture_output=True,
                             text=True, check=True).stdout
    return {fields[2]: fields[1] for fields in map(str.split, listing.splitlines()) if len(fields) == 3}


def test_module_shares_the_executables_code():
    """No strong definition in both: such a copy would have state of its own (the log switch,
    fixed errors). Vague-linkage copies (weak, unique) are merged by the loader."""
    program, module = defined_symbols(LVCTL), defined_symbols(MODULE)
    strong = set("TDBR")
    # Section bounds that the linker defines in each file it links (some links export them): no
    # code or state of ours.
    linker_defined = {"_edata", "_end", "__bss_start"}
    both = [name for name in program.keys() & module.keys() - linker_defined
            if program[name] in strong or module[name] in strong]
    assert both == []
    assert "lvctl_online_modes" in module
    # The libraries' own names stay inside the module.
    assert not [name for name in module if name.startswith(("SSL_", "EVP_", "ldns_"))]
    assert not [name for name in program if name.startswith(("SSL_", "EVP_", "ldns_"))]


def test_module_exports_only_its_entry_point():
    """Everything else of the module's stays inside it (module.map); the static objects of inline
    functions stay exported, so that they bind to the executable's one copy."""
    exported = defined_symbols(MODULE).keys() - {"_edata", "_end", "__bss_start"}
    assert [name for name in exported if not name.startswith(("_ZZ", "_ZGV"))] == ["lvctl_online_modes"]
