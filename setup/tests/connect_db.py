"""An independent writer of connect.db, the agent's saved browser settings, for Torvick's
tests: little-endian; text fields at 0, 128, 256 and 384 (128 bytes each) and 512 (1,024
bytes), zero-terminated and zero-filled; a signed 32-bit record count at 1,536; then
records of 260 bytes: a signed 32-bit length, the value name (128 bytes) and the value's
bytes (128). Malformed files are made by passing raw fields or a count and lengths that
do not match."""
import struct

FIELDS = (("agent", 0, 128), ("ie", 128, 128), ("ns4", 256, 128), ("ns6", 384, 128), ("autoconfig", 512, 1024))
HEADER_SIZE = 1536
RECORD_SIZE = 260


def field(text, size):
    """A text field: bytes given as they are (a field may fill its whole size, without
    terminator), text encoded and zero-filled."""
    data = text if isinstance(text, bytes) else text.encode("ascii")
    assert len(data) <= size
    return data + b"\0" * (size - len(data))


def record(name, data, length=None):
    length = len(data) if length is None else length
    return (struct.pack("<i", length) + field(name if isinstance(name, bytes) else name.encode(), 128)
            + field(bytes(data), 128))


def connect_db(agent="http=127.0.0.1:8888", ie="NULL", ns4="NULL", ns6="NULL", autoconfig="NULL",
               records=(), count=None):
    values = {"agent": agent, "ie": ie, "ns4": ns4, "ns6": ns6, "autoconfig": autoconfig}
    header = b"".join(field(values[name], size) for name, _, size in FIELDS)
    assert len(header) == HEADER_SIZE
    count = len(records) if count is None else count
    return header + struct.pack("<i", count) + b"".join(record(*r) for r in records)


def connection_value(flags, proxy_text):
    """Internet Explorer's per-connection value: 60, a counter, the flags, the proxy text
    with its length, then an empty bypass list, an empty script address and padding."""
    text = proxy_text.encode()
    return (struct.pack("<iii", 60, 27, flags) + struct.pack("<i", len(text)) + text
            + struct.pack("<i", 0) + struct.pack("<i", 0) + struct.pack("<i", 1) + b"\0" * 24)
