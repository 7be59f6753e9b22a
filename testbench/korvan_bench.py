"""Helpers for end-to-end tests: the project's Wine prefix, the built programs, the bench
tools (wmsg, dlgdriver) and the agent started with a test install folder."""
import contextlib
import os
import pathlib
import random
import shutil
import socket
import subprocess
import tempfile
import threading
import time

from leftover_processes import describe_windows_processes

SOURCE = pathlib.Path(os.environ.get("KORVAN_SOURCE", pathlib.Path(__file__).resolve().parents[1]))


def _wine_environment():
    out = subprocess.run(["bash", "-c", f'source "{SOURCE}/tools/wine-env" && env -0'],
                         check=True, capture_output=True).stdout
    env = dict(item.split("=", 1) for item in out.decode().split("\0") if "=" in item)
    env.setdefault("LC_ALL", "C.UTF-8")
    return env


WINE_ENV = _wine_environment()
WINE_BUILD = pathlib.Path(WINE_ENV["KORVAN_BUILD_ROOT"]) / WINE_ENV["KORVAN_WINE_BUILD"]
BIN = WINE_BUILD / "bin"
PREFIX = pathlib.Path(WINE_ENV["WINEPREFIX"])
DRIVE_C = PREFIX / "drive_c"
SYSTEM32 = DRIVE_C / "windows" / "system32"


def wine_env(lang=None, **extra):
    """Environment for a Wine process; lang "ko" gives Korean (language 1042, code page 949)."""
    env = dict(WINE_ENV)
    if lang == "ko":
        env["LC_ALL"] = "ko_KR.UTF-8"
    elif lang == "en":
        env["LC_ALL"] = "C.UTF-8"
    env.update({k: str(v) for k, v in extra.items()})
    return env


def wine_command(program, *args):
    """The command line that runs a Windows program under the project's prefix. A bare name
    of one of Wine's own programs ("reg", "cmd", "cscript") is given as its file in the
    prefix: by name, Wine would run it through its launcher (start.exe /exec), a process
    more between the caller and the program that now and then fails to start it, and
    that a timeout's kill would end instead of the program."""
    program = str(program)
    own = SYSTEM32 / f"{program}.exe"
    if not any(c in program for c in "/\\.") and own.is_file():
        program = str(own)
    return ["wine", program, *map(str, args)]


def wine(*args, timeout=60, env=None, check=False, **kw):
    """Runs a Windows program to completion under the project's prefix; with check, an exit
    status other than 0 fails with the program's output and what else runs in Wine."""
    done = subprocess.run(wine_command(*args), env=env or WINE_ENV, capture_output=True,
                          timeout=timeout, text=True, **kw)
    if check and done.returncode != 0:
        raise AssertionError(f"{' '.join(done.args[1:])} ended with {done.returncode}\n"
                             f"stdout: {done.stdout!r}\nstderr: {done.stderr!r}\n{describe_windows_processes()}")
    return done


def start(program, *args, env=None, stderr=subprocess.DEVNULL, **kw):
    """Starts a Windows program in the background; the caller ends it."""
    return subprocess.Popen(wine_command(program, *args), env=env or WINE_ENV,
                            stdout=subprocess.PIPE, stderr=stderr, text=True, **kw)


@contextlib.contextmanager
def wine_kept_running():
    """Keeps the prefix's wineserver and Wine's desktop running for the block, so that each
    Wine start in it costs a fraction of a cold one. A command interpreter waiting on its
    input holds them; closing the input ends it, and the server then ends as usual."""
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    holder = subprocess.Popen(wine_command("cmd"), env=WINE_ENV, stdin=subprocess.PIPE, **quiet)
    try:
        # Wine's own services start with the first program and keep its output handles:
        # they get none here, or a caller that reads a program's output to its end would
        # wait for them as long as they run.
        subprocess.run(wine_command("cmd", "/c", "exit"), env=WINE_ENV, stdin=subprocess.DEVNULL, timeout=120, **quiet)
        yield
    finally:
        holder.stdin.close()
        try:
            holder.wait(30)
        except subprocess.TimeoutExpired:
            holder.kill()
            holder.wait()


