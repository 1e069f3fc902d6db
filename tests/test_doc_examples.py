"""Every example command line of the manual page and the README is read alike by bash, zsh and
fish, and each one that runs lvctl succeeds against the stand-in daemon.

Examples are the manual page's .nf blocks (except those marked by the comment line
'.\\" Not commands: ...' just before them) and the README's code blocks. A line that ends with
"|" or "\\" goes on on the next one."""
import json
import os
import plistlib
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import LVCTL, ONLINE_MODULE, SOURCE_DIR
from lvd_sim_support import PYTHON, SIM, sim_identity, start_sim  # noqa: F401 (fixtures)

MANUAL = SOURCE_DIR / "docs" / "lvctl.1"
README = SOURCE_DIR / "README.md"
SHELLS = {"bash": ["bash", "-n"], "zsh": ["zsh", "-n"], "fish": ["fish", "--no-execute"]}
# lvctl where a shell reads a command: at the start, or after a pipe or a list operator.
RUNS_LVCTL = re.compile(r"(?:^|[|;&]\s*)lvctl(?:\s|$)")
# Modes that reach no daemon: they run as they are written.
OFFLINE = re.compile(r"\s-{1,2}(?:to-file-configuration|file-configuration|sun-trigger|cert-create|help|h|version|v|legal)"
                     r"(?:[\s=]|$)")
ROFF_ESCAPES = {"\\-": "-", "\\(aq": "'", "\\(dq": '"', "\\e": "\\", "\\&": "", "\\fB": "", "\\fI": "",
                "\\fR": "", "\\fP": ""}


def unroff(line):
    return re.sub(r"\\(?:\(..|f.|.)", lambda m: ROFF_ESCAPES.get(m.group(0), m.group(0)), line)


def joined(lines):
    """(line number, command) pairs, continuation lines joined."""
    commands, pending, start = [], "", 0
    for number, line in lines:
        if not pending:
            start = number
        pending += line + "\n" if line.rstrip().endswith(("|", "\\")) else line
        if not pending.endswith("\n"):
            commands.append((start, pending))
            pending = ""
    assert not pending, f"line {start}: a continued line ends the block"
    return commands


def manual_examples():
    """(place, command, documented output or None) for every command of the manual page."""
    lines = MANUAL.read_text().splitlines()
    examples, block, exempt = [], None, False
    for number, line in enumerate(lines, 1):
        if line == ".nf":
            exempt = lines[number - 2].startswith('.\\" Not commands')
            block = []
        elif line == ".fi":
            if not exempt:
                # 'prints "TEXT"' right after a block is its documented output.
                after = next((unroff(l) for l in lines[number:] if not l.startswith(".")), "")
                output = re.match(r'prints (".*?")', after)
                for start, command in joined(block):
                    examples.append((f"lvctl.1:{start}", command, output and output.group(1)))
            block = None
        elif block is not None and not line.startswith("."):
            block.append((number, unroff(line)))
    return examples


def readme_blocks():
    """The README's indented or fenced code blocks, each a list of (line number, line)."""
    blocks, previous_blank, fenced = [], True, False
    for number, line in enumerate(README.read_text().splitlines(), 1):
        if line.startswith("```"):
            fenced = not fenced
            if fenced:
                blocks.append([])
        elif fenced or (line.startswith("    ") and (previous_blank or blocks and blocks[-1]
                                                      and blocks[-1][-1][0] == number - 1)):
            if not fenced and previous_blank:
                blocks.append([])
            blocks[-1].append((number, line[0 if fenced else 4:]))
        previous_blank = line.strip() == ""
    return blocks


def readme_examples():
    """(place, command, None) for every line of the README's code blocks."""
    examples = []
    for block in readme_blocks():
        for start, command in joined(block):
            if command.strip():
                examples.append((f"README.md:{start}", command, None))
    return examples


def manual_netrc():
    """The manual's example netrc file: {machine or "default": (login, password)}."""
    lines = MANUAL.read_text().splitlines()
    start = next(n for n, line in enumerate(lines) if line.startswith('.\\" Not commands: the lines of a netrc'))
    entries = {}
    for line in lines[start + 1:lines.index(".fi", start)]:
        words = unroff(line).split()
        if words and not line.startswith("."):
            key = words[1] if words[0] == "machine" else words[0]
            entries[key] = (words[words.index("login") + 1], words[words.index("password") + 1])
    return entries


EXAMPLES = manual_examples() + readme_examples()
LVCTL_EXAMPLES = [e for e in EXAMPLES if RUNS_LVCTL.search(e[1])]


def ids(examples):
    return [place for place, _, _ in examples]


