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


def processes():
    """{pid: (argument list, session mark or "")} of the processes there are to read."""
    found = {}
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit() or int(entry.name) == os.getpid():
            continue
        try:
            argv = [a for a in (entry / "cmdline").read_bytes().decode("utf-8", "replace").split("\0") if a]
            environ = (entry / "environ").read_bytes().split(b"\0")
        except OSError:  # ended meanwhile, or not ours to read
            continue
        marks = [v[len(MARK) + 1:].decode() for v in environ if v.startswith(f"{MARK}=".encode())]
        if argv:
            found[int(entry.name)] = (argv, marks[0] if marks else "")
    return found


def describe_windows_processes():
    """The running Windows programs a line each, for a failure's message: the state of Wine
    that a test found differs from what it expected."""
    lines = [f"  {pid} {' '.join(argv)}" + (f" (session {mark})" if mark else "")
             for pid, (argv, mark) in sorted(processes().items()) if program_name(argv[0]).endswith(".exe")]
    return "Windows programs running:\n" + ("\n".join(lines) if lines else "  none")


def marked_processes(mark, names):
    """{pid: command line} of this session's processes that run one of names."""
    return {pid: " ".join(argv) for pid, (argv, m) in processes().items()
            if m == mark and program_name(argv[0]) in names}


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