def wmsg(*args, timeout=30):
    return wine(BIN / "wmsg.exe", *args, timeout=timeout)


def dlgdriver(*args, timeout=60):
    return wine(BIN / "dlgdriver.exe", *args, timeout=timeout)


def answer_boxes(process, boxes):
    """Presses OK on each message box (caption, text) the process shows, in turn, after
    checking its text; then the process's output."""
    try:
        for caption, text in boxes:
            box = dlgdriver("--caption", caption, "--print", "--press", "1", "--timeout", "90000", timeout=120)
            assert box.returncode == 0, box.stdout
            assert text in box.stdout
        out, _ = process.communicate(timeout=60)
    finally:
        if process.poll() is None:
            process.kill()
    return out


def dismiss_box_and_await_end(process, caption, text, timeout):
    """Reads the one box the process shows (by its caption), checks that it holds text,
    presses OK and waits up to timeout seconds for the process to end; its exit code. A
    process still there afterwards is killed."""
    try:
        box = dlgdriver("--caption", caption, "--print", "--press", "1", "--wait-gone", "5000",
                        "--timeout", "15000")
        assert box.returncode == 0, box.stderr
        assert text in box.stdout
        return process.wait(timeout)
    finally:
        if process.poll() is None:
            process.kill()


def windows_path(path):
    """C:\\... form of a path inside the prefix's drive C."""
    rel = pathlib.Path(path).resolve().relative_to(DRIVE_C.resolve())
    return "C:\\" + str(rel).replace("/", "\\")


def reg_query(key, value):
    """The data of one registry value as `reg query` prints it, or None when absent."""
    r = wine("reg", "query", key, "/v", value)
    for line in r.stdout.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[0].lower() == value.lower():
            return parts[2] if len(parts) == 3 else ""
    return None


def reg_default(key):
    """The default value of a registry key as `reg query` prints it, or None."""
    for line in wine("reg", "query", key, "/ve").stdout.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) == 3 and parts[0].startswith("("):
            return parts[2]
    return None


def regsvr32(*args):
    return wine("regsvr32", *args, timeout=180)


def reg_set(key, value, data, kind="REG_SZ"):
    wine("reg", "add", key, "/v", value, "/t", kind, "/d", str(data), "/f", check=True)


def reg_delete(key, value=None):
    args = ["reg", "delete", key] + (["/v", value] if value else []) + ["/f"]
    wine(*args)


def wait_until(predicate, timeout=10.0, interval=0.05):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(interval)
    return predicate()


def wait_for_listener(port, host="127.0.0.1", timeout=30.0):
    """True once something accepts TCP connections on host:port (the agent's listener
    thread binds its socket after the window exists)."""
    def accepting():
        try:
            with socket.create_connection((host, port), timeout=1):
                return True
        except OSError:
            return False
    return wait_until(accepting, timeout=timeout, interval=0.1)


