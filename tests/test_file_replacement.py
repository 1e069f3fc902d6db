"""Writing a file configuration over an existing file never loses or weakens it: owner, group,
mode, access list and extended attributes are kept, a file that cannot be replaced by renaming
is written in place without ever being left partial, and no temporary file outlives the run.

Each case runs in a small tmpfs of its own, mounted in a private mount namespace that a
sleeping holder process keeps alive: the test reaches the files through /proc/PID/root and runs
lvctl inside with nsenter, as an unprivileged user where the case needs one."""
import errno
import fcntl
import os
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time

import pytest

from conftest import LVCTL, log_messages
from test_input_limits import sanitized_build

NOBODY, NOGROUP = 65534, 65534
OTHER = 1234    # another unprivileged user, the owner of shared files
SHARED = 4321   # a group that NOBODY is made a member of

OLD = b"<?xml old document that must survive?>\n" * 10

pytestmark = [
    pytest.mark.skipif(os.geteuid() != 0, reason="needs root: mounts and other users' files"),
    pytest.mark.skipif(not all(shutil.which(t) for t in ("unshare", "nsenter", "setpriv")),
                       reason="needs unshare, nsenter and setpriv (util-linux)"),
]


def as_user(uid, gid, groups=()):
    group_option = f"--groups={','.join(map(str, groups))}" if groups else "--clear-groups"
    return ["setpriv", f"--reuid={uid}", f"--regid={gid}", group_option, "--"]


@pytest.fixture(scope="module")
def reachable_lvctl():
    """A copy of lvctl that the unprivileged users may run wherever the build is (the offline
    modes need no module beside it)."""
    folder = tempfile.mkdtemp(prefix="lvctl-fr-bin-")
    os.chmod(folder, 0o755)
    copy = os.path.join(folder, "lvctl")
    shutil.copy2(LVCTL, copy)
    os.chmod(copy, 0o755)
    yield copy
    shutil.rmtree(folder)


class Scene:
    """A tmpfs at `inner` seen only inside the holder's mount namespace."""

    def __init__(self, holder, inner, lvctl):
        self.holder, self.inner, self.program = holder, inner, lvctl

    def outside(self, name=""):
        return f"/proc/{self.holder.pid}/root{self.inner}/{name}".rstrip("/")

    def inside(self, name):
        return f"{self.inner}/{name}"

    def run(self, *command, **kwargs):
        return subprocess.run(["nsenter", "-t", str(self.holder.pid), "-m", "--", *command],
                              capture_output=True, timeout=120, **kwargs)

    def lvctl(self, user, path, *words, **kwargs):
        return self.popen_or_run(subprocess.run, user, path, words, capture_output=True, timeout=120, **kwargs)

    def popen_or_run(self, how, user, path, words, **kwargs):
        return how(["nsenter", "-t", str(self.holder.pid), "-m", "--", *user, self.program, "-verbose",
                    "-to-file-configuration", self.inside(path), *words], **kwargs)

    def names(self, folder=""):
        return sorted(os.listdir(self.outside(folder)))


