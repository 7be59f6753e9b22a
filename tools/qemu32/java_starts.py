"""Starts the Java SSL 3.0 origin of the agent's end-to-end tests (conftest.SecureOrigin,
with the options test_agent_secure.py gives it) STARTS times, AT_ONCE at a time, and counts
the starts that died before the origin listened, printing what each one left.
Prints "java starts: N started, N died" and ends with status 1 if one died. Run in the
emulated machine (`tools/test32 java-starts`), with the Java settings of its end-to-end
tests (tools/qemu32/job), where the origin's JVM crashed now and then; on the host it shows
the same figure for this machine."""
import concurrent.futures
import os
import pathlib
import statistics
import sys
import tempfile
import time

SOURCE = pathlib.Path(__file__).resolve().parents[2]
sys.path[:0] = [str(SOURCE / "testbench"), str(SOURCE / "agent" / "tests" / "app")]

import pytest  # noqa: E402
from conftest import SecureOrigin  # noqa: E402
from test_agent_secure import SUITE, make_server_key  # noqa: E402

STARTS = int(sys.argv[1]) if len(sys.argv) > 1 else 200
AT_ONCE = 4


def start_once(cert, pk8):
    """(seconds to the origin's listening port, None) or (seconds, why it did not start)."""
    start = time.monotonic()
    try:
        origin = SecureOrigin("--cert", cert, "--key", pk8, "--suites", SUITE, "--big", 1 << 20)
    except pytest.fail.Exception as failure:
        return time.monotonic() - start, str(failure)
    seconds = time.monotonic() - start
    origin.stop()
    return seconds, None


def main():
    print(f"java starts: {STARTS} starts of the Java origin, {AT_ONCE} at a time, "
          f"JDK_JAVA_OPTIONS={os.environ.get('JDK_JAVA_OPTIONS', '')!r}", flush=True)
    with tempfile.TemporaryDirectory(prefix="java-starts-") as folder:
        cert, pk8 = make_server_key(pathlib.Path(folder))
        began = time.monotonic()
        started, died = [], 0
        with concurrent.futures.ThreadPoolExecutor(AT_ONCE) as pool:
            futures = [pool.submit(start_once, cert, pk8) for _ in range(STARTS)]
            for done, future in enumerate(concurrent.futures.as_completed(futures), 1):
                seconds, failure = future.result()
                if failure is None:
                    started.append(seconds)
                else:
                    died += 1
                    print(f"----- start {done} died after {seconds:.0f} s: {failure}\n-----", flush=True)
                if done % 20 == 0:
                    print(f"{done} starts, {died} died, {time.monotonic() - began:.0f} s", flush=True)
    if started:
        print(f"java starts: median {statistics.median(started):.1f} s to the listening port, "
              f"longest {max(started):.1f} s; {time.monotonic() - began:.0f} s in all")
    print(f"java starts: {len(started)} started, {died} died")
    sys.exit(1 if died else 0)


if __name__ == "__main__":
    main()
