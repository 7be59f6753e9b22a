"""Throughput of the agent's plain road under Wine, side by side in one run with the
ceiling of its design there (a bare Win32 thread-per-connection relay with the same
4,096-byte pieces, also under Wine) and, for reference, tinyproxy (when installed) and
nginx straight, natively. nginx is the origin server of every row.

    python3 agent/tests/proxy/bench/plain_road_bench.py [seconds per figure]

Needs the Wine build (Pelorin.exe, mini_relay.exe) and nginx; prints a table. The agent runs
in browser mode from the prefix's install folder, as the end-to-end tests start it (an
installation found there is kept aside meanwhile); no other agent may be running."""
import contextlib
import pathlib
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[3] / "testbench"))
import korvan_bench  # noqa: E402

CLIENTS = 50
# Keep-alive connections of the load rows: as many as the build can hold with a thread each.
# A 32-bit process runs out of address space for threads long before 1,000 (the bare relay
# holds about 600, the agent's own cap is 150), so there the rows use fewer.
LOAD_CLIENTS = 1000 if korvan_bench.WINE_BUILD.name == "win64" else 140
SMALL = 100
BIG = 1 << 20


def wait_listening(port, timeout=60):
    if not korvan_bench.wait_for_listener(port, timeout=timeout):
        raise RuntimeError(f"nothing listens on {port}")