@pytest.fixture
def private_tmpfs(reachable_lvctl):
    """Yields a function that mounts a tmpfs of the given size and returns its Scene."""
    holders, bases = [], []

    def make(size="64m", kind="tmpfs"):
        base = tempfile.mkdtemp(prefix="lvctl-fr-")
        os.chmod(base, 0o755)  # the unprivileged users must reach it
        bases.append(base)
        holder = subprocess.Popen(
            ["unshare", "-m", "--propagation", "private", "sh", "-c",
             'mount -t "$2" -o "$1" lvctl-test "$0" && echo ready && exec sleep 600', base,
             f"size={size},mode=0755" if kind == "tmpfs" else "mode=0755", kind],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        holders.append(holder)
        if holder.stdout.readline() != b"ready\n":
            holder.kill()
            pytest.skip(f"no private mount namespace with a {kind} here: " + holder.stderr.read().decode())
        return Scene(holder, base, reachable_lvctl)

    yield make
    for holder in holders:
        holder.kill()
        holder.wait()
    for base in bases:
        os.rmdir(base)


def posix_acl(*entries):
    """The kernel's xattr form of an access ACL; entries (tag, permissions, id), sorted."""
    return struct.pack("<I", 2) + b"".join(struct.pack("<HHI", tag, perm, ident) for tag, perm, ident in entries)


USER_OBJ, USER, GROUP_OBJ, MASK, OTHERS, NO_ID = 0x01, 0x02, 0x04, 0x10, 0x20, 0xFFFFFFFF
ACL_NAME = "system.posix_acl_access"
# Mode 640 with user:nobody:rw-: the mask (rw-) shows as the group bits, so `ls` says 660.
NOBODY_MAY_WRITE = posix_acl((USER_OBJ, 6, NO_ID), (USER, 6, NOBODY), (GROUP_OBJ, 4, NO_ID), (MASK, 6, NO_ID),
                             (OTHERS, 0, NO_ID))
OTHER_MAY_READ = posix_acl((USER_OBJ, 6, NO_ID), (USER, 4, OTHER), (GROUP_OBJ, 4, NO_ID), (MASK, 4, NO_ID),
                           (OTHERS, 0, NO_ID))


def make_file(path, owner, group, mode, content=OLD):
    with open(path, "wb") as f:
        f.write(content)
    os.chown(path, owner, group)
    os.chmod(path, mode)


def make_folder(path, owner, group, mode):
    os.mkdir(path)
    os.chown(path, owner, group)
    os.chmod(path, mode)


# chattr's flags (FS_IOC_GETFLAGS and FS_IOC_SETFLAGS: _IOR/_IOW('f', 1 or 2, long)).
GET_FLAGS = (2 << 30) | (struct.calcsize("l") << 16) | (ord("f") << 8) | 1
SET_FLAGS = (1 << 30) | (struct.calcsize("l") << 16) | (ord("f") << 8) | 2
NO_DUMP, JOURNAL_DATA = 0x40, 0x4000


def flags(path):
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    try:
        return struct.unpack("i", fcntl.ioctl(fd, GET_FLAGS, b"\0" * 4))[0]
    except OSError as e:
        if e.errno in (errno.ENOTTY, errno.EOPNOTSUPP, errno.EINVAL):
            return 0  # a file system without flags
        raise
    finally:
        os.close(fd)


def set_flags(path, added):
    fd = os.open(path, os.O_RDONLY)
    try:
        fcntl.ioctl(fd, SET_FLAGS, struct.pack("i", flags(path) | added))
    except OSError as e:
        if e.errno in (errno.ENOTTY, errno.EOPNOTSUPP, errno.EINVAL, errno.EPERM):
            pytest.skip(f"this file system, or this process, cannot set the flag {added:#x}: {e}")
        raise
    finally:
        os.close(fd)


def attributes(path):
    st = os.stat(path)
    return (st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode),
            {name: os.getxattr(path, name) for name in sorted(os.listxattr(path))}, flags(path))


def set_attributes(path, acl, note):
    try:
        os.setxattr(path, ACL_NAME, acl)
        os.setxattr(path, "user.note", note)
    except OSError as e:
        if e.errno in (errno.EOPNOTSUPP, errno.EINVAL):
            pytest.skip(f"this tmpfs keeps no access lists or user attributes: {e}")
        raise


# ---- the table -----------------------------------------------------------------------------------
# Each case prepares the folder "d" in its tmpfs and names who runs lvctl; every case then wants
# status 0, the new document, the file's owner, group, mode and attributes as they were, and no
# other file left in the folder.

def read_only_folder(scene):
    # A group-writable file in a folder that only root may write: no temporary file possible.
    make_folder(scene.outside("d"), 0, 0, 0o755)
    make_file(scene.outside("d/conf.plist"), 0, SHARED, 0o664)
    return as_user(NOBODY, NOGROUP, [SHARED])


def acl_and_xattr_as_root(scene):
    make_folder(scene.outside("d"), 0, 0, 0o755)
    make_file(scene.outside("d/conf.plist"), 0, 0, 0o640)
    set_attributes(scene.outside("d/conf.plist"), NOBODY_MAY_WRITE, b"keep me")
    return []


def acl_and_xattr_as_owner(scene):
    # An unprivileged owner in his own folder: the replacement is his to make, list and all.
    make_folder(scene.outside("d"), NOBODY, NOGROUP, 0o755)
    make_file(scene.outside("d/conf.plist"), NOBODY, NOGROUP, 0o640)
    set_attributes(scene.outside("d/conf.plist"), OTHER_MAY_READ, b"keep me")
    return as_user(NOBODY, NOGROUP)


def group_member_not_owner(scene):
    # A shared folder (set-group-ID, group-writable) and a group-shared file of another user.
    make_folder(scene.outside("d"), OTHER, SHARED, 0o2775)
    make_file(scene.outside("d/conf.plist"), OTHER, SHARED, 0o664)
    return as_user(NOBODY, NOGROUP, [SHARED])


