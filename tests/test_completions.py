"""Shell completions written from lvctl's tables: the real bash (with bash-completion), zsh and fish
run the generated scripts. The candidates they offer for a few command lines are read back as the
whole words they would make, and each shell is driven on a terminal of its own, as a person would,
to read back the command line a Tab leaves."""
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

LVCTL = os.path.abspath(os.environ.get("LVCTL", SOURCE_DIR / "build" / "lvctl"))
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
    ("lvctl n:", {"n:string=", "n:boolean=", "n:integer=", "n:date=", "n:real="}),
    ("lvctl n:alp", set()),
    ("lvctl eventstore.store 'events=(", {"events=(raw:", "events=(text:", "events=(json:",
                                          "events=(plist:"}),
    ("lvctl x 'e=(", {"e=(raw:", "e=(text:", "e=(json:", "e=(plist:"}),
]


@pytest.fixture
def workdir(tmp_path):
    (tmp_path / "alpha.pem").write_text("")
    (tmp_path / "beta.txt").write_text("")
    (tmp_path / "sub").mkdir()
    (tmp_path / "sub" / "one.json").write_text("{}")
    (tmp_path / "empty").mkdir()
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


class Terminal:
    """One interactive shell on a pseudo-terminal of its own, as its controlling terminal."""

    def __init__(self, argv, env, cwd):
        controller, terminal = pty.openpty()
        fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 200, 0, 0))

        def take_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.controller = controller
        self.received = b""
        self.shell = subprocess.Popen(argv, stdin=terminal, stdout=terminal, stderr=terminal,
                                      env=env, cwd=cwd, preexec_fn=take_terminal)
        os.close(terminal)

    def type(self, text):
        os.write(self.controller, text)

    def read_until(self, marker, seconds=30):
        """What the shell printed before the marker; fails after the time limit."""
        deadline = time.monotonic() + seconds
        while marker not in self.received:
            ready, _, _ = select.select([self.controller], [], [], max(0, deadline - time.monotonic()))
            assert ready, f"the shell did not print {marker!r}: {self.received[-500:]!r}"
            try:
                chunk = os.read(self.controller, 65536)
            except OSError:  # the shell has gone: the terminal reads as closed
                chunk = b""
            assert chunk, f"the shell ended before printing {marker!r}: {self.received[-500:]!r}"
            self.received += chunk
        before, _, self.received = self.received.partition(marker)
        return before.decode(errors="replace")

    def close(self):
        self.shell.kill()
        self.shell.wait(timeout=30)
        os.close(self.controller)


def zsh_candidates(lines, cwd):
    """Types each line and a tab into one interactive zsh on a terminal of its own."""
    need("zsh")
    shell = Terminal(["zsh", "-f", "-i"], {"TERM": "xterm", "PATH": os.environ["PATH"], "HOME": str(cwd)}, cwd)
    try:
        shell.type((ZSH_SETUP % GENERATED).encode())
        shell.read_until(b"READY2")
        found = {}
        for line in lines:
            # The next line is typed only once this one's completion has ended.
            shell.type(line.encode() + b"\t")
            found[line] = set(re.findall(r"<C>(.*?)</C>", shell.read_until(b"DONE42")))
            shell.type(b"\x15")
        return found
    finally:
        shell.close()


# Each shell starts from a set-up of its own (no user or system start-up files), loads the
# completion as its users' shells would, and binds ctrl-x p to print the command line between
# <L> and </L> and empty it. The start-up files print the mark READY once loaded. The lvctl it
# runs prints the words it receives, each between <W> and </W>, and then the mark END.
def stub_path(home):
    (home / "bin").mkdir()
    (home / "bin" / "lvctl").write_text("#!/bin/sh\nprintf '<W>%s</W>' \"$@\"\nprintf 'END%s\\n' 42\n")
    (home / "bin" / "lvctl").chmod(0o755)
    return f"{home / 'bin'}:{os.environ['PATH']}"


def start_bash(home):
    need("bash")
    assert Path("/usr/share/bash-completion/bash_completion").exists(), "bash-completion missing"
    (home / "inputrc").write_text("")
    (home / "bashrc").write_text(f"""PS1='$ '
source /usr/share/bash-completion/bash_completion
source '{GENERATED / "lvctl.bash"}'
bind -x '"\\C-xp": printf "<L>%s</L>\\n" "$READLINE_LINE"; READLINE_LINE='
printf 'READY%s\\n' 1
""")
    return Terminal(["bash", "--noprofile", "--rcfile", str(home / "bashrc"), "-i"],
                    {"TERM": "xterm", "PATH": stub_path(home), "HOME": str(home),
                     "INPUTRC": str(home / "inputrc")}, home)


def start_zsh(home):
    need("zsh")
    (home / ".zshrc").write_text(f"""PS1='$ '
fpath=('{GENERATED}' $fpath); autoload -U compinit; compinit -u -D
print_line() {{ print -r -- "<L>$BUFFER</L>"; BUFFER= }}
zle -N print_line
bindkey '^Xp' print_line
print READY1
""")
    # -d: no start-up files of the system; ZDOTDIR: only this one of the user's.
    return Terminal(["zsh", "-d", "-i"], {"TERM": "xterm", "PATH": stub_path(home), "HOME": str(home),
                                          "ZDOTDIR": str(home)}, home)


