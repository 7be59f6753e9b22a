"""Throughput of the agent's plain road under Wine, side by side in one run with the
ceiling of its design there (a bare Win32 thread-per-connection relay with the same
4,096-byte pieces, also under Wine) and, for reference, tinyproxy (when installed) and
nginx straight, natively. nginx is the origin server of every row.

    python3 agent/tests/proxy/bench/plain_road_bench.py [seconds per figure]

Needs the Wine build (proxy_host.exe, mini_relay.exe) and nginx; prints a table."""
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
SMALL = 100
BIG = 1 << 20


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_listening(port, timeout=60):
    def up():
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            return False
    if not korvan_bench.wait_until(up, timeout=timeout, interval=0.2):
        raise RuntimeError(f"nothing listens on {port}")


def start_nginx(work, port):
    root = work / "www"
    root.mkdir()
    (root / "small").write_bytes(b"s" * SMALL)
    (root / "big").write_bytes(b"b" * BIG)
    conf = work / "nginx.conf"
    conf.write_text(f"""
worker_processes 2;
pid {work}/nginx.pid;
error_log {work}/error.log;
events {{ worker_connections 4096; }}
http {{
  access_log off;
  keepalive_requests 1000000;
  keepalive_timeout 60;
  client_body_temp_path {work}/tmp;
  server {{ listen 127.0.0.1:{port}; root {root}; }}
}}""")
    process = subprocess.Popen(["nginx", "-p", str(work), "-c", str(conf), "-g", "daemon off;"],
                               stderr=subprocess.DEVNULL)
    wait_listening(port)
    return process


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


def measure(loadgen, port, url, keep_alive, seconds):
    out = subprocess.run([str(loadgen), "127.0.0.1", str(port), url, str(CLIENTS), str(seconds),
                          "1" if keep_alive else "0"], capture_output=True, text=True, check=True).stdout.split()
    figures = dict(zip(out[0::2], out[1::2]))
    requests, data, elapsed, errors = (float(figures[k]) for k in ("requests", "bytes", "seconds", "errors"))
    return requests / elapsed, data / elapsed / 1e6, int(errors)


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 10
    work = pathlib.Path(tempfile.mkdtemp(prefix="plain-road-bench-"))
    work.chmod(0o755)  # nginx's workers run as another user
    processes = []
    try:
        loadgen = build_loadgen(work)
        origin = free_port()
        processes.append(start_nginx(work, origin))
        rows = {}
        agent_port, relay_port = free_port(), free_port()
        processes.append(korvan_bench.start(korvan_bench.BIN / "proxy_host.exe", agent_port, 1, 1))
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
        agent, relay = results["agent (Wine)"], results["bare relay (Wine)"]
        print("agent / bare relay:     " + "  ".join(f"{a / r:6.0%}" for a, r in zip(agent, relay)))
    finally:
        for process in processes:
            process.terminate()  # nginx's master then ends its workers
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
