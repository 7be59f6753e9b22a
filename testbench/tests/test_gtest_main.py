"""The Windows test programs' entry point: their other threads are gone before they end,
and their exit code is RUN_ALL_TESTS's."""
from korvan_bench import BIN, wine


def test_threads_left_by_the_tests_are_stopped_before_the_program_ends():
    r = wine(BIN / "gtest_main_probe.exe")
    assert r.returncode == 0, r.stdout
    assert "[  PASSED  ] 1 test." in r.stdout
    assert "threads at exit: 1\n" in r.stdout


def test_a_failing_test_still_ends_the_program_with_1():
    r = wine(BIN / "gtest_main_probe.exe", "--gtest_also_run_disabled_tests")
    assert r.returncode == 1, r.stdout
    assert "asked to fail" in r.stdout and "threads at exit: 1\n" in r.stdout
