"""Shell completions written from the option table: the real bash (with bash-completion), zsh and
fish run the generated scripts and the candidates they offer for a few command lines are read
back as the whole words they would make."""
import fcntl
import os
import pty
import re
import select
import shutil
import struct
import subprocess
import termios
import time
from pathlib import Path

import pytest

from conftest import SOURCE_DIR

GENERATED = Path(os.environ.get("LV_BUILD_DIR", SOURCE_DIR / "build")) / "generated-docs"

# Command line (the cursor at its end) and the words the candidates would complete it to.
CASES = [
    ("lvctl -ne", {"-netrc"}),
    ("lvctl --for", {"--format"}),
    ("lvctl -format ", {"plist", "json"}),
    ("lvctl -format=j", {"-format=json"}),
    ("lvctl -netrc al", {"alpha.pem"}),
    ("lvctl --client-key=al", {"--client-key=alpha.pem"}),
    ("lvctl -url ", {"lv://", "dnssd://"}),
    ("lvctl -u=d", {"-u=dnssd://"}),
    ("lvctl -url lv:// -verb", {"-verbose"}),
    ("lvctl build.version -verb", set()),
    ("lvctl scheduler.setenabled enabled:b", {"enabled:boolean="}),
    ("lvctl x n:", {"n:string=", "n:boolean=", "n:integer=", "n:date=", "n:real="}),
    ("lvctl eventstore.store 'events=(", {"events=(raw:", "events=(text:", "events=(json:",
                                          "events=(plist:"}),
    ("lvctl x 'e=(json:", {"e=(json:file://"}),
    ("lvctl x 'e=(plist:file://al", {"e=(plist:file://alpha.pem"}),
]


@pytest.fixture
def workdir(tmp_path):
    (tmp_path / "alpha.pem").write_text("")
    (tmp_path / "beta.txt").write_text("")
    return tmp_path


def need(program):
    if shutil.which(program) is None:
        pytest.fail(f"{program} is not installed: scripts/bootstrap installs it")


BASH_HARNESS = r"""
source /usr/share/bash-completion/bash_completion
source "$1"
line=$2
# Words split at blanks only: _init_completion -n '=:(' joins bash's finer split back to this.
read -ra COMP_WORDS <<< "$line"
[[ $line == *" " ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE=$line
COMP_POINT=${#line}
_lvctl lvctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}" 2>/dev/null
printf '%s\n' "${COMP_WORDBREAKS//[$' \t\n']/}" "${COMPREPLY[@]}"
"""


def bash_candidates(line, cwd):
    need("bash")
    assert Path("/usr/share/bash-completion/bash_completion").exists(), "bash-completion missing"
    result = subprocess.run(["bash", "-c", BASH_HARNESS, "harness", str(GENERATED / "lvctl.bash"), line],
                            capture_output=True, text=True, cwd=cwd, timeout=60, check=True)
    breaks, *replies = result.stdout.split("\n")[:-1]
    word = line.split(" ")[-1]
    if word[:1] in "'\"":
        return set(replies)
    # Readline puts a candidate in place of what follows the word's last break character.
    cut = max((word.rfind(c) for c in breaks), default=-1)
    return {word[:cut + 1] + reply for reply in replies}


def fish_candidates(line, cwd):
    need("fish")
    result = subprocess.run(["fish", "--no-config", "-c", "source $argv[1]; complete -C$argv[2]",
                             str(GENERATED / "lvctl.fish"), line],
                            capture_output=True, text=True, cwd=cwd, timeout=60, check=True)
    return {entry.split("\t")[0] for entry in result.stdout.split("\n") if entry}


# Inside zsh's completion widget every candidate passes compadd: this one prints what the word
# would become (the part moved to IPREFIX, the match, its suffix) instead of adding it.
ZSH_SETUP = r"""
fpath=(%s $fpath); autoload -U compinit; compinit -u -D
compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return $?; fi
  local -a hits; builtin compadd -A hits "$@"; local ret=$?
  local suffix= i
  for ((i = 1; i <= $#; i++)); do
    case ${@[i]} in (--) break ;; (-S) suffix=${@[i+1]} ;; esac
  done
  local h; for h in $hits; do print -r -- "<C>$IPREFIX$h$suffix</C>"; done
  return $ret
}
# Tab completes, then prints a mark computed so that the echo of this set-up does not hold it.
capture() { zle complete-word; print -r -- "DONE$((6*7))" }
zle -N capture
bindkey '^I' capture
print READY$((1+1))
"""


def zsh_candidates(lines, cwd):
    """Types each line and a tab into one interactive zsh on a terminal of its own."""
    need("zsh")
    controller, terminal = pty.openpty()
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 200, 0, 0))
    shell = subprocess.Popen(["zsh", "-f", "-i"], stdin=terminal, stdout=terminal, stderr=terminal,
                             env={"TERM": "xterm", "PATH": os.environ["PATH"], "HOME": str(cwd)},
                             cwd=cwd, start_new_session=True)
    os.close(terminal)
    received = b""

    def read_until(marker):
        nonlocal received
        deadline = time.monotonic() + 30
        while marker not in received:
            ready, _, _ = select.select([controller], [], [], max(0, deadline - time.monotonic()))
            assert ready, f"zsh did not print {marker!r}: {received[-500:]!r}"
            received += os.read(controller, 65536)
        before, _, received = received.partition(marker)
        return before.decode(errors="replace")

    try:
        os.write(controller, (ZSH_SETUP % GENERATED).encode())
        read_until(b"READY2")
        found = {}
        for line in lines:
            # The next line is typed only once this one's completion has ended.
            os.write(controller, line.encode() + b"\t")
            found[line] = set(re.findall(r"<C>(.*?)</C>", read_until(b"DONE42")))
            os.write(controller, b"\x15")
        return found
    finally:
        shell.kill()
        shell.wait()
        os.close(controller)


@pytest.mark.parametrize("line,expected", CASES)
def test_bash(line, expected, workdir):
    assert bash_candidates(line, workdir) == expected


@pytest.mark.parametrize("line,expected", CASES)
def test_fish(line, expected, workdir):
    assert fish_candidates(line, workdir) == expected


def test_zsh(workdir):
    found = zsh_candidates([line for line, _ in CASES], workdir)
    assert found == dict(CASES)


def test_every_option_is_offered(workdir):
    usage = subprocess.run([os.environ.get("LVCTL", str(SOURCE_DIR / "build" / "lvctl")), "-h"],
                           capture_output=True, text=True, timeout=60).stderr
    options = set(re.findall(r"^  (-[a-z-]+)", usage, re.M))
    assert len(options) > 10
    assert bash_candidates("lvctl -", workdir) == options
    assert fish_candidates("lvctl -", workdir) >= options
    assert zsh_candidates(["lvctl -"], workdir)["lvctl -"] >= options
