"""Our property lists checked by an independent implementation: Python's plistlib."""
import datetime
import plistlib

import pytest

from conftest import run_lvctl
from lvd_sim_support import start_sim, sim_identity  # noqa: F401 (fixtures)

EVERY_KIND = {
    "ascii": "plain text",
    "unicode": "caf\u00e9 \u20ac \U0001F600",
    "escapes": "a&b<c>\"d'e\tf\ng\rh",
    "empty": "",
    "small": 7,
    "byte": 255,
    "short": 65535,
    "word": 4294967295,
    "long": 4294967296,
    "max": 2 ** 63 - 1,
    "umax": 2 ** 64 - 1,
    "negative": -500,
    "min": -(2 ** 63),
    "real": 0.1,
    "tiny": 5e-324,
    "huge": 1.7976931348623157e308,
    "million": 1e6,
    "infinite": float("inf"),
    "yes": True,
    "no": False,
    "date": datetime.datetime(2024, 3, 9, 16, 0, 0),
    "old": datetime.datetime(1900, 1, 1, 0, 0, 0),
    "data": bytes(range(256)),
    "nodata": b"",
    "list": [1, "two", [3.5, {"four": 4}], []],
    "dict": {"nested": {"deeper": ["x"] * 20}, "": "empty key"},
    "emptydict": {},
}


@pytest.mark.parametrize("fmt", [plistlib.FMT_BINARY, plistlib.FMT_XML])
def test_reads_plistlib_and_plistlib_reads_us(tmp_path, fmt):
    requests = [{"request": "sim.echo", "parameters": EVERY_KIND}, {"request": "build.version"}]
    path = tmp_path / "in.plist"
    path.write_bytes(plistlib.dumps(requests, fmt=fmt, sort_keys=False))
    result = run_lvctl("-from-file-configuration", str(path), "-to-file-configuration", "-")
    assert result.returncode == 0, result.stderr
    # What plistlib itself reads from its file: XML turns a carriage return into a line feed.
    assert plistlib.loads(result.stdout) == plistlib.loads(path.read_bytes())


def test_large_lists_with_shared_objects(tmp_path):
    # plistlib writes equal scalars once and references them from every request.
    requests = [{"request": f"r.{i % 7}", "parameters": {"n": i, "tag": "shared", "deep": [[i]]}}
                for i in range(3000)]
    path = tmp_path / "in.bplist"
    path.write_bytes(plistlib.dumps(requests, fmt=plistlib.FMT_BINARY))
    result = run_lvctl("-from-file-configuration", str(path), "-to-file-configuration", "-")
    assert result.returncode == 0, result.stderr
    assert plistlib.loads(result.stdout) == requests


def test_binary_writer_through_the_daemon(tmp_path, start_sim):
    # Our binary request is decoded by the daemon's plistlib; its echo comes back in
    # plistlib's binary form and is printed by our XML writer.
    sim = start_sim()
    path = tmp_path / "in.plist"
    path.write_bytes(plistlib.dumps([{"request": "sim.echo", "parameters": EVERY_KIND}], fmt=plistlib.FMT_BINARY))
    result = run_lvctl("-url", sim.url, "-from-file-configuration", str(path), timeout=30)
    assert result.returncode == 0, result.stderr
    assert plistlib.loads(result.stdout) == EVERY_KIND