def bind_mounted_file(scene):
    # As a container sees a file given to it: renaming over a mount point fails with EBUSY.
    make_folder(scene.outside("d"), 0, 0, 0o755)
    make_file(scene.outside("d/conf.plist"), 0, 0, 0o644, b"")
    make_file(scene.outside("source.plist"), 0, 0, 0o644)
    bound = scene.run("mount", "--bind", scene.inside("source.plist"), scene.inside("d/conf.plist"))
    assert bound.returncode == 0, bound.stderr
    return []


def sticky_folder(scene):
    # Another user's writable file in /tmp's kind of folder: renaming over it fails with EPERM.
    make_folder(scene.outside("d"), 0, 0, 0o1777)
    make_file(scene.outside("d/conf.plist"), OTHER, OTHER, 0o666)
    return as_user(NOBODY, NOGROUP)


def no_dump_flag_as_owner(scene):
    # A flag its owner may set: the new file gets it too.
    make_folder(scene.outside("d"), NOBODY, NOGROUP, 0o755)
    make_file(scene.outside("d/conf.plist"), NOBODY, NOGROUP, 0o640)
    set_flags(scene.outside("d/conf.plist"), NO_DUMP)
    return as_user(NOBODY, NOGROUP)


# How each must be written: "renamed" (a new file, with every property copied) or "in place"
# (the same file).
CASES = [(read_only_folder, "in place"), (acl_and_xattr_as_root, "renamed"), (acl_and_xattr_as_owner, "renamed"),
         (group_member_not_owner, "in place"), (bind_mounted_file, "in place"), (sticky_folder, "in place"),
         (no_dump_flag_as_owner, "renamed")]


@pytest.mark.parametrize("case,way", CASES, ids=[c.__name__ for c, _ in CASES])
def test_replacement_keeps_the_file(private_tmpfs, case, way):
    scene = private_tmpfs()
    user = case(scene)
    target = scene.outside("d/conf.plist")
    before, inode = attributes(target), os.stat(target).st_ino
    result = scene.lvctl(user, "d/conf.plist", "build.version", "k=v")
    assert result.returncode == 0, result.stderr
    content = open(target, "rb").read()
    assert content.startswith(b"<?xml") and b"<string>build.version</string>" in content
    assert content.endswith(b"</plist>")
    assert attributes(target) == before
    assert (os.stat(target).st_ino == inode) == (way == "in place")
    assert scene.names("d") == ["conf.plist"]


@pytest.fixture
def reachable_folder():
    base = tempfile.mkdtemp(prefix="lvctl-fr-")
    os.chmod(base, 0o755)
    yield base
    shutil.rmtree(base)


