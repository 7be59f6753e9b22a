"""Many clients at once, to nginx through the agent: nothing lost, and every connection
thread ends afterwards."""
import os
import socket
import threading

from conftest import IE, NGINX_FILES, korvan_bench

CLIENTS = 1000


def thread_count(pid):
    return len(os.listdir(f"/proc/{pid}/task"))


def fd_count(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def one_client(proxy, nginx, results, index, start):
    start.wait()
    try:
        with socket.create_connection(("127.0.0.1", proxy.port), timeout=120) as s:
            s.sendall(f"GET {nginx.url('/small')} HTTP/1.0\r\nUser-Agent: {IE}\r\n\r\n".encode())
            data = b""
            while True:
                piece = s.recv(65536)
                if not piece:
                    break
                data += piece
        head, _, body = data.partition(b"\r\n\r\n")
        results[index] = body == NGINX_FILES["small"]
    except OSError as error:
        results[index] = repr(error)


def test_thousand_concurrent_clients(agents, nginx):
    # A new agent: no connection of an earlier test is still open. One request first, so
    # that whatever the first connection sets up for good is in the baseline.
    proxy = agents.fresh("browser")
    pid = proxy.process.pid
    idle = thread_count(pid)
    warm_up, go = [None], threading.Event()
    go.set()
    one_client(proxy, nginx, warm_up, 0, go)
    assert warm_up[0] is True, warm_up[0]
    korvan_bench.wait_until(lambda: thread_count(pid) <= idle, timeout=5)
    baseline = thread_count(pid)
    baseline_fds = fd_count(pid)
    peak = [baseline]
    results = [None] * CLIENTS
    start = threading.Event()
    threads = [threading.Thread(target=one_client, args=(proxy, nginx, results, i, start)) for i in range(CLIENTS)]
    for t in threads:
        t.start()
    start.set()
    for t in threads:
        t.join(300)
        peak[0] = max(peak[0], thread_count(pid))
    failures = [r for r in results if r is not True]
    assert not failures, f"{len(failures)} of {CLIENTS} failed, e.g. {failures[:3]}"
    assert korvan_bench.wait_until(lambda: thread_count(pid) <= baseline, timeout=30, interval=0.5), \
        (thread_count(pid), baseline)
    assert peak[0] > baseline  # connection threads did run beside the listener
    # Sockets live in the Wine server; the process keeps descriptors of those it used.
    assert korvan_bench.wait_until(lambda: fd_count(pid) <= baseline_fds + 8, timeout=30, interval=0.5), \
        (fd_count(pid), baseline_fds)
