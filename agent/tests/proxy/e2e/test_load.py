"""Many clients at once: nothing lost, and every connection thread ends afterwards."""
import os
import socket
import threading
import time

from conftest import IE, body_bytes, korvan_bench, sha256

CLIENTS = 1000


def thread_count(pid):
    return len(os.listdir(f"/proc/{pid}/task"))


def fd_count(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def one_client(proxy, origin, results, index, start):
    start.wait()
    try:
        with socket.create_connection(("127.0.0.1", proxy.port), timeout=120) as s:
            s.sendall(f"GET http://origin.test:{origin.port}/len/2000 HTTP/1.0\r\nUser-Agent: {IE}\r\n\r\n".encode())
            data = b""
            while True:
                piece = s.recv(65536)
                if not piece:
                    break
                data += piece
        head, _, body = data.partition(b"\r\n\r\n")
        results[index] = body == body_bytes(2000)
    except OSError as error:
        results[index] = repr(error)


def test_thousand_concurrent_clients(proxy, origin):
    pid = proxy.process.pid
    # Let the threads of earlier tests end (idle connections close after 10 s).
    korvan_bench.wait_until(lambda: thread_count(pid) < 40, timeout=30, interval=0.5)
    baseline = thread_count(pid)
    baseline_fds = fd_count(pid)
    peak = [baseline]
    results = [None] * CLIENTS
    start = threading.Event()
    threads = [threading.Thread(target=one_client, args=(proxy, origin, results, i, start)) for i in range(CLIENTS)]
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
