// Resource ids of KPLSetup.exe. Every text has a Korean form at n and an English one at
// n + 1.
#pragma once

#define IDD_PROGRESS 101
#define IDC_PROGRESS_TEXT 1000
#define IDC_PROGRESS_BAR 1001

// Message boxes: IDS_MESSAGE_BASE + 2 * kind.
#define IDS_MESSAGE_BASE 2000
#define IDS_UNINSTALL_CONFIRM 2200
// Progress texts: base + 2 * step.
#define IDS_INSTALL_STEP_BASE 3000
#define IDS_UNINSTALL_STEP_BASE 3100
