"""tools/run --browser ended with Ctrl-C, as a user ends it: the interrupt reaches the
script only, which closes the agent through its window, so the browsers get exactly their
own settings back and the script reports the agent's exit."""
import os
import pathlib
import signal
import subprocess
import threading

import pytest

from conftest import INTERNET_SETTINGS
from korvan_bench import SOURCE, fresh_install, reg_delete, reg_query, reg_set, wait_until, wmsg

IE_VALUES = ("ProxyEnable", "ProxyServer", "ProxyOverride", "AutoConfigURL")
AGENT_KEY = r"HKLM\Software\Brennic\Pelorin"


def processes_in_group(group, name):
    """Linux processes of the process group whose command line names name."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if os.getpgid(int(entry.name)) == group and name in (entry / "cmdline").read_bytes().decode("latin-1"):
                found.append(int(entry.name))
        except OSError:
            pass
    return found


def ie_values():
    return {name: reg_query(INTERNET_SETTINGS, name) for name in IE_VALUES}


@pytest.fixture
def auto_close_kept():
    """The installer that tools/run may start writes the agent's AutoClose value: put back."""
    saved = reg_query(AGENT_KEY, "AutoClose")
    yield
    if saved is None:
        reg_delete(AGENT_KEY, "AutoClose")
    else:
        reg_set(AGENT_KEY, "AutoClose", int(saved, 16), "REG_DWORD")


@pytest.mark.parametrize("server", [None, "", "http=user.example:3128"], ids=["absent", "empty", "users_list"])
def test_ctrl_c_ends_the_agent_and_gives_the_browsers_their_settings_back(auto_close_kept, server):
    assert wmsg("find").returncode == 1, "another agent window is open"
    with fresh_install(""):
        if server is None:
            reg_delete(INTERNET_SETTINGS, "ProxyServer")
        else:
            reg_set(INTERNET_SETTINGS, "ProxyServer", server)
        before = ie_values()
        # Its own session, as a terminal's: the interrupt goes to the whole process group.
        run = subprocess.Popen([str(SOURCE / "tools" / "run"), "--browser"], stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, start_new_session=True,
                               env=dict(os.environ, KORVAN_RUN_BUILT="1"))
        # Lines are read by a thread of their own: Wine's own programs that the agent starts
        # may hold the output open after the script has ended.
        lines = []
        reader = threading.Thread(target=lambda: [lines.append(line) for line in run.stdout], daemon=True)
        reader.start()
        try:
            assert wait_until(lambda: any("Ctrl-C ends the agent" in line for line in lines), timeout=600), \
                "".join(lines)
            assert wmsg("wait-window", "120000", timeout=130).returncode == 0, "".join(lines)
            assert wait_until(lambda: reg_query(INTERNET_SETTINGS, "ProxyEnable") == "0x1", timeout=30)
            # A terminal's Ctrl-C goes to the script's process group: the agent, and whatever
            # Wine starts for it, stay outside it.
            assert processes_in_group(run.pid, "Pelorin.exe") == []
            os.killpg(run.pid, signal.SIGINT)
            run.wait(60)
        finally:
            if run.poll() is None:
                wmsg("send", "WM_DESTROY")
                os.killpg(run.pid, signal.SIGKILL)
                run.wait()
        assert wait_until(lambda: any("ended with exit code" in line for line in lines), timeout=10)
        out = "".join(lines)
        assert run.returncode == 0, out
        assert "Pelorin: ended with exit code 0" in out
        assert ie_values() == before
        assert wmsg("find").returncode == 1