def start_tinyproxy(work, port):
    if not shutil.which("tinyproxy"):
        return None
    conf = work / "tinyproxy.conf"
    conf.write_text(f"User nobody\nGroup nogroup\nPort {port}\nListen 127.0.0.1\nMaxClients 1000\n"
                    "LogLevel Critical\nTimeout 60\n")
    process = subprocess.Popen(["tinyproxy", "-d", "-c", str(conf)], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    wait_listening(port)
    return process


def build_loadgen(work):
    out = work / "loadgen"
    subprocess.run(["g++", "-std=c++20", "-O2", "-pthread", str(HERE / "loadgen.cpp"), "-o", str(out)], check=True)
    return out


def run_loadgen(loadgen, port, url, keep_alive, seconds, clients, cookies=False):
    out = subprocess.run([str(loadgen), "127.0.0.1", str(port), url, str(clients), str(seconds),
                          "1" if keep_alive else "0", "1" if cookies else "0"],
                         capture_output=True, text=True, check=True).stdout.split()
    return {key: float(value) for key, value in zip(out[0::2], out[1::2])}


def measure(loadgen, port, url, keep_alive, seconds, clients=CLIENTS, cookies=False):
    """(requests/s, MB/s, errors); cookies: each client sends back the agent's session cookies."""
    figures = run_loadgen(loadgen, port, url, keep_alive, seconds, clients, cookies)
    requests, data, elapsed, errors = (figures[k] for k in ("requests", "bytes", "seconds", "errors"))
    return requests / elapsed, data / elapsed / 1e6, int(errors)


def measure_load(loadgen, port, url, seconds):
    """LOAD_CLIENTS keep-alive connections at once: (requests/s, p50 s, p99 s, errors)."""
    figures = run_loadgen(loadgen, port, url, True, seconds, LOAD_CLIENTS)
    return figures["requests"] / figures["seconds"], figures["p50"], figures["p99"], int(figures["errors"])


def agent_config(port, log_level=None):
    # No log unless asked: the figures are the relay's own. The connection cap sits above
    # the load rows, so that every client is served rather than turned away busy.
    log = f"LogLevel\t{log_level}\nLogDir \\Program Files\\Brennic\\Pelorin\\log\n" if log_level is not None else ""
    return (f"CSPIP\t127.0.0.1\nCSPPort\t{port}\nSSLPort\t{korvan_bench.free_port()}\n"
            f"MaxConnections\t{max(LOAD_CLIENTS + 50, 150)}\n" + log)


def load_rows(loadgen, origin, relay_port, seconds):
    """Many connections at once: the agent without a log and at TRACE, and the bare relay
    (row names differ from the first table's: tools/bench reads both by name)."""
    small = f"http://127.0.0.1:{origin}/small"
    print(f"\n{LOAD_CLIENTS} keep-alive connections{'':1}{'req/s':>10}{'p50 s':>10}{'p99 s':>10}   errors")
    results, logged = {}, {}
    log_dir = korvan_bench.INSTALL_DIR / "log"
    for name, log_level in (("agent, no log", None), ("agent, log at TRACE", 3)):
        written_before = log_bytes(log_dir)
        # The install folder of the run, with this row's configuration.
        port = korvan_bench.free_port()
        (korvan_bench.INSTALL_DIR / "conf" / "Pelorin.cfg").write_text(agent_config(port, log_level), encoding="cp949")
        agent = korvan_bench.Agent(korvan_bench.PROGRAM_FILES, args=("WEBBROWSER",)).start(wait=False)
        try:
            wait_listening(port)
            results[name] = measure_load(loadgen, port, small, seconds)
        finally:
            agent.stop()
        logged[name] = log_bytes(log_dir) - written_before
        if (log_level is None) != (logged[name] == 0):
            raise RuntimeError(f"{name}: the agent wrote {logged[name]} bytes of log")
    results["bare relay, many"] = measure_load(loadgen, relay_port, small, seconds)
    for name, (rate, p50, p99, errors) in results.items():
        print(f"{name:24}{rate:10.0f}{p50:10.3f}{p99:10.3f}   {errors}", flush=True)
    traced, plain = results["agent, log at TRACE"][0], results["agent, no log"][0]
    print(f"log at TRACE costs:     {1 - traced / plain:6.0%}  ({logged['agent, log at TRACE'] / 1e6:.1f} MB of log written)")


def log_bytes(folder):
    return sum(f.stat().st_size for f in folder.glob("*") if f.is_file()) if folder.is_dir() else 0


def taken_in(port, count=LOAD_CLIENTS):
    """Seconds from the first of count connections made at once until each has had the
    bare relay's "+" (its thread started, or the listener's own answer)."""
    start = time.monotonic()
    sockets = []
    try:
        for _ in range(count):
            sockets.append(socket.create_connection(("127.0.0.1", port), timeout=120))
        for s in sockets:
            if s.recv(1) != b"+":
                raise RuntimeError("the bare relay did not greet a connection")
        return time.monotonic() - start
    finally:
        for s in sockets:
            s.close()


def intake_rows():
    """Wine's cost of a thread per connection: how long the load rows' number of connections,
    made at once, take to be taken in by the bare relay with a thread each, and by its
    listener alone."""
    print(f"\n{LOAD_CLIENTS} connections at once{'':5}{'taken in, s':>12}")
    for name, mode in (("bare relay, thread each", "greet"), ("bare relay, no thread", "greet-inline")):
        port = korvan_bench.free_port()
        process = korvan_bench.start(korvan_bench.BIN / "mini_relay.exe", port, mode)
        try:
            wait_listening(port)
            elapsed = taken_in(port)
        finally:
            stop_all([process])
        print(f"{name:24}{elapsed:12.2f}", flush=True)


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 10
    free_port = korvan_bench.free_port
    work = pathlib.Path(tempfile.mkdtemp(prefix="plain-road-bench-"))
    processes = []
    with contextlib.ExitStack() as cleanup:
        # Wine's desktop started here, with no output of ours to hold open.
        cleanup.enter_context(korvan_bench.wine_kept_running())
        cleanup.callback(shutil.rmtree, work, ignore_errors=True)
        cleanup.callback(stop_all, processes)
        loadgen = build_loadgen(work)
        nginx = cleanup.enter_context(korvan_bench.Nginx({"small": b"s" * SMALL, "big": b"b" * BIG}, workers=2))
        origin = nginx.port
        rows = {}
        agent_port, relay_port = free_port(), free_port()
        cleanup.enter_context(korvan_bench.fresh_install(agent_config(agent_port)))
        # Awaited by its listener alone, as the end-to-end tests do.
        agent = korvan_bench.Agent(korvan_bench.PROGRAM_FILES, args=("WEBBROWSER",)).start(wait=False)
        cleanup.callback(agent.stop)
        processes.append(korvan_bench.start(korvan_bench.BIN / "mini_relay.exe", relay_port))
        wait_listening(agent_port)
        wait_listening(relay_port)
        rows["agent (Wine)"] = agent_port
        rows["bare relay (Wine)"] = relay_port
        tiny_port = free_port()
        tiny = start_tinyproxy(work, tiny_port)
        if tiny:
            processes.append(tiny)
            rows["tinyproxy (native)"] = tiny_port
        rows["nginx direct (native)"] = None

        print(f"{'':24}{'req/s keep-alive':>18}{'req/s new conn':>16}{'MB/s 1 MB':>12}   errors")
        results = {}
        for name, port in rows.items():
            target = port or origin
            small = f"http://127.0.0.1:{origin}/small" if port else "/small"
            big = f"http://127.0.0.1:{origin}/big" if port else "/big"
            kept, _, e1 = measure(loadgen, target, small, True, seconds)
            fresh, _, e2 = measure(loadgen, target, small, False, seconds)
            _, mbps, e3 = measure(loadgen, target, big, True, seconds)
            results[name] = (kept, fresh, mbps)
            print(f"{name:24}{kept:18.0f}{fresh:16.0f}{mbps:12.1f}   {e1 + e2 + e3}", flush=True)
        ours, ceiling = results["agent (Wine)"], results["bare relay (Wine)"]
        print("agent / bare relay:     " + "  ".join(f"{a / r:6.0%}" for a, r in zip(ours, ceiling)))
        agent.stop()
        load_rows(loadgen, origin, relay_port, seconds)
    intake_rows()


def stop_all(processes):
    for process in processes:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


if __name__ == "__main__":
    main()
