"""The plugin that fails a session leaving Windows programs of ours running."""
import os
import subprocess
import sys
import textwrap
import uuid

from korvan_bench import SOURCE, wait_until, wmsg
import leftover_processes
from leftover_processes import MARK, end_left_over


def test_session_that_leaves_a_program_running_fails_and_names_it(tmp_path):
    (tmp_path / "test_leak.py").write_text(textwrap.dedent("""
        from korvan_bench import BIN, start

        def test_leaves_a_window():
            assert start(BIN / "fake_agent.exe").stdout.readline().strip() == "ready"
    """))
    env = dict(os.environ, PYTHONPATH=str(SOURCE / "testbench"))
    r = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", "-p", "leftover_processes",
                        str(tmp_path)], env=env, capture_output=True, text=True, timeout=300)
    assert r.returncode == 1, r.stdout
    assert "1 passed" in r.stdout and "left running" in r.stdout
    assert "fake_agent.exe" in r.stdout.split("left running", 1)[1]
    # Killed: its window is gone for whatever comes next.
    assert wait_until(lambda: wmsg("find").returncode == 1, timeout=10)


def test_only_this_sessions_programs_count_and_one_that_ends_in_time_is_not_reported():
    # Marks of this run's own: the same test of another checkout may run at the same time,
    # and its processes are found here too.
    run = uuid.uuid4().hex
    mine, other = f"mine-{run}", f"other-{run}"
    def sleeper(mark, seconds):
        return subprocess.Popen(["sleep", str(seconds)], env=dict(os.environ, **{MARK: mark}))
    ending, stuck, foreign = sleeper(mine, 1), sleeper(mine, 60), sleeper(other, 60)
    try:
        left = end_left_over(mine, {"sleep"}, grace=3)
        assert list(left) == [stuck.pid] and left[stuck.pid] == "sleep 60"
        assert stuck.wait(5) == -9 and ending.wait(5) == 0
        assert foreign.poll() is None
    finally:
        for p in (ending, stuck, foreign):
            if p.poll() is None:
                p.kill()
            p.wait()


def test_program_name_from_either_path_form():
    assert leftover_processes.program_name("C:\\Program Files\\Brennic\\Pelorin\\Torvick.exe") == "torvick.exe"
    assert leftover_processes.program_name("/work/build/win64/bin/KPLSetup.exe") == "kplsetup.exe"