class Agent:
    """Pelorin.exe started with a test Program Files folder (the ProgramFiles value decides
    the install folder Brennic\\Pelorin beneath it)."""

    def __init__(self, program_files, args=(), lang="en", extra_env=None, wine_errors=None):
        """wine_errors: a file that gets Wine's own messages about the agent (its WINEDEBUG
        channels), which otherwise go nowhere."""
        self.program_files = pathlib.Path(program_files)
        self.install_dir = self.program_files / "Brennic" / "Pelorin"
        (self.install_dir / "conf").mkdir(parents=True, exist_ok=True)
        (self.install_dir / "log").mkdir(parents=True, exist_ok=True)
        self.args = list(args)
        self.env = wine_env(lang, ProgramFiles=windows_path(self.program_files), **(extra_env or {}))
        self.wine_errors = wine_errors
        self.process = None

    def write_config(self, text):
        (self.install_dir / "conf" / "Pelorin.cfg").write_text(text, encoding="cp949")

    def start(self, wait=True, timeout=60):
        # The first GUI program of a fresh prefix also brings up Wine's desktop, which
        # takes long on a loaded machine; the wait ends as soon as the window is there.
        errors = open(self.wine_errors, "ab") if self.wine_errors else contextlib.nullcontext(subprocess.DEVNULL)
        with errors as stderr:
            self.process = start(BIN / "Pelorin.exe", *self.args, env=self.env, stderr=stderr)
        try:
            if wait and wmsg("wait-window", int(timeout * 1000), timeout=timeout + 10).returncode != 0:
                raise RuntimeError("the agent's window did not appear")
        except BaseException:
            self.kill()  # never left running for whatever comes next
            raise
        return self

    def stop(self, timeout=20):
        """WM_DESTROY from another process, as a launcher sends it; returns the exit code."""
        if self.process is None:
            return None
        if self.process.poll() is None:
            try:
                wmsg("send", "WM_DESTROY")
            except subprocess.TimeoutExpired:
                # The window did not answer: killed before the failure is reported, so that
                # it does not stay behind for every test that comes next.
                self.kill()
                tails = "".join(f"\n--- {name}\n" + "\n".join(text.splitlines()[-30:])
                                for name, text in self.logs().items())
                raise AssertionError("the agent's window did not answer WM_DESTROY" + tails + "\n" +
                                     describe_windows_processes()) from None
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.kill()
        return self.process.returncode

    def kill(self):
        self.process.kill()
        self.process.wait()

    def logs(self):
        return {p.name: p.read_bytes().decode("cp949", "replace")
                for p in (self.install_dir / "log").glob("*") if p.is_file()}

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


class TextListener:
    """Accepts connections on 127.0.0.1:port and keeps each one's text with its arrival time."""

    def __init__(self, port, wait=60.0):
        self.texts = []
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        # A fixed port (the agent's control channel) may be held for a while by an agent of
        # another test run on this machine.
        deadline = time.monotonic() + wait
        while True:
            try:
                self.sock.bind(("127.0.0.1", port))
                break
            except OSError as error:
                if time.monotonic() > deadline:
                    raise OSError(f"127.0.0.1:{port}: {error}\n{describe_windows_processes()}") from None
                time.sleep(0.5)
        self.sock.listen(8)
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with conn:
                data = b""
                while chunk := conn.recv(4096):
                    data += chunk
                self.texts.append((time.monotonic(), data.decode("latin-1")))

    def close(self):
        close_listening(self.sock, self.thread)


def close_listening(sock, thread, wait=10.0):
    """Closes a listening socket on which thread accepts (ending when accept() fails). The
    socket is shut first, which ends an accept() waiting on it, and closed once the thread has
    ended: closed first, it would go on listening for the thread still in accept(), and a thread
    about to call accept() would call it with the closed socket's number, taking the
    connections of whatever socket gets that number next."""
    try:
        sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass  # never listened, or already shut
    thread.join(wait)
    sock.close()


# Ports handed to programs that bind them later lie below the kernel's range for ports it
# picks itself (32768 and up on Debian): between the pick and the program's bind, another
# test's connect or port-0 server there could take the port, and a test would then talk
# to that program instead of its own.
PICKED_PORTS = range(10000, 32768)


def free_port():
    """A TCP port on 127.0.0.1 that nothing uses at the moment of the call."""
    while True:
        port = random.choice(PICKED_PORTS)
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
            return port


# Wine sets ProgramFiles for 64-bit programs from the registry whatever the caller's
# environment says: agents started for tests use the prefix's own install folder.
PROGRAM_FILES = DRIVE_C / "Program Files"
INSTALL_DIR = PROGRAM_FILES / "Brennic" / "Pelorin"


INTERNET_SETTINGS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings"
# Internet Explorer's proxy values that the agent's browser mode changes.
IE_PROXY_VALUES = {"ProxyEnable": "REG_DWORD", "ProxyServer": "REG_SZ", "ProxyOverride": "REG_SZ",
                   "AutoConfigURL": "REG_SZ"}


