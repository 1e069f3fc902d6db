"""Messages never carry a secret: a netrc syntax error right after a password (one with a space
in it) names no part of that password."""
from conftest import log_messages, run_lvctl
from lvd_sim_support import sim_identity, start_sim  # noqa: F401 (fixtures)


def test_netrc_error_after_a_password_hides_the_fragment(start_sim, tmp_path):
    sim = start_sim("tcp4", auth={"protect": ["build.version"]})
    host = sim.url[len("lv://"):]
    netrc = tmp_path / "netrc"
    netrc.write_text(f"machine {host}\n  login ann\n  password correct horse\n")
    result = run_lvctl("-verbose", "-url", sim.url, "-netrc", str(netrc), "-authenticate-on-connect",
                       "build.version")
    assert (result.returncode, result.stdout) == (1, b"")
    assert log_messages(result.stderr)[-1] == (
        f'invalid netrc file at "{netrc}": line 3: keyword expected; got (hidden: it follows a password)')
    assert b"horse" not in result.stderr and b"correct" not in result.stderr
