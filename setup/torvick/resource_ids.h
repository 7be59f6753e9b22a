// Resource ids of Torvick.exe.
#pragma once

#define IDR_TORVICK_MENU 101
#define IDD_ABOUT 103
#define IDM_EXIT 40001
#define IDM_ABOUT 40002