def start_fish(home):
    need("fish")
    # Fish loads a command's completion from fish_complete_path only for a command it can find.
    path = stub_path(home)
    setup = (f"set -g fish_complete_path '{GENERATED}'; function fish_prompt; echo '$ '; end; "
             "bind \\cxp 'printf \"<L>%s</L>\\n\" (commandline); commandline -r \"\"'; "
             "printf 'READY%s\\n' 1")
    return Terminal(["fish", "--no-config", "-i", "-C", setup],
                    {"TERM": "xterm", "PATH": path, "HOME": str(home),
                     "XDG_CONFIG_HOME": str(home / "config"), "XDG_DATA_HOME": str(home / "data")},
                    home)


def after_tab(start, typed, entered, home):
    """The command line each typed line becomes after one Tab, and the words lvctl receives when
    each entered line is run with Enter after one Tab."""
    shell = start(home)
    try:
        shell.read_until(b"READY1")
        lines = {}
        for line in typed:
            # Read in order: the shell handles the Tab before the key that prints the line.
            shell.type(line.encode() + b"\t\x18p")
            lines[line] = shell.read_until(b"</L>").rpartition("<L>")[2]
        words = {}
        for line in entered:
            shell.type(line.encode() + b"\t\r")
            words[line] = re.findall(r"<W>(.*?)</W>", shell.read_until(b"END42"))
        return lines, words
    finally:
        shell.close()


# What one Tab makes of a line in every shell: a unique candidate is inserted whole, with a space
# after a finished word; no file names where a request word stands.
AFTER_TAB = [
    ("lvctl -url lv:", "lvctl -url lv://"),
    ("lvctl -u lv:", "lvctl -u lv://"),
    ("lvctl -url dnssd:", "lvctl -url dnssd://"),
    ("lvctl -u d", "lvctl -u dnssd://"),
    ("lvctl -url=lv:", "lvctl -url=lv://"),
    ("lvctl -verb", "lvctl -verbose "),
    ("lvctl -format j", "lvctl -format json "),
    ("lvctl -netrc al", "lvctl -netrc alpha.pem "),
    ("lvctl n:b", "lvctl n:boolean="),
    ("lvctl al", "lvctl al"),
    ("lvctl n:alp", "lvctl n:alp"),
    ("lvctl -url lv:// n:i", "lvctl -url lv:// n:integer="),
    ("lvctl -- n:s", "lvctl -- n:string="),
    ("lvctl x e:r", "lvctl x e:real="),
    ("lvctl x -verb", "lvctl x -verb"),
    # A file:// location is an absolute path (lvctl reads file://NAME as a host): file:/// first,
    # ~ and a name in the current folder made absolute. A folder leaves the quote open; a file
    # ends the word inside the quotes, with its ")", and a space.
    ("lvctl x 'e=(j", "lvctl x 'e=(json:"),
    ("lvctl x 'e=(json:", "lvctl x 'e=(json:file:///"),
    ("lvctl x 'e=(json:file://", "lvctl x 'e=(json:file:///"),
    ("lvctl x 'e=(json:file://{home}/al", "lvctl x 'e=(json:file://{home}/alpha.pem)' "),
    ('lvctl x "e=(json:file://{home}/al', 'lvctl x "e=(json:file://{home}/alpha.pem)" '),
    ("lvctl x 'e=(json:file://{home}/su", "lvctl x 'e=(json:file://{home}/sub/"),
    ("lvctl x 'e=(json:file://{home}/em", "lvctl x 'e=(json:file://{home}/empty/"),
    ("lvctl x 'e=(plist:file://{home}/sub/", "lvctl x 'e=(plist:file://{home}/sub/one.json)' "),
    ("lvctl x 'e=(json:file://~/al", "lvctl x 'e=(json:file://{home}/alpha.pem)' "),
    ("lvctl x 'e=(json:file://al", "lvctl x 'e=(json:file://{home}/alpha.pem)' "),
]
# Fish keeps what was typed as the start of every candidate: it cannot rewrite ~ or a relative
# name, and offers nothing there rather than a host name.
FISH_UNCHANGED = {"lvctl x 'e=(json:file://~/al", "lvctl x 'e=(json:file://al"}

# A line, one Tab, Enter: the words lvctl receives.
AFTER_ENTER = [
    ("lvctl x 'e=(json:file://{home}/al", ["x", "e=(json:file://{home}/alpha.pem)"]),
    ("lvctl -format json x 'e=(plist:file://{home}/sub/", ["-format", "json", "x",
                                                            "e=(plist:file://{home}/sub/one.json)"]),
]


@pytest.mark.parametrize("start", [start_bash, start_zsh, start_fish], ids=["bash", "zsh", "fish"])
def test_line_after_tab(start, workdir):
    def filled(text):
        return text.replace("{home}", str(workdir))

    expected = {filled(typed): filled(typed if start is start_fish and typed in FISH_UNCHANGED else line)
                for typed, line in AFTER_TAB}
    entered = {filled(typed): [filled(word) for word in words] for typed, words in AFTER_ENTER}
    assert after_tab(start, expected, entered, workdir) == (expected, entered)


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
    usage = subprocess.run([LVCTL, "-h"],
                           capture_output=True, text=True, timeout=60).stderr
    options = set(re.findall(r"^  (-[a-z-]+)", usage, re.M))
    assert len(options) > 10
    assert bash_candidates("lvctl -", workdir) == options
    assert fish_candidates("lvctl -", workdir) >= options
    assert zsh_candidates(["lvctl -"], workdir)["lvctl -"] >= options