def test_both_documents_have_examples_and_each_daemon_example_names_its_url():
    manual = [e for e in LVCTL_EXAMPLES if e[0].startswith("lvctl.1")]
    readme = [e for e in LVCTL_EXAMPLES if e[0].startswith("README")]
    assert len(manual) >= 8 and len(readme) >= 4
    for place, command, _ in LVCTL_EXAMPLES:
        if not OFFLINE.search(command) and "-browse" not in command:
            assert re.search(r"\s-{1,2}(?:url|u)[\s=]", command), f"{place}: no -url in {command!r}"


def syntax_errors(shell, examples, folder):
    """The examples that `shell` refuses, with its message."""
    # From a file: fish --no-execute -c reports a syntax error with status 0.
    script = folder / f"examples.{shell}"
    script.write_text("".join(command + "\n" for _, command, _ in examples))
    checked = subprocess.run([*SHELLS[shell], str(script)], capture_output=True, text=True, timeout=60)
    if checked.returncode == 0 and not checked.stderr:
        return []
    if len(examples) == 1:
        return [f"{examples[0][0]}: {examples[0][1]}\n{checked.stderr}"]
    return [error for example in examples for error in syntax_errors(shell, [example], folder)]


@pytest.mark.parametrize("shell", SHELLS)
def test_every_shell_accepts_every_example(shell, tmp_path):
    if shutil.which(shell) is None:
        pytest.skip(f"{shell} is not installed")
    assert syntax_errors(shell, EXAMPLES, tmp_path) == []


def test_every_shell_reads_the_same_words(tmp_path):
    """Syntax is not enough: unquoted, events=(json:...) is a glob qualifier in zsh and a command
    substitution in fish. Each shell runs every example with an lvctl that records its arguments,
    and each example's record ends with a mark of its own."""
    shells = [shell for shell in SHELLS if shutil.which(shell)]
    fake = tmp_path / "bin"
    fake.mkdir()
    (fake / "lvctl").write_text("#!/bin/sh\nprintf '%s\\037' \"$@\" >> \"$WORDS\"\nprintf '\\036' >> \"$WORDS\"\n")
    (fake / "lvctl").chmod(0o755)
    script = "".join(f"{command}\nprintf '\\035' >> \"$WORDS\"\n" for _, command, _ in LVCTL_EXAMPLES)
    words = {}
    for shell in shells:
        record = tmp_path / f"words-{shell}"
        subprocess.run([shell, "-c", script], cwd=tmp_path, capture_output=True, timeout=60,
                       env={**os.environ, "PATH": f"{fake}:{os.environ['PATH']}", "HOME": str(tmp_path),
                            "WORDS": str(record)})
        words[shell] = record.read_text().split("\035")[:-1] if record.exists() else []
    differing = []
    for index, (place, command, _) in enumerate(LVCTL_EXAMPLES):
        read = {shell: (words[shell][index] if index < len(words[shell]) else None) for shell in shells}
        # One run of lvctl, with the same words in every shell.
        if len(set(read.values())) != 1 or not read["bash"] or read["bash"].count("\036") != 1:
            differing.append(f"{place}: {command}\n{read}")
    assert differing == []


def daemon_pin(cert):
    return subprocess.run([PYTHON, str(SIM), "--cert", str(cert), "--print-pin"], capture_output=True,
                          text=True, check=True, timeout=30).stdout.strip()


def for_the_stand_in(command, url, pin, folder):
    """The example with the stand-in daemon's URL and pin, and its /tmp files in `folder`."""
    command = command.replace("/tmp/", f"{folder}/")
    command = re.sub(r"(\s-{1,2}(?:url|u))(=|\s+)('[^']*'|\S+)", lambda m: f"{m[1]}{m[2]}'{url}'", command)
    return re.sub(r"(\s-{1,2}pinned-key)(=|\s+)('[^']*'|\S+)", lambda m: f"{m[1]}{m[2]}'{pin}'", command)


