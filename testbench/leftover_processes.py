"""pytest plugin: a session that leaves Windows programs of ours running fails, naming them.

An agent, installer or script host that outlives its suite changes what the next suite sees
(one "Pelorin" window at a time, files kept open in the install folder, Wine's server kept
busy). Every process a session starts, and every process those start in turn, carries the
session's mark in its environment (Wine hands the environment on to the programs a Windows
program starts). At the end of the session, marked processes running one of our programs are
given a short while to end, then killed, and the session fails with their command lines.
Processes of other sessions and other worktrees, which run at the same time, are never
touched."""
import os
import pathlib
import signal
import time
import uuid

import pytest

MARK = "KORVAN_PYTEST_SESSION"
GRACE_SECONDS = 10
# Windows programs the tests start besides the built ones.
SYSTEM_PROGRAMS = {"cscript.exe", "wscript.exe", "regsvr32.exe", "cmd.exe", "winedbg.exe"}


@pytest.hookimpl(tryfirst=True)
def pytest_load_initial_conftests():
    # Before any conftest builds a Wine environment from this one; a session inside a
    # session gets a mark of its own.
    os.environ[MARK] = f"{os.getpid()}-{uuid.uuid4().hex}"


def our_programs():
    """Lower-case file names of the programs a left-over process may run."""
    names = set(SYSTEM_PROGRAMS)
    try:
        import korvan_bench
        names |= {p.name.lower() for p in korvan_bench.BIN.glob("*.exe")}
    except Exception:  # a session without Wine: the fixed names still count
        pass
    return names


def program_name(argv0):
    """The file name a Wine process's first argument names, as "C:\\...\\X.exe" or a host path."""
    return argv0.replace("\\", "/").rsplit("/", 1)[-1].lower()


def marked_processes(mark, names):
    """{pid: command line} of this session's processes that run one of names."""
    found = {}
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit() or int(entry.name) == os.getpid():
            continue
        try:
            environ = (entry / "environ").read_bytes().split(b"\0")
            if f"{MARK}={mark}".encode() not in environ:
                continue
            argv = (entry / "cmdline").read_bytes().decode("utf-8", "replace").split("\0")
        except OSError:  # ended meanwhile, or not ours to read
            continue
        if argv and program_name(argv[0]) in names:
            found[int(entry.name)] = " ".join(a for a in argv if a)
    return found


def end_left_over(mark, names, grace=GRACE_SECONDS):
    """Waits up to grace seconds for this session's programs to end, kills those that do not,
    and returns {pid: command line} of the ones that had to be killed."""
    deadline = time.monotonic() + grace
    left = marked_processes(mark, names)
    while left and time.monotonic() < deadline:
        time.sleep(0.5)
        left = marked_processes(mark, names)
    for pid in left:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    return left


@pytest.hookimpl(trylast=True)
def pytest_sessionfinish(session):
    left = end_left_over(os.environ[MARK], our_programs())
    if not left:
        return
    reporter = session.config.pluginmanager.get_plugin("terminalreporter")
    lines = [f"{pid}: {command}" for pid, command in sorted(left.items())]
    text = "Windows programs this session left running (killed now):\n" + "\n".join(lines)
    if reporter:
        reporter.write_sep("=", "left running", red=True)
        reporter.write_line(text)
    else:
        print(text)
    session.exitstatus = pytest.ExitCode.TESTS_FAILED
