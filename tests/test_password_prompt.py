"""The hidden answer of an interactive sign-in, typed on a real pseudo-terminal: the terminal's
own line editing (Ctrl-U, Ctrl-D), and echo that stays off across Ctrl-Z and fg under a shell
with job control."""
import os
import pty
import select
import signal
import termios
import time

from conftest import LVCTL
from lvd_sim_support import sim_identity, start_sim  # noqa: F401 (fixtures)
from test_sign_in import PROTECTED, converse_answers, run_on_terminal


def test_ctrl_u_erases_what_was_typed(start_sim):
    sim = start_sim(auth=PROTECTED)
    status, screen = run_on_terminal(sim.url, [(b"Login: ", b"ann\n"), (b"Password: ", b"wrong\x15s3cret\n")])
    assert status == 0, screen
    assert converse_answers(sim) == [["ann", "s3cret"]]
    assert b"wrong" not in screen and b"s3cret" not in screen


def test_ctrl_d_on_an_empty_password_ends_the_sign_in(start_sim):
    sim = start_sim(auth=PROTECTED)
    status, screen = run_on_terminal(sim.url, [(b"Login: ", b"ann\n"), (b"Password: ", b"\x04")])
    assert status == 1, screen
    assert b"[killed at the deadline]" not in screen
    assert converse_answers(sim) == []


class Shell:
    """An interactive bash with job control on a pseudo-terminal, without line editing."""

    def __init__(self):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve("/bin/bash", ["bash", "--norc", "--noprofile", "--noediting", "-i"],
                      {"PS1": "$ ", "PATH": "/usr/bin:/bin", "TERM": "dumb"})
        self.screen = b""

    def read_until(self, text, seconds=20):
        end = time.monotonic() + seconds
        while text not in self.screen and time.monotonic() < end:
            ready, _, _ = select.select([self.fd], [], [], 0.2)
            if ready:
                try:
                    chunk = os.read(self.fd, 4096)
                except OSError:
                    chunk = b""
                if not chunk:
                    break
                self.screen += chunk
        assert text in self.screen, self.screen
        return len(self.screen)

    def type(self, keys):
        os.write(self.fd, keys)

    def terminal_flags(self):
        # A pseudo-terminal's master reports the state of its terminal.
        return termios.tcgetattr(self.fd)[3]

    def wait_for_flags(self, on, off, polls=400):
        """Bounded in count: the flags as they were at the last poll."""
        flags = self.terminal_flags()
        for _ in range(polls):
            if flags & on == on and flags & off == 0:
                break
            time.sleep(0.05)
            flags = self.terminal_flags()
        return flags

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)


def test_echo_stays_off_across_ctrl_z_and_fg(start_sim):
    sim = start_sim(auth=PROTECTED)
    shell = Shell()
    try:
        shell.read_until(b"$ ")
        shell.type(f"{LVCTL} -url {sim.url} -format json build.version\n".encode())
        shell.read_until(b"Login: ")
        shell.type(b"ann\n")
        shell.read_until(b"Password: ")
        shell.type(b"\x1a")  # Ctrl-Z
        shell.read_until(b"Stopped")
        # The shell has its terminal back as it was: echo on.
        assert shell.wait_for_flags(termios.ECHO | termios.ICANON, 0) & termios.ECHO
        shell.type(b"fg\n")
        after_fg = shell.read_until(b"build.version", seconds=20)
        # The continued sign-in switches echo off again (line editing stays on) before typing.
        flags = shell.wait_for_flags(termios.ICANON, termios.ECHO)
        assert flags & termios.ECHO == 0, "echo is on after fg"
        shell.type(b"s3cret\n")
        shell.read_until(b'"5.10.0"')
        assert b"s3cret" not in shell.screen[after_fg:]
    finally:
        shell.close()
    assert converse_answers(sim) == [["ann", "s3cret"]]
