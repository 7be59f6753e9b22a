// The Windows version and Internet Explorer's protected mode, as the agent and the other
// deliverables that carry its routines test them.
#pragma once

// Windows NT 6 or later: the version read with the extended version record, else with the
// short one; false when both fail.
bool IsWindowsNt6OrLater();
// 1 when a page running under Internet Explorer's protected mode could not reach the
// window, so the loopback control channel is needed; unknown counts as protected. 0 before
// Windows NT 6.
int IsIEProtectedMode();
