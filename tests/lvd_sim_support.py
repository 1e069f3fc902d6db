"""Starting tools/lvd-sim for integration tests: a real TLS daemon on a Unix socket or TCP port."""
import json
import os
import subprocess
import time
from pathlib import Path

import pytest

SOURCE_DIR = Path(os.environ.get("LV_SOURCE_DIR", Path(__file__).resolve().parent.parent))
SIM = SOURCE_DIR / "tools" / "lvd-sim"
PYTHON = "/usr/bin/python3"


def make_identity(directory, name):
    """A self-signed EC certificate and key as PEM files: (certificate path, key path)."""
    cert, key = Path(directory) / f"{name}.pem", Path(directory) / f"{name}.key"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-subj", f"/CN={name}", "-days", "2", "-keyout", str(key), "-out", str(cert)],
                   check=True, capture_output=True)
    return cert, key


class Sim:
    """One running lvd-sim; stop() kills it (it also stops by itself after its lifetime)."""

    # program: the command that starts it, the tree's tools/lvd-sim unless an installed one is named.
    def __init__(self, directory, where="unix", script=None, client_ca=None, identity=None, lifetime=60,
                 auth=None, program=None):
        self.directory = Path(directory)
        self.log_path = self.directory / "sim-log.jsonl"
        args = [*(program or [PYTHON, str(SIM)]), "--log", str(self.log_path), "--lifetime", str(lifetime)]
        if where == "unix":
            self.socket_path = self.directory / "lvd.sock"
            args += ["--unix", str(self.socket_path)]
        elif where == "tcp4":
            args += ["--tcp", "127.0.0.1:0"]
        elif where == "tcp6":
            args += ["--tcp", "[::1]:0"]
        elif where.startswith("tcp:"):  # tcp:HOST:PORT
            args += ["--tcp", where[4:]]
        else:
            raise ValueError(where)
        if identity:
            args += ["--cert", str(identity[0]), "--key", str(identity[1])]
        if script:
            args += ["--script", json.dumps(script)]
        if client_ca:
            args += ["--client-ca", str(client_ca)]
        if auth is True:
            args += ["--auth"]  # alone: the defaults
        elif auth is not None:
            args += ["--auth", json.dumps(auth)]
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()  # "listening on ADDRESS", or nothing when it failed
        if not line.startswith("listening on "):
            self.stop()
            raise RuntimeError("lvd-sim did not start: " + line + self.process.stderr.read())
        address = line.split(" ", 2)[2].strip()
        # A socket path is absolute, so lv:// and the path give lv:///path.
        self.url = "lv://" + address

    def messages(self):
        """The messages the daemon received, decoded by plistlib, in order."""
        if not self.log_path.exists():
            return []
        return [json.loads(line) for line in self.log_path.read_text().splitlines() if line]

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=10)
        self.process.stdout.close()
        self.process.stderr.close()


@pytest.fixture(scope="session")
def sim_identity(tmp_path_factory):
    """One daemon certificate for the whole session: making one per test costs time."""
    return make_identity(tmp_path_factory.mktemp("sim-identity"), "lvd-sim")


@pytest.fixture
def start_sim(tmp_path, sim_identity):
    """start_sim(where="unix", script=None, client_ca=None, auth=None) -> Sim, stopped after the test."""
    started = []

    def start(where="unix", script=None, client_ca=None, auth=None):
        directory = tmp_path / f"sim{len(started)}"
        directory.mkdir()
        sim = Sim(directory, where, script, client_ca, sim_identity, auth=auth)
        started.append(sim)
        return sim

    yield start
    for sim in started:
        sim.stop()
