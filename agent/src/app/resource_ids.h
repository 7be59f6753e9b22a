// Resource ids of Pelorin.exe, shared by the resource script and the code.
#pragma once

// Strings: Korean text at n, English at n + 1 unless noted.
#define IDS_TRAY_TIP 1
#define IDS_PRODUCT_CODE 2  // named to servers in the KORVANPRODUCTNAME line
#define IDS_WINDOW_TITLE 103
#define IDS_WINDOW_CLASS 109
#define IDS_CERT_WARNING_OPENING 166  // subject and issuer (two %s) of an unverified server
#define IDS_SECURE_SLOTS_FAILED 110   // English form at IDS_SECURE_SLOTS_FAILED_EN
#define IDS_SECURE_SLOTS_FAILED_EN 1143
#define IDS_HOST_SLOTS_FAILED 386
#define IDS_MUTEX_FAILED 388
#define IDS_COOKIE_SLOTS_FAILED 392
#define IDS_ADDR_SLOTS_FAILED 394

// Menu and accelerator table of the agent window.
#define IDR_AGENT_MENU 109
#define IDR_AGENT_ACCELERATORS 109
#define IDM_SESSION_INFO 32771
#define IDM_PROXY_SETTING 32772
#define IDM_NOTHING 32773
#define IDM_NETSCAPE_SETTING 32774
#define IDM_AUTO_CLOSE 32775
#define IDM_CONF_SETTING 32777
#define IDM_ABOUT 2903
#define IDM_EXIT 2904

// Icons and bitmaps.
#define IDI_TRAY_NORMAL 224
#define IDI_AGENT 232
#define IDI_TRAY_SSL_OPENING 4110
#define IDB_ABOUT_LOGO 188
#define IDB_ABOUT_BANNER 189

// About box.
#define IDD_ABOUT_KOREAN 187
#define IDD_ABOUT_ENGLISH 190
#define IDC_SYSTEM_INFO 3057

// Server-certificate warning.
#define IDD_CERT_WARNING_KOREAN 4015
#define IDD_CERT_WARNING_ENGLISH 4016
#define IDC_VIEW_CERTIFICATE 3083
#define IDC_CONTINUE 3084
#define IDC_STOP 3085
#define IDC_WARNING_MESSAGE 3086

// Wait box of the Netscape proxy command.
#define IDD_WAIT_KOREAN 202
#define IDD_WAIT_ENGLISH 2203
