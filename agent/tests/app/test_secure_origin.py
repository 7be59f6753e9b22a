"""The Java origin's start as the end-to-end tests see it: an origin whose JVM ends before
it listens fails the test with its exit status and what it printed, and, when the JVM wrote
a fatal error report, with the report's first lines (the JVM's crash reason and its command
line, which it does not print)."""
import os

import pytest

from conftest import SecureOrigin

CASES = [
    # The origin itself ends: it was given no certificate.
    pytest.param("", 1, "NullPointerException", False, id="the origin ends"),
    # The JVM ends in a fatal error of its own, leaving its report.
    pytest.param("-Xmx4m -XX:+CrashOnOutOfMemoryError", -6, "OutOfMemory encountered", True, id="the JVM aborts"),
]


@pytest.mark.parametrize("java_options, status, printed, report", CASES)
def test_an_origin_that_ends_before_it_listens_fails_with_what_it_left(monkeypatch, java_options, status, printed,
                                                                       report):
    monkeypatch.setenv("JDK_JAVA_OPTIONS", f"{os.environ.get('JDK_JAVA_OPTIONS', '')} {java_options}".strip())
    with pytest.raises(pytest.fail.Exception) as failure:
        SecureOrigin()
    message = str(failure.value)
    assert message.startswith(f"the Java origin did not start (exit status {status}):\n")
    assert printed in message
    assert ("Command Line: " in message) == report
    assert ("S U M M A R Y" in message) == report