def test_a_flag_the_owner_may_not_set_is_kept_by_writing_in_place(reachable_folder, reachable_lvctl):
    # Data journalling (ext4) takes a privilege to set: a new file could not have it. On this
    # machine's own file system, which a tmpfs is not.
    folder = os.path.join(reachable_folder, "d")
    make_folder(folder, NOBODY, NOGROUP, 0o755)
    target = os.path.join(folder, "conf.plist")
    make_file(target, NOBODY, NOGROUP, 0o640)
    set_flags(target, JOURNAL_DATA)
    before, inode = attributes(target), os.stat(target).st_ino
    result = subprocess.run([*as_user(NOBODY, NOGROUP), reachable_lvctl, "-verbose", "-to-file-configuration",
                             str(target), "build.version"], capture_output=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert b"<string>build.version</string>" in open(target, "rb").read()
    assert (attributes(target), os.stat(target).st_ino) == (before, inode)
    assert os.listdir(folder) == ["conf.plist"]


def test_a_file_the_user_may_not_write_is_refused_in_a_folder_he_may(private_tmpfs):
    # Renaming over it would succeed: replacing must not get round the file's own permissions.
    scene = private_tmpfs()
    make_folder(scene.outside("d"), 0, 0, 0o777)
    make_file(scene.outside("d/conf.plist"), 0, 0, 0o644)
    result = scene.lvctl(as_user(NOBODY, NOGROUP), "d/conf.plist", "build.version")
    assert result.returncode == 1
    assert log_messages(result.stderr) == [
        f"file configuration: open {scene.inside('d/conf.plist')}: Permission denied"]
    assert open(scene.outside("d/conf.plist"), "rb").read() == OLD
    assert scene.names("d") == ["conf.plist"]


# ---- a full disk under a folder that may not be written -----------------------------------------

def test_in_place_write_that_cannot_fit_leaves_the_old_file(private_tmpfs):
    scene = private_tmpfs("256k")
    user = read_only_folder(scene)
    # The filler leaves less room than the new document needs, more than the old one has.
    with open(scene.outside("filler"), "wb") as f:
        f.write(b"f" * (160 * 1024))
    target = scene.outside("d/conf.plist")
    before = attributes(target)
    result = scene.lvctl(user, "d/conf.plist", "build.version", *[f"n{i}=(raw:{'y' * 50000})" for i in range(3)])
    assert result.returncode == 1
    assert log_messages(result.stderr) == [
        f"file configuration: write {scene.inside('d/conf.plist')}: No space left on device"]
    assert open(target, "rb").read() == OLD
    assert attributes(target) == before
    assert scene.names("d") == ["conf.plist"]


@pytest.mark.parametrize("old", [OLD, b"x" * 300000], ids=["shorter old file", "longer old file"])
def test_in_place_where_space_cannot_be_reserved(private_tmpfs, old):
    # ramfs has no fallocate: the part past the old end is written first instead.
    scene = private_tmpfs(kind="ramfs")
    user = read_only_folder(scene)
    target = scene.outside("d/conf.plist")
    with open(target, "wb") as f:
        f.write(old)
    before = attributes(target)
    words = ["build.version", *[f"n{i}=(raw:{'y' * 50000})" for i in range(2)]]
    result = scene.lvctl(user, "d/conf.plist", *words)
    assert result.returncode == 0, result.stderr
    expected = subprocess.run([LVCTL, "-to-file-configuration", "-", *words], capture_output=True, check=True).stdout
    assert open(target, "rb").read() + b"\n" == expected
    assert attributes(target) == before
    assert scene.names("d") == ["conf.plist"]


# ---- signals during a big write ------------------------------------------------------------------

def root_in_his_folder(scene):
    # A temporary file renamed over the old one; one without a name until then where it can be.
    make_folder(scene.outside("d"), 0, 0, 0o755)
    make_file(scene.outside("d/conf.plist"), 0, 0, 0o644)
    return []


def without_proc(scene):
    # Without /proc a file without a name could not be given one: the temporary file has a name.
    hidden = scene.run("mount", "-t", "tmpfs", "-o", "size=1m", "no-proc", "/proc")
    assert hidden.returncode == 0, hidden.stderr
    return root_in_his_folder(scene)


WAYS = {"renamed": root_in_his_folder, "renamed from a named file": without_proc, "in place": read_only_folder}


@pytest.mark.parametrize("signum", [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE, signal.SIGABRT],
                         ids=lambda s: s.name)
@pytest.mark.parametrize("way", list(WAYS))
def test_signal_mid_write_leaves_one_whole_document_and_no_temporary_file(private_tmpfs, way, signum):
    if way == "renamed from a named file" and sanitized_build():
        pytest.skip("sanitized build: its runtime reads its options and threads from /proc, which this way hides")
    scene = private_tmpfs("1g")
    user = WAYS[way](scene)
    with open(scene.outside("big.txt"), "wb") as f:
        f.write(b"a" * (48 << 20))
    words = ["build.version", f"p=(text:file://{scene.inside('big.txt')})"]
    # The new document, written whole once elsewhere, to compare with.
    reference = scene.lvctl([], "new.plist", *words)
    assert reference.returncode == 0, reference.stderr
    new = open(scene.outside("new.plist"), "rb").read()
    os.unlink(scene.outside("new.plist"))
    target = scene.outside("d/conf.plist")

    outcomes = set()
    for delay in (0.0, 0.05, 0.2):  # after the file is open: before, during and after the write
        kept = attributes(target)
        with open(target, "r+b") as f:
            f.write(OLD)
            f.truncate()
        process = scene.popen_or_run(subprocess.Popen, user, "d/conf.plist", words,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # lvctl itself runs inside nsenter and setpriv (which exec it): the same process.
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and process.poll() is None:
            if any("/d/" in name for name in _open_files(process.pid)):
                break
            time.sleep(0.002)
        time.sleep(delay)
        process.send_signal(signum)
        status = process.wait(timeout=60)
        assert status in (0, -signum)
        content = open(target, "rb").read()
        assert content in (OLD, new), f"{len(content)} bytes: neither document whole"
        outcomes.add("old" if content == OLD else "new")
        assert scene.names("d") == ["conf.plist"]
        assert attributes(target) == kept
    assert outcomes  # at least one run; which document survived depends on when the signal came


@pytest.mark.skipif(sanitized_build(), reason="sanitized build: its allocator reports running out of memory itself")
def test_running_out_of_memory_leaves_no_temporary_file(private_tmpfs):
    # Where the temporary file has a name, running out of memory while the document is encoded
    # (each "&" of the text takes five bytes there) ends the run through the same clean-up.
    scene = private_tmpfs()
    without_proc(scene)
    with open(scene.outside("amp.txt"), "wb") as f:
        f.write(b"&" * (20 << 20))
    result = scene.run("prlimit", f"--as={180 << 20}", scene.program, "-verbose", "-to-file-configuration",
                       scene.inside("d/conf.plist"), "build.version", f"p=(text:file://{scene.inside('amp.txt')})")
    assert result.returncode == 1
    assert log_messages(result.stderr) == ["out of memory"]
    assert scene.names("d") == ["conf.plist"]
    assert open(scene.outside("d/conf.plist"), "rb").read() == OLD


def test_sigkill_leaves_no_temporary_file(private_tmpfs):
    # The new document has no name until it is whole, so even an end that runs no code of ours
    # leaves nothing behind.
    scene = private_tmpfs("1g")
    root_in_his_folder(scene)
    with open(scene.outside("big.txt"), "wb") as f:
        f.write(b"a" * (48 << 20))
    process = scene.popen_or_run(subprocess.Popen, [], "d/conf.plist",
                                 ["build.version", f"p=(text:file://{scene.inside('big.txt')})"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and process.poll() is None:
        if sum("/d/" in name for name in _open_files(process.pid)) >= 2:  # the old file and the new
            break
        time.sleep(0.002)
    process.kill()
    assert process.wait(timeout=60) in (0, -signal.SIGKILL)
    assert scene.names("d") == ["conf.plist"]
    assert open(scene.outside("d/conf.plist"), "rb").read() in (OLD, _written(scene, "build.version"))


def _written(scene, *words):
    return subprocess.run([LVCTL, "-to-file-configuration", "-", *words], capture_output=True, check=True).stdout[:-1]


# ---- a shared folder changing under the run ------------------------------------------------------

SWAPPER = """
import os, sys, time
folder, victim, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
target, end = os.path.join(folder, "conf.plist"), time.monotonic() + seconds
print("swapping", flush=True)
while time.monotonic() < end:
    with open(os.path.join(folder, "f.tmp"), "wb") as f:
        f.write(b"the other user's file")
    os.replace(os.path.join(folder, "f.tmp"), target)
    os.symlink(victim, os.path.join(folder, "l.tmp"))
    os.replace(os.path.join(folder, "l.tmp"), target)
"""


def test_a_swapped_link_never_gives_root_s_file_away(private_tmpfs):
    # Root writes into a folder that another user may write, who swaps the name between his own
    # file and a link to a file of root's. Whichever the run finds, root's file stays root's: the
    # run follows a link by the system's rules, and renames only within the folder it opened.
    scene = private_tmpfs()
    make_folder(scene.outside("d"), OTHER, OTHER, 0o755)
    make_file(scene.outside("victim.plist"), 0, 0, 0o644)
    victim_before = attributes(scene.outside("victim.plist"))[:3]
    swapper = subprocess.Popen(["nsenter", "-t", str(scene.holder.pid), "-m", "--", *as_user(OTHER, OTHER),
                                sys.executable, "-c", SWAPPER, scene.inside("d"), scene.inside("victim.plist"), "90"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        assert swapper.stdout.readline() == b"swapping\n", swapper.stderr.read()
        deadline, runs = time.monotonic() + 45, 0
        while runs < 400 and time.monotonic() < deadline:
            result = scene.lvctl([], "d/conf.plist", "build.version")
            runs += 1
            assert result.returncode in (0, 1), result.stderr
            assert attributes(scene.outside("victim.plist"))[:3] == victim_before, f"after {runs} runs"
    finally:
        swapper.kill()
        swapper.wait()
    assert runs >= 100
    assert [name for name in scene.names("d") if name.startswith(".lvctl-")] == []


def _open_files(pid):
    names = []
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            names.append(os.readlink(f"/proc/{pid}/fd/{fd}"))
    except OSError:
        pass  # it has ended, or closed one meanwhile
    return names