@pytest.mark.skipif(not ONLINE_MODULE, reason="the examples are run with the two-binary build")
def test_examples_run_against_the_stand_in_daemon(tmp_path, start_sim, sim_identity):
    sim = start_sim()
    pin = daemon_pin(sim_identity[0])
    # An example with -netrc runs against a daemon that takes only the manual's named entry, on
    # TCP, with ~/.netrc the manual's netrc file naming that daemon's address instead: an example
    # whose URL does not match the entry signs in with the default entry, and fails.
    netrc = manual_netrc()
    named = [machine for machine in netrc if machine != "default"]
    assert len(named) == 1 and "default" in netrc
    signing_sim = start_sim(where="tcp4", auth={"protect": ["*"], "users": dict([netrc[named[0]]])})
    address = signing_sim.url.removeprefix("lv://")
    work = tmp_path / "work"
    work.mkdir()
    events = [{"at": "sunrise", "name": "lights"}]
    (work / "events.json").write_text(json.dumps(events))
    (work / "events.plist").write_bytes(plistlib.dumps(events))
    (work / ".netrc").write_text(f"machine {address} login {netrc[named[0]][0]} password {netrc[named[0]][1]}\n"
                                 f"default login {netrc['default'][0]} password {netrc['default'][1]}\n")
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    (bin_dir / "lvctl").symlink_to(Path(LVCTL).resolve())
    env = {**os.environ, "PATH": f"{bin_dir}:{os.environ['PATH']}", "HOME": str(work), "TZ": "UTC"}
    ran, failed = 0, []
    for place, command, output in LVCTL_EXAMPLES:
        if "-browse" in command:
            continue  # 30 seconds of multicast DNS on the real network
        # A request run prints its results, also an empty map.
        prints = "-url" in command or output is not None
        if "-netrc" in command:
            host = re.search(r"\s-{1,2}(?:url|u)[\s=]+'?[a-z]+://([^/\s']*)", command)
            if not host or host[1] not in named:
                failed.append(f"{place}: {command}\nits URL's host is no machine of the netrc example {named}")
            command = for_the_stand_in(command, signing_sim.url, pin, work)
        else:
            command = for_the_stand_in(command, sim.url, pin, work)
        done = subprocess.run(["bash", "-o", "pipefail", "-c", command], env=env, cwd=work, capture_output=True,
                              text=True, timeout=60)
        ran += 1
        if done.returncode != 0 or (prints and not done.stdout) or (output and done.stdout.strip() != output):
            failed.append(f"{place}: {command}\nstatus {done.returncode}\n{done.stdout}{done.stderr}")
    assert failed == []
    daemon_examples = [e for e in LVCTL_EXAMPLES if "-url" in e[1]]
    assert ran >= len(daemon_examples)
    assert len(sim.messages()) + len(signing_sim.messages()) >= len(daemon_examples)


def test_the_stand_in_daemon_example_runs_as_written(tmp_path):
    """The README's block that starts lvd-sim in the background runs whole, as a reader pastes it:
    lvctl must not ask before the daemon listens."""
    blocks = [block for block in readme_blocks() if any(line.startswith("lvd-sim ") for _, line in block)]
    assert blocks
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    (bin_dir / "lvctl").symlink_to(Path(LVCTL).resolve())
    (bin_dir / "lvd-sim").write_text(f"#!/bin/sh\nexec '{PYTHON}' '{SIM}' \"$@\"\n")
    (bin_dir / "lvd-sim").chmod(0o755)
    env = {**os.environ, "PATH": f"{bin_dir}:{os.environ['PATH']}", "HOME": str(tmp_path)}
    for block in blocks:
        script = "\n".join(line for _, line in block).replace("/tmp/", f"{tmp_path}/")
        # The daemon stops with the example.
        done = subprocess.run(["bash", "-e", "-c", script + "\nkill $!\n"], env=env, cwd=tmp_path,
                              capture_output=True, text=True, timeout=60)
        assert done.returncode == 0 and done.stdout, f"README.md:{block[0][0]}\n{done.stdout}{done.stderr}"


def test_the_pin_pipeline_gives_the_daemon_pin(tmp_path, sim_identity):
    pipelines = [c for _, c, _ in EXAMPLES if c.startswith("openssl x509 -in daemon.pem")]
    assert pipelines
    shutil.copy(sim_identity[0], tmp_path / "daemon.pem")
    for pipeline in pipelines:
        digest = subprocess.run(["bash", "-o", "pipefail", "-c", pipeline], cwd=tmp_path, capture_output=True,
                                text=True, check=True, timeout=30).stdout
        assert "sha256//" + digest == daemon_pin(sim_identity[0])


def test_the_page_shows_each_example_as_written():
    """What a reader copies from the rendered page: plain hyphens and quotes, nothing wrapped.
    Some formatters turn a bare - into a hyphen and a bare ' into a closing quote: the source
    writes \\- and \\(aq."""
    lines = MANUAL.read_text().splitlines()
    block = False
    for number, line in enumerate(lines, 1):
        block = line == ".nf" or (block and line != ".fi")
        if block and not line.startswith("."):
            assert not re.search(r"(?<!\\)[-']", line), f"lvctl.1:{number}: a bare - or ' in {line!r}"
    if shutil.which("man") is None:
        pytest.skip("man is not installed")
    rendered = subprocess.run(["man", "-l", str(MANUAL)], capture_output=True, text=True, timeout=60,
                              env={**os.environ, "MANWIDTH": "250", "MANPAGER": "cat", "PAGER": "cat",
                                   "LANG": "C.UTF-8"}).stdout
    shown = {line.strip() for line in rendered.splitlines()}
    for place, command, _ in manual_examples():
        for line in command.splitlines():
            assert line.strip() in shown, f"{place}: {line!r} is rendered otherwise"


if __name__ == "__main__":
    for example in EXAMPLES:
        print(*example[:2], sep="\t")
    sys.exit(0)
