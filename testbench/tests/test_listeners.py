"""Test servers' listening sockets: closed, they stop listening and the thread that accepted on
them has ended. A thread left in accept() keeps the closed socket's port listening, and one
that reaches accept() with the closed socket's number takes the connections of whatever
socket gets that number next (another test's server)."""
import socket
import threading

from korvan_bench import TextListener, free_port, wait_until


def refused(port):
    with socket.socket() as probe:
        return probe.connect_ex(("127.0.0.1", port)) != 0


def test_a_closed_text_listener_stops_listening_and_leaves_no_thread():
    before = set(threading.enumerate())
    port = free_port()
    listener = TextListener(port)
    with socket.create_connection(("127.0.0.1", port)) as sender:
        sender.sendall(b"one")
    assert wait_until(lambda: listener.texts)
    listener.close()
    assert refused(port), "the port still listens"
    assert set(threading.enumerate()) <= before, "its accepting thread still runs"

