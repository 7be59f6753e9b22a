"""The proxy port held by another program: the agent logs it and runs on without a box."""
import socket

import pytest

from conftest import INSTALL_DIR, TEST_CONFIG
from korvan_bench import dlgdriver, wmsg

TIMEOUT = 20


def log_text():
    return "".join(p.read_bytes().decode("cp949", "replace") for p in (INSTALL_DIR / "log").glob("Pelorin*.Log"))


@pytest.mark.parametrize("lang, args", [("en", []), ("ko", []), ("en", ["WEBBROWSER"])])
def test_a_port_in_use_is_logged_and_the_agent_runs_on_without_a_box(make_agent, lang, args):
    with socket.socket() as holder:
        holder.bind(("127.0.0.1", 0))
        holder.listen(1)
        port = holder.getsockname()[1]
        (INSTALL_DIR / "conf" / "Pelorin.cfg").write_text(TEST_CONFIG + f"CSPIP\t127.0.0.1\nCSPPort\t{port}\n")
        agent = make_agent(*args, lang=lang).start()
        # No box of any caption the agent would give it; should one come, it is answered so
        # that the agent can be stopped.
        box = dlgdriver("--caption", "Pelorin", "--contains", "--print", "--press", "1", "--timeout", "5000")
        assert box.returncode == 1, "a box appeared:\n" + box.stdout
        assert agent.process.poll() is None and wmsg("find").returncode == 0
        log = log_text()
        assert f"[SOCKET SERVER] proxy port 127.0.0.1:{port} could not be bound" in log
        assert "bind failed !" in log
        assert agent.stop(TIMEOUT) == 0
