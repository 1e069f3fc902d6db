"""Shared fixtures: the built binary and a runner for it."""
import os
import re
import subprocess
import sys
import threading
from pathlib import Path

import pytest

SOURCE_DIR = Path(os.environ.get("LV_SOURCE_DIR", Path(__file__).resolve().parent.parent))
LVCTL = os.environ.get("LVCTL", str(SOURCE_DIR / "build" / "lvctl"))
# OFF: the single-executable build (-DLV_ONLINE_MODULE=OFF), which has no online module.
ONLINE_MODULE = os.environ.get("LV_ONLINE_MODULE", "ON") != "OFF"
needs_online_module = pytest.mark.skipif(not ONLINE_MODULE, reason="single-executable build: no online module")
# Network namespaces (unshare) and /proc exist only there.
needs_linux = pytest.mark.skipif(not sys.platform.startswith("linux"), reason="needs Linux: unshare and /proc")
# Set by the foreign stage of scripts/test, whose binaries run under qemu user-mode emulation.
EMULATED = os.environ.get("LV_EMULATED", "") not in ("", "0")
LOG_LINE = re.compile(r"^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (.*)$")


def run_lvctl(*args, input=None, timeout=60, env=None, binary=LVCTL):
    """Runs lvctl with the given arguments; returns the CompletedProcess (bytes)."""
    return subprocess.run([binary, *args], input=input, capture_output=True,
                          timeout=timeout, env=env)


@pytest.fixture
def lvctl():
    return run_lvctl


def log_messages(stderr):
    """The messages of the log lines; every line must carry the date-time prefix."""
    lines = stderr.decode().split("\n")
    assert lines[-1] == "", "the log ends with a line feed"
    messages = []
    for line in lines[:-1]:
        match = LOG_LINE.match(line)
        assert match, f"not a log line: {line!r}"
        messages.append(match.group(1))
    return messages


class OneConnectionServer:
    """A listening socket served on a thread of its own: `serve(conn)` gets the first connection
    it accepts. A subclass sets what `serve` needs before calling this constructor, which starts
    the thread. Stops when closed, or when no client came within `patience` seconds."""

    def __init__(self, listener, patience):
        self.listener = listener
        self.listener.settimeout(patience)
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        try:
            conn, _ = self.listener.accept()
        except OSError:
            return
        self.serve(conn)

    def serve(self, conn):
        raise NotImplementedError

    def close(self, patience=60):
        self.listener.close()
        self.thread.join(timeout=patience)


def emulator_limits():
    """{test name: reason} of tests/emulator_limits.txt: what qemu user-mode cannot do."""
    limits = {}
    for line in (Path(__file__).parent / "emulator_limits.txt").read_text().splitlines():
        if line.strip() and not line.startswith("#"):
            name, reason = (part.strip() for part in line.split(" | ", 1))
            limits[name] = reason
    return limits


def pytest_collection_modifyitems(config, items):
    if not EMULATED:
        return
    limits = emulator_limits()
    for item in items:
        name = f"{Path(item.fspath).name}::{item.originalname}"
        if name in limits:
            item.add_marker(pytest.mark.skip(reason=f"under qemu user-mode: {limits[name]}"))
