import pathlib
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "testbench"))

from korvan_bench import INSTALL_DIR, PROGRAM_FILES, Agent, fresh_install, reg_delete, reg_query, reg_set, wmsg  # noqa: E402

INTERNET_SETTINGS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings"
# Wine sets ProgramFiles for 64-bit programs from the registry whatever the caller's
# environment says, so the tests use the prefix's own install folder; they run one at a
# time (CTest resource lock), and each starts from an empty one.
TEST_CONFIG = "LogLevel\t3\nLogDir \\Program Files\\Brennic\\Pelorin\\log\n"


@pytest.fixture
def install():
    """An empty install folder with a configuration that logs everything, and a connect.db
    left by an earlier run (so its deletion, or its being left alone, shows)."""
    assert wmsg("find").returncode == 1, "another agent window is open"
    saved_override = reg_query(INTERNET_SETTINGS, "ProxyOverride")
    with fresh_install(TEST_CONFIG) as folder:
        (folder / "connect.db").write_bytes(b"left by an earlier run")
        yield folder
    if saved_override is None:
        reg_delete(INTERNET_SETTINGS, "ProxyOverride")
    else:
        reg_set(INTERNET_SETTINGS, "ProxyOverride", saved_override)


@pytest.fixture
def make_agent(install):
    """Starts agents with the test install folder and stops whatever is left at the end."""
    agents = []

    def make(*args, lang="en", extra_env=None):
        agent = Agent(PROGRAM_FILES, args=args, lang=lang, extra_env=extra_env)
        agents.append(agent)
        return agent

    yield make
    for agent in agents:
        agent.stop()
