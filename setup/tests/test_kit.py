"""The install kit that tools/run installs the suite from (tools/make-kit): every file of the
kit's list, which setup_tests holds to the installer's own names, with the programs, libraries
and plug-in class this build made."""
import subprocess

from conftest import kit_files
from korvan_bench import BIN, SOURCE, SYSTEM32, wine_env


def test_the_kit_holds_every_listed_file_with_what_this_build_made(tmp_path):
    kit = tmp_path / "kit"
    r = subprocess.run([str(SOURCE / "tools" / "make-kit"), str(BIN), str(kit)], env=wine_env(), capture_output=True,
                       text=True)
    assert r.returncode == 0, r.stdout + r.stderr
    folders = kit_files("folder")
    assert {p.name for p in kit.iterdir() if p.is_dir()} == set(folders)
    files = [name for name in kit_files() if name not in folders]
    assert {p.name for p in kit.iterdir() if p.is_file()} == set(files)

    built = [name for name in files if (BIN / name).is_file()]
    assert {"Tamsel.dll", "Pelorin.exe", "KPLSetup.exe", "NPKorvanPLS.dll", "ProxyPlugin.class"} <= set(built)
    for name in built:
        assert (kit / name).read_bytes() == (BIN / name).read_bytes(), name
    assert (kit / "msvcrt.dll").read_bytes() == (SYSTEM32 / "msvcrt.dll").read_bytes()
