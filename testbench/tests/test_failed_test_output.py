"""tools/failed-test-output: the end of each failing test's output, from CTest's own log."""
import subprocess
import textwrap

from korvan_bench import SOURCE


def test_shows_the_last_lines_of_each_failing_test_and_nothing_of_the_passing(tmp_path):
    (tmp_path / "CMakeLists.txt").write_text(textwrap.dedent("""
        cmake_minimum_required(VERSION 3.20)
        project(digest NONE)
        enable_testing()
        add_test(NAME quiet.pass COMMAND sh -c "echo all-well")
        add_test(NAME loud.fail COMMAND sh -c "seq 1 100 | sed s/^/line-/; echo last-words; exit 3")
        add_test(NAME stuck COMMAND sh -c "echo waiting; sleep 30")
        set_tests_properties(stuck PROPERTIES TIMEOUT 1)
    """))
    build = tmp_path / "build"
    subprocess.run(["cmake", "-S", str(tmp_path), "-B", str(build)], check=True, capture_output=True)
    ran = subprocess.run(["ctest", "--test-dir", str(build), "-j", "3"], capture_output=True, text=True)
    assert ran.returncode != 0

    out = subprocess.run([str(SOURCE / "tools" / "failed-test-output"), str(build), "5"],
                         check=True, capture_output=True, text=True).stdout
    loud = out.split("---- loud.fail\n", 1)[1].split("----", 1)[0].splitlines()
    assert loud[:5] == ["line-97", "line-98", "line-99", "line-100", "last-words"]
    assert "Test Failed." in loud and "line-96" not in out
    assert "waiting" in out.split("---- stuck\n", 1)[1]
    assert "quiet.pass" not in out and "all-well" not in out


def test_prints_nothing_after_a_run_without_failures(tmp_path):
    (tmp_path / "CMakeLists.txt").write_text(
        "cmake_minimum_required(VERSION 3.20)\nproject(clean NONE)\nenable_testing()\n"
        "add_test(NAME fine COMMAND true)\n")
    build = tmp_path / "build"
    subprocess.run(["cmake", "-S", str(tmp_path), "-B", str(build)], check=True, capture_output=True)
    subprocess.run(["ctest", "--test-dir", str(build)], check=True, capture_output=True)
    out = subprocess.run([str(SOURCE / "tools" / "failed-test-output"), str(build)],
                         check=True, capture_output=True, text=True).stdout
    assert out == ""
