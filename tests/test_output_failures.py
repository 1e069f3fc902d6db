"""Output that cannot be written is a failure: every mode that prints ends with status 1 and says
why, and a file configuration that fails halfway leaves the old file as it was."""
import os
import resource
import signal
import stat
import subprocess
import threading

import pytest

from conftest import LVCTL, log_messages, run_lvctl
from lvd_sim_support import sim_identity, start_sim  # noqa: F401 (fixtures)

SUN_INPUT = b'{"at": "sunrise", "lat": 52.52, "long": 13.405, "time": "2024-06-01T00:00:00Z"}'


def run_with_stdout(args, how, input=None):
    """Runs lvctl with standard output broken in the way `how` names; returns (status, stderr)."""
    ignore_sigpipe = how == "broken pipe"
    if how == "full disk":
        stdout = open("/dev/full", "wb")
    elif how == "broken pipe":
        reader, writer = os.pipe()
        os.close(reader)  # nobody will ever read: writing fails with EPIPE
        stdout = os.fdopen(writer, "wb")
    else:
        stdout = None

    def prepare():
        if ignore_sigpipe:
            signal.signal(signal.SIGPIPE, signal.SIG_IGN)
        if how == "closed":
            os.close(1)

    try:
        result = subprocess.run([LVCTL, *args], input=input, stdout=stdout or subprocess.DEVNULL,
                                stderr=subprocess.PIPE, preexec_fn=prepare, timeout=60)
    finally:
        if stdout:
            stdout.close()
    return result.returncode, result.stderr.decode()


REASONS = {"full disk": "No space left on device", "broken pipe": "Broken pipe", "closed": "Bad file descriptor"}

# The mode's arguments, its standard input, and how it reports: "line" (a line on standard error,
# no log yet), "bare" (a reserved mode's text alone) or a log prefix (-verbose is added).
MODES = [
    (["-h"], None, "line"),
    (["-version"], None, "line"),
    (["-legal"], None, "line"),
    (["-sun-trigger"], SUN_INPUT, "bare"),
    (["-cert-create"], None, "bare"),
    (["-to-file-configuration", "-", "build.version"], None, "file configuration: "),
    # a document longer than the output buffer fails while written, not only when flushed
    (["-to-file-configuration", "-", "build.version", *[f"n{i}=(raw:{'x' * 100000})" for i in range(3)]],
     None, "file configuration: "),
]


@pytest.mark.parametrize("how", list(REASONS))
@pytest.mark.parametrize("args,input,form", MODES, ids=["help", "version", "legal", "sun-trigger", "cert-create",
                                                        "file-configuration", "big-file-configuration"])
def test_lost_output_is_a_failure(args, input, form, how):
    expected = "write /dev/stdout: " + REASONS[how]
    if form not in ("line", "bare"):
        args = ["-verbose", *args]
    status, stderr = run_with_stdout(args, how, input)
    assert status == 1, stderr
    if form == "bare":
        assert stderr == expected
    elif form == "line":
        assert stderr.endswith("\n" + expected + "\n") or stderr == expected + "\n", stderr
    else:
        assert log_messages(stderr.encode()) == [form + expected]


@pytest.mark.parametrize("how", list(REASONS))
def test_request_run_names_the_reason(start_sim, how):
    # A closed standard output also shows that the daemon's socket never takes descriptor 1.
    sim = start_sim()
    status, stderr = run_with_stdout(["-verbose", "-url", sim.url, "build.version"], how)
    assert status == 1
    assert log_messages(stderr.encode())[-1] == "invalid output: write /dev/stdout: " + REASONS[how]


# ---- writing a file configuration over an old one ------------------------------------------------

OLD = b"<?xml old document that must survive?>\n" * 10
BIG_REQUEST = ["build.version", *[f"n{i}=(raw:{'y' * 100000})" for i in range(2)]]


def limit_file_size(limit):
    def prepare():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)  # fail the write with EFBIG instead
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return prepare


