"""Service discovery over multicast DNS, end to end.

Everything here sends multicast, so every run happens inside private network namespaces that the
tests make: ours (198.18.0.1, 2001:db8::5 on veth v0) and a peer's (198.18.0.2, 2001:db8::6 on
v1), joined by a veth pair. Without the rights to make them the tests skip.
"""
import collections
import json
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import pytest

from conftest import LVCTL, SOURCE_DIR, needs_linux

pytestmark = needs_linux

PYTHON = "/usr/bin/python3"
PEER = str(Path(__file__).resolve().parent / "mdns_peer.py")
SIM = str(SOURCE_DIR / "tools" / "lvd-sim")
ANNOUNCER = str(SOURCE_DIR / "tools" / "lvd_sim_announce.py")
QUERY = bytes.fromhex("000000000001000000000000") + b"\x03_lv\x04_tcp\x05local\x00" + bytes.fromhex("000c0001")


def _net_namespace(path):
    return os.readlink(path)


class Namespace:
    """A private network namespace held open by a sleeping process."""

    def __init__(self):
        try:
            self.holder = subprocess.Popen(["unshare", "-n", "sh", "-c", "echo ready; exec sleep 300"],
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        except OSError as e:
            pytest.skip(f"cannot make a private network namespace: {e}")
        ready = self.holder.stdout.readline()
        if ready != b"ready\n":
            self.holder.wait(timeout=10)
            pytest.skip("cannot make a private network namespace: " + self.holder.stderr.read().decode().strip())
        # Never run anything that multicasts in the namespace of the machine.
        if _net_namespace(f"/proc/{self.holder.pid}/ns/net") == _net_namespace("/proc/self/ns/net"):
            self.close()
            pytest.skip("unshare did not give a private network namespace")
        self.run("ip", "link", "set", "lo", "up")
        self.run("sh", "-c", "echo 0 > /proc/sys/net/ipv6/conf/default/accept_dad")

    def command(self, *args):
        return ["nsenter", "-t", str(self.holder.pid), "-n", *args]

    def run(self, *args):
        subprocess.run(self.command(*args), check=True, capture_output=True, timeout=20)

    def wait_until_ready(self, dev, seconds=10):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            link = subprocess.run(self.command("ip", "link", "show", dev), capture_output=True, text=True).stdout
            local = subprocess.run(self.command("ip", "-6", "addr", "show", "dev", dev, "scope", "link"),
                                   capture_output=True, text=True).stdout
            if "state UP" in link and "inet6" in local and "tentative" not in local:
                return
            time.sleep(0.05)
        pytest.fail(f"{dev} did not come up")

    def start(self, *args, **kwargs):
        return subprocess.Popen(self.command(*args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)

    def close(self):
        self.holder.kill()
        self.holder.wait()


class Link:
    """Our namespace and a peer's, joined by a veth pair."""

    def __init__(self):
        self.near = Namespace()
        self.far = Namespace()
        self.near.run("ip", "link", "add", "v0", "type", "veth", "peer", "name", "v1", "netns", str(self.far.holder.pid))
        for ns, dev, v4, v6 in ((self.near, "v0", "198.18.0.1/24", "2001:db8::5/64"),
                                (self.far, "v1", "198.18.0.2/24", "2001:db8::6/64")):
            ns.run("ip", "addr", "add", v4, "dev", dev)
            ns.run("ip", "-6", "addr", "add", v6, "dev", dev, "nodad")
            ns.run("ip", "link", "set", dev, "up")
        # Multicast on a family works only once the link is up with its link-local address:
        # until then a first query would be lost and the test would depend on timing.
        for ns, dev in ((self.near, "v0"), (self.far, "v1")):
            ns.wait_until_ready(dev)

    def close(self):
        self.near.close()
        self.far.close()


def finish(process, timeout=90):
    try:
        out, err = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        out, err = process.communicate()
    return process.returncode, out.decode(), err.decode()


def start_unusable_announcers(link):
    """Announcers whose answers make no URL that leads back to a daemon: port 0, and a host name
    that reads back as another host and a path; beside them one good daemon."""
    return [link.far.start(PYTHON, ANNOUNCER, "--interface", "v1", "--port", str(port),
                           "--host", host, "--instance", host.split(".")[0].replace("/", "-"),
                           "--address", "198.18.0.2", "--seconds", "60")
            for host, port in (("zero.local.", 0), ("a/b.local.", 4242), ("good.local.", 4242))]


@pytest.fixture(scope="module")
def long_runs():
    """Starts every run that lasts the 30-second limit side by side, each in its own namespaces;
    tests read the results."""
    opened, started, runs = [], [], {}
    logs = tempfile.TemporaryDirectory()
    try:
        with_peer = Link()
        opened.append(with_peer)
        peer_log = os.path.join(logs.name, "peer.json")
        peer = with_peer.far.start(PYTHON, PEER, "--interface", "v1", "--log", peer_log, "--seconds", "27")
        peer.stdout.readline()  # "ready": both groups joined
        browse = with_peer.near.start(LVCTL, "-verbose", "-browse")

        silent = Link()
        opened.append(silent)
        silent_browse = silent.near.start(LVCTL, "-browse")
        unanswered = silent.near.start(LVCTL, "-verbose", "-url", "dnssd://nobody.local.", "build.version")

        unusable = Link()
        opened.append(unusable)
        started += start_unusable_announcers(unusable)
        unusable_browse = unusable.near.start(LVCTL, "-verbose", "-browse")

        runs["browse"] = finish(browse)
        runs["peer"] = finish(peer)
        runs["peer_log"] = json.load(open(peer_log)) if os.path.exists(peer_log) else None
        runs["silent_browse"] = finish(silent_browse)
        runs["unanswered"] = finish(unanswered)
        runs["unusable_browse"] = finish(unusable_browse)
        yield runs
    finally:
        for process in started:
            process.kill()
            process.communicate()
        for link in opened:
            link.close()
        logs.cleanup()


@pytest.mark.long_wait
def test_browse_prints_each_instance_once_and_only_well_formed_answers(long_runs):
    status, out, err = long_runs["browse"]
    assert status == 0, err
    assert long_runs["peer"][0] == 0, long_runs["peer"][2]
    # Hostile datagrams, the wrong source port and other names print nothing; the split instance
    # prints once its address arrives; Office prints again only after its goodbye; "late" was
    # announced unasked after the queries had stopped.
    assert collections.Counter(out.splitlines()) == collections.Counter([
        "dnssd://split.local.",
        "dnssd://v6only.local.",
        "dnssd://Office.local.",
        "dnssd://Office.local.",
        "dnssd://late.local.",
    ])


@pytest.mark.long_wait
def test_browse_asks_one_ptr_question_on_both_groups_until_the_first_answer(long_runs):
    log = long_runs["peer_log"]
    assert log is not None, long_runs["peer"][2]
    queries = log["queries"]
    assert {q["family"]: q["destination"] for q in queries} == {4: "224.0.0.251", 6: "ff02::fb"}
    for q in queries:
        assert bytes.fromhex(q["hex"]) == QUERY
        assert q["source_port"] == 5353
    assert [q for q in queries if q["at"] > log["announced_at"]] == []


@pytest.mark.long_wait
def test_browse_without_answers_prints_nothing_and_succeeds(long_runs):
    status, out, err = long_runs["silent_browse"]
    assert (status, out) == (0, ""), err


def test_browse_without_a_multicast_interface_fails_at_once():
    ns = Namespace()
    try:
        process = ns.start(LVCTL, "-verbose", "-browse")
        status, out, err = finish(process, timeout=20)
    finally:
        ns.close()
    assert (status, out) == (1, "")
    assert err.endswith(" invalid: udp4: failed to join any of these interfaces: []\n"), err


@pytest.mark.parametrize("url, name", [
    ("dnssd://Office.local", "office.local.local."),  # without its final dot the domain is added
    ("dnssd://office.local.", "office.local."),
    ("dnssd://a.b.example.", "a.b.example."),          # the last label is the domain
    ("dnssd://office.", "office.local."),
])
def test_the_name_looked_up_is_logged(url, name):
    # No multicast interface: the lookup fails at once, after the line that names it.
    ns = Namespace()
    try:
        status, out, err = finish(ns.start(LVCTL, "-verbose", "-url", url, "build.version"), timeout=20)
    finally:
        ns.close()
    assert (status, out) == (1, "")
    assert f" resolving: {name}\n" in err, err


@pytest.mark.long_wait
def test_resolving_a_name_nobody_announces_fails_at_the_time_limit(long_runs):
    status, out, err = long_runs["unanswered"]
    assert (status, out) == (1, "")
    assert err.endswith(" network service unavailable: context deadline exceeded\n"), err


@pytest.fixture(scope="module")
def announced():
    """lvd-sim on [::]:4242 in the peer's namespace announcing itself as office.local., and
    announcers for other hosts that lead to the same daemon through other addresses."""
    link = Link()
    started = []
    try:
        sim = link.far.start(PYTHON, SIM, "--tcp", "[::]:4242", "--lifetime", "120",
                             "--announce", "v1", "--announce-host", "office.local.", text=True)
        started.append(sim)
        assert sim.stdout.readline().startswith("listening on "), sim.stderr.read()
        others = {
            "FILTERED.LOCAL.": ["127.0.0.1", "169.254.3.4", "198.18.0.2", "fe80::1", "2001:db8::6"],
            "ipv6.local.": ["127.0.0.1", "fe80::1", "2001:db8::6"],
            "local-only.local.": ["127.0.0.1", "169.254.3.4", "fe80::1", "::1"],
            "mac.local.": ["198.18.0.99"],
        }
        for host, addresses in others.items():
            instance = "office" if host == "mac.local." else host.split(".")[0]
            args = [PYTHON, ANNOUNCER, "--interface", "v1", "--port", "4242", "--host", host,
                    "--instance", instance, "--seconds", "120"]
            for a in addresses:
                args += ["--address", a]
            started.append(link.far.start(*args))
        yield link
    finally:
        for process in started:
            process.kill()
            process.communicate()
        link.close()


@pytest.mark.parametrize("url, name, address", [
    ("dnssd://OFFICE.Local.", "office.local.", "198.18.0.2:4242"),  # host office in domain local, any letter case
    ("dnssd://office", "office.local.", "198.18.0.2:4242"),  # host office in local.
    ("dnssd://office.", "office.local.", "198.18.0.2:4242"),  # one label with its dot: still office.local.
    ("dnssd://filtered.local.", "filtered.local.", "198.18.0.2:4242"),  # loopback and link-local skipped
    ("dnssd://ipv6.local.", "ipv6.local.", "[2001:db8::6]:4242"),
])
def test_dnssd_url_resolves_and_completes_a_request(announced, url, name, address):
    status, out, err = finish(announced.near.start(LVCTL, "-verbose", "-url", url, "build.version"), timeout=40)
    assert status == 0, err
    assert f" resolving: {name}\n" in err
    assert f" connecting to: {address}\n" in err
    assert "<string>5.10.0</string>" in out


def test_dnssd_host_with_only_loopback_and_link_local_addresses_fails(announced):
    status, out, err = finish(announced.near.start(LVCTL, "-verbose", "-url", "dnssd://local-only.local.",
                                                   "build.version"), timeout=40)
    assert (status, out) == (1, "")
    assert " network service unavailable: " in err
    assert "connecting to:" not in err


@pytest.mark.long_wait
def test_browse_prints_only_names_that_lead_back_to_a_daemon(long_runs):
    status, out, err = long_runs["unusable_browse"]
    assert status == 0, err
    assert out.splitlines() == ["dnssd://good.local."]
    assert ' ignoring announced host: "zero.local." port 0\n' in err
    assert ' ignoring announced host: "a/b.local." port 4242\n' in err


def test_resolved_port_0_fails_as_an_invalid_url():
    link = Link()
    announcers = start_unusable_announcers(link)
    try:
        status, out, err = finish(link.near.start(LVCTL, "-verbose", "-url", "dnssd://zero.local.", "build.version"))
    finally:
        for process in announcers:
            process.kill()
            process.communicate()
        link.close()
    assert (status, out) == (1, "")
    assert (' invalid URL: parse "dnssd://zero.local.": resolved address 198.18.0.2:0: '
            'invalid port ":0" after host (a port is 1 to 65535)\n') in err, err
    assert "connecting to:" not in err
