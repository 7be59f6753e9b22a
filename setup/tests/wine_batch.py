"""Several registry changes, a program and registry reads in one Wine start: every
`wine` start costs seconds on a loaded machine, so a test's steps run as one batch file
(reg import, the program, reg export) and the exported keys are read here."""
import pathlib
import subprocess
import tempfile

from korvan_bench import DRIVE_C, windows_path, wine_command, wine_env


def wine_path(path):
    """The Windows form of any host path: inside the prefix's drive C as C:, else Z:."""
    path = pathlib.Path(path).resolve()
    try:
        return windows_path(path)
    except ValueError:
        return "Z:" + str(path).replace("/", "\\")


def _reg_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def reg_file(keys):
    """A REGEDIT4 file that sets the values given: {key: {name: value}}, a value being text
    (REG_SZ), an int (REG_DWORD), bytes (REG_BINARY) or None (deleted). A key mapped to
    None is deleted whole."""
    lines = ["REGEDIT4", ""]
    for key, values in keys.items():
        if values is None:
            lines += [f"[-{key}]", ""]
            continue
        lines.append(f"[{key}]")
        for name, value in values.items():
            if value is None:
                data = "-"
            elif isinstance(value, bool) or isinstance(value, int):
                data = f"dword:{value:08x}"
            elif isinstance(value, bytes):
                data = "hex:" + ",".join(f"{b:02x}" for b in value)
            else:
                data = _reg_string(value)
            lines.append(f"{_reg_string(name)}={data}")
        lines.append("")
    return "\r\n".join(lines) + "\r\n"


def _unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            i += 1
        out.append(text[i])
        i += 1
    return "".join(out)


def parse_export(text):
    """{name: value} of the first key of a `reg export` file (text, int or bytes; the
    default value under the name "")."""
    values = {}
    logical = []
    for raw in text.splitlines():
        if logical and logical[-1].endswith("\\"):
            logical[-1] = logical[-1][:-1] + raw.strip()
        else:
            logical.append(raw)
    seen_key = False
    for line in logical:
        if line.startswith("["):
            if seen_key:
                break
            seen_key = True
            continue
        if line.startswith("@="):
            name, data = "", line[2:]  # the key's default value
        elif line.startswith('"') and "=" in line:
            end = 1
            while line[end] != '"':
                end += 2 if line[end] == "\\" else 1
            name, data = _unescape(line[1:end]), line[end + 2:]
        else:
            continue
        if data.startswith('"'):
            values[name] = _unescape(data[1:-1])
        elif data.startswith("dword:"):
            values[name] = int(data[6:], 16)
        elif data.startswith("hex:"):
            values[name] = bytes(int(b, 16) for b in data[4:].split(",") if b)
        elif data.startswith("hex("):
            values[name] = bytes(int(b, 16) for b in data.split(":", 1)[1].split(",") if b)
    return values


def run_lines(folder, lines, timeout=240, env=None, cwd=None):
    """Runs batch-file lines in one Wine start, from run.bat in folder (under drive C)."""
    (folder / "run.bat").write_text("\r\n".join(["@echo off", *lines]) + "\r\n", encoding="ascii", newline="")
    # The output goes to a file, never a pipe: a Wine process started on the way (the
    # desktop, a service) inherits the handles and would hold a pipe open long after.
    with open(folder / "run.log", "wb") as log:
        subprocess.run(wine_command("cmd", "/c", windows_path(folder / "run.bat")), env=env or wine_env(),
                       stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, timeout=timeout, cwd=cwd)


def import_line(folder, name, keys):
    """A batch line that imports `keys` (see reg_file) from folder/name."""
    (folder / name).write_text(reg_file(keys), encoding="ascii", newline="")
    return f'reg import "{windows_path(folder / name)}"'


def export_line(key, path):
    return f'reg export "{key}" "{windows_path(path)}" /y'


def read_export(path):
    """The values of an exported key ({} when the key was missing)."""
    return parse_export(path.read_bytes().decode("utf-16")) if path.exists() else {}


def run_batch(steps, imports=None, exports=(), timeout=240, env=None, cwd=None):
    """Runs in one Wine start: reg import of `imports` (see reg_file), then each step (a
    command line), then reg export of each key in `exports`. Returns the exported keys'
    values, {key: {name: value}} ({} for a key that is missing)."""
    with tempfile.TemporaryDirectory(dir=DRIVE_C, prefix="batch-") as folder:
        folder = pathlib.Path(folder)
        lines = [import_line(folder, "in.reg", imports)] if imports else []
        lines += steps
        lines += [export_line(key, folder / f"out{i}.reg") for i, key in enumerate(exports)]
        run_lines(folder, lines, timeout=timeout, env=env, cwd=cwd)
        return {key: read_export(folder / f"out{i}.reg") for i, key in enumerate(exports)}
