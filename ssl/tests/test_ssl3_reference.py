"""The committed SSL 3.0 reference vectors are exactly what the hashlib script computes."""
import pathlib
import subprocess
import sys

HERE = pathlib.Path(__file__).parent


def test_committed_vectors_match_the_hashlib_script():
    generated = subprocess.run([sys.executable, str(HERE / "ssl3_reference.py")], check=True,
                               capture_output=True, text=True).stdout
    assert generated == (HERE / "ssl3_reference_vectors.h").read_text()
