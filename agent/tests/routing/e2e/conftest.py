import sys
import pathlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[4] / "testbench"))