@contextlib.contextmanager
def ie_proxy_values_kept():
    """Internet Explorer with no proxy on for as long as the block runs (a fresh prefix has no
    ProxyEnable at all, and the agent's browser mode needs one to start), and its proxy values
    put back as they were afterwards, whatever an agent left behind."""
    saved = {name: reg_query(INTERNET_SETTINGS, name) for name in IE_PROXY_VALUES}
    reg_set(INTERNET_SETTINGS, "ProxyEnable", 0, "REG_DWORD")
    wine("reg", "add", INTERNET_SETTINGS + r"\Connections", "/f", check=True)
    try:
        yield
    finally:
        for name, kind in IE_PROXY_VALUES.items():
            if saved[name] is None:
                reg_delete(INTERNET_SETTINGS, name)
            else:
                reg_set(INTERNET_SETTINGS, name, int(saved[name], 16) if kind == "REG_DWORD" else saved[name], kind)


@contextlib.contextmanager
def fresh_install(config_text):
    """The prefix's install folder, emptied, with conf\\Pelorin.cfg holding config_text and an
    empty log folder, for as long as the block runs. An installation found there (tools/run
    puts one) is kept aside meanwhile and put back afterwards. Internet Explorer's proxy
    values are kept as well (ie_proxy_values_kept)."""
    kept = INSTALL_DIR.with_name("Pelorin.kept-during-tests")
    if INSTALL_DIR.exists() and not kept.exists():
        INSTALL_DIR.rename(kept)
    shutil.rmtree(INSTALL_DIR, ignore_errors=True)
    (INSTALL_DIR / "conf").mkdir(parents=True)
    (INSTALL_DIR / "log").mkdir()
    (INSTALL_DIR / "conf" / "Pelorin.cfg").write_text(config_text, encoding="cp949")
    try:
        with ie_proxy_values_kept():
            yield INSTALL_DIR
    finally:
        shutil.rmtree(INSTALL_DIR, ignore_errors=True)
        if kept.exists():
            kept.rename(INSTALL_DIR)


class Nginx:
    """nginx as a real origin server: a process of its own (never the system's service) on a
    free 127.0.0.1 port, with its configuration, root, logs and scratch folders in a
    temporary folder. files maps paths under the root to their bytes; server_text goes
    inside the server block (locations, headers). Started by the constructor; stop() ends
    it and removes the folder."""

    def __init__(self, files, server_text="", workers=1, keepalive_timeout=60, timeout=30):
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="korvan-nginx-"))
        # Started by root, nginx runs its workers as nobody: they must read the root.
        self.work.chmod(0o755)
        self.root = self.work / "www"
        for name, data in files.items():
            path = self.root / name.lstrip("/")
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
        self.root.mkdir(exist_ok=True)
        for entry in self.root.rglob("*"):
            entry.chmod(0o755 if entry.is_dir() else 0o644)
        self.root.chmod(0o755)
        self.port = free_port()
        temp = "\n".join(f"  {kind}_temp_path {self.work}/{kind};"
                          for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        self.conf = self.work / "nginx.conf"
        self.conf.write_text(f"""daemon off;
worker_processes {workers};
pid {self.work}/nginx.pid;
error_log {self.work}/error.log;
events {{ worker_connections 4096; }}
http {{
  access_log off;
  default_type application/octet-stream;
  keepalive_requests 1000000;
  keepalive_timeout {keepalive_timeout};
{temp}
  server {{
    listen 127.0.0.1:{self.port};
    root {self.root};
{server_text}
  }}
}}
""")
        self.process = subprocess.Popen(["nginx", "-p", str(self.work), "-c", str(self.conf)],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_for_listener(self.port, timeout=timeout):
            self.stop()
            raise RuntimeError("nginx did not start listening: " + self.error_log())

    def error_log(self):
        log = self.work / "error.log"
        return log.read_text(errors="replace") if log.exists() else ""

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()  # the master then ends its workers
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.work, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
