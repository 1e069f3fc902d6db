"""Shared fixtures: the built binary and a runner for it."""
import os
import subprocess
from pathlib import Path

import pytest

SOURCE_DIR = Path(os.environ.get("LV_SOURCE_DIR", Path(__file__).resolve().parent.parent))
LVCTL = os.environ.get("LVCTL", str(SOURCE_DIR / "build" / "lvctl"))


def run_lvctl(*args, input=None, timeout=60, env=None, binary=LVCTL):
    """Runs lvctl with the given arguments; returns the CompletedProcess (bytes)."""
    return subprocess.run([binary, *args], input=input, capture_output=True,
                          timeout=timeout, env=env)


@pytest.fixture
def lvctl():
    return run_lvctl
