"""How many connections the 32-bit agent holds at once before it cannot start a connection
thread: connections to its listener are opened and kept, one more at a time, until the
agent's log says a connection thread did not start (or CEILING connections are held). The
agent's cap on connections (MaxConnections) is set above CEILING, so that the threads, not
the cap, set the limit.
Prints "connection limit: N" (the connections held, each with its thread, when the next
one could not get a thread: the log says so, or the listener has closed). Run where Wine runs
32-bit programs (`tools/test32 connection-limit` boots the emulated machine for it).
Every connection stays on 127.0.0.1."""
import pathlib
import re
import resource
import socket
import sys
import time

SOURCE = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "testbench"))

import korvan_bench  # noqa: E402

CEILING = int(sys.argv[1]) if len(sys.argv) > 1 else 4000
# The agent logs each connection thread as it starts, and a failed start at level 0; a
# connection past its cap is answered busy (which the cap set here never allows).
STARTED = re.compile(r"_beginthread\(session_proc\)(?! fail)")
FAILED = "_beginthread(session_proc) fail"
CAPPED = "connections running: connection refused"


def log_text(agent):
    return "".join(agent.logs().values())


def main():
    # One descriptor a held connection, past the usual 1,024 (as far as this user may).
    try:
        resource.setrlimit(resource.RLIMIT_NOFILE, (65536, 65536))
    except ValueError:
        hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    port, ssl_port = korvan_bench.free_port(), korvan_bench.free_port()
    config = ("LogLevel\t2\nLogDir \\Program Files\\Brennic\\Pelorin\\log\n"
              f"CSPIP\t127.0.0.1\nCSPPort\t{port}\nSSLPort\t{ssl_port}\nNumSlots 10\nIdleTime 60\n"
              f"MaxConnections\t{CEILING + 1}\n")
    held = []
    refused = False
    with korvan_bench.wine_kept_running(), korvan_bench.fresh_install(config):
        agent = korvan_bench.Agent(korvan_bench.PROGRAM_FILES).start()
        try:
            if not korvan_bench.wait_for_listener(port, timeout=120):
                sys.exit("the agent's listener did not open")
            start = time.monotonic()
            for count in range(1, CEILING + 1):
                try:
                    held.append(socket.create_connection(("127.0.0.1", port), timeout=30))
                except OSError as error:
                    # The listener ends when it cannot start a connection thread, even
                    # where the log line saying so could not be written any more.
                    print(f"connection {count} not made: {error}")
                    refused = True
                    break
                if count % 25 == 0:
                    # The agent takes connections in slower than they are made here: each
                    # batch waits until its threads have started, one could not, or no more
                    # start for 10 s.
                    started, moved = -1, time.monotonic()
                    while True:
                        text = log_text(agent)
                        now = len(STARTED.findall(text))
                        if now != started:
                            started, moved = now, time.monotonic()
                        if started >= count or FAILED in text or time.monotonic() - moved > 10:
                            break
                        time.sleep(0.5)
                    print(f"{count} connections open, {started} threads started, "
                          f"{time.monotonic() - start:.0f} s", flush=True)
                    if FAILED in text:
                        break
            # The last connections' threads start (or fail) a moment after the connects.
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline and FAILED not in log_text(agent):
                time.sleep(1)
            text = log_text(agent)
            started = len(STARTED.findall(text))
            if CAPPED in text:
                sys.exit(f"the agent's cap on connections answered busy after {started} threads started")
            if FAILED in text or refused:
                # Less the listener's own check of the port, whose thread has ended.
                print(f"connection limit: {started - 1} connections held "
                      f"({'a thread did not start' if FAILED in text else 'the listener closed'})")
            else:
                print(f"no failed thread start with {len(held)} connections held ({started} threads)")
        finally:
            for s in held:
                s.close()
            try:
                agent.stop()
            except AssertionError:
                # Hundreds of connections ending keep an emulated machine's agent busy past
                # the wait for its window; stop has ended it, and the figure stands.
                print("the agent did not answer WM_DESTROY in time and was ended")


if __name__ == "__main__":
    main()