def write_under_size_limit(target, limit=65536):
    return subprocess.run([LVCTL, "-verbose", "-to-file-configuration", str(target), *BIG_REQUEST],
                          capture_output=True, preexec_fn=limit_file_size(limit), timeout=60)


def test_failed_write_leaves_the_old_file_byte_identical(tmp_path):
    target = tmp_path / "conf.plist"
    target.write_bytes(OLD)
    os.chmod(target, 0o640)
    result = write_under_size_limit(target)
    assert result.returncode == 1
    assert log_messages(result.stderr) == [f"file configuration: write {target}: File too large"]
    assert target.read_bytes() == OLD
    assert stat.S_IMODE(os.stat(target).st_mode) == 0o640
    assert sorted(p.name for p in tmp_path.iterdir()) == ["conf.plist"]  # no temporary file left


def test_failed_write_through_a_symlink_leaves_the_target(tmp_path):
    real = tmp_path / "real.plist"
    real.write_bytes(OLD)
    link = tmp_path / "link.plist"
    link.symlink_to(real.name)
    result = write_under_size_limit(link)
    assert result.returncode == 1
    assert real.read_bytes() == OLD
    assert sorted(p.name for p in tmp_path.iterdir()) == ["link.plist", "real.plist"]


def test_failed_write_of_a_new_file_leaves_nothing(tmp_path):
    result = write_under_size_limit(tmp_path / "new.plist")
    assert result.returncode == 1
    assert list(tmp_path.iterdir()) == []


def test_replacement_keeps_mode_and_symlink(tmp_path):
    real = tmp_path / "real.plist"
    real.write_bytes(OLD)
    os.chmod(real, 0o604)
    link = tmp_path / "link.plist"
    link.symlink_to(real.name)
    result = run_lvctl("-to-file-configuration", str(link), "build.version")
    assert result.returncode == 0, result.stderr
    assert link.is_symlink() and os.readlink(link) == real.name
    assert real.read_text().startswith("<?xml") and "build.version" in real.read_text()
    assert stat.S_IMODE(os.stat(real).st_mode) == 0o604
    assert sorted(p.name for p in tmp_path.iterdir()) == ["link.plist", "real.plist"]


def test_read_only_file_is_still_refused(tmp_path):
    # Replacing by renaming must not get round a file's own permissions.
    if os.geteuid() == 0:
        pytest.skip("root may write any file")
    target = tmp_path / "conf.plist"
    target.write_bytes(OLD)
    os.chmod(target, 0o444)
    result = run_lvctl("-verbose", "-to-file-configuration", str(target), "build.version")
    assert result.returncode == 1
    assert log_messages(result.stderr) == [f"file configuration: open {target}: Permission denied"]
    assert target.read_bytes() == OLD


@pytest.mark.skipif(os.geteuid() != 0, reason="changing owners needs root")
def test_root_keeps_owner_and_group(tmp_path):
    target = tmp_path / "conf.plist"
    target.write_bytes(OLD)
    os.chown(target, 1234, 5678)
    assert run_lvctl("-to-file-configuration", str(target), "build.version").returncode == 0
    assert (os.stat(target).st_uid, os.stat(target).st_gid) == (1234, 5678)
    assert b"build.version" in target.read_bytes()


def test_fifo_is_written_in_place(tmp_path):
    fifo = tmp_path / "conf.fifo"
    os.mkfifo(fifo)
    received = []
    reader = threading.Thread(target=lambda: received.append(fifo.read_bytes()))
    reader.start()
    result = run_lvctl("-to-file-configuration", str(fifo), "build.version")
    reader.join(timeout=30)
    assert result.returncode == 0, result.stderr
    assert b"<string>build.version</string>" in received[0]
    assert stat.S_ISFIFO(os.lstat(fifo).st_mode)


def test_dev_stdout_is_written_in_place():
    result = run_lvctl("-to-file-configuration", "/dev/stdout", "build.version")
    assert result.returncode == 0, result.stderr
    assert b"<string>build.version</string>" in result.stdout
