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

// Configuration dialog (one template for both languages).
#define IDD_SETTINGS 234
#define IDB_SETTINGS_BANNER 236
#define IDC_CSPIP 1085
#define IDC_CSPPORT 1086
#define IDC_LDAP_ADDRESS 1087
#define IDC_KEYDB_DIR 1088
#define IDC_KEYDB_DIR30 1089
#define IDC_LOG_DIR 1090
#define IDC_IDLE_TIME 1091
#define IDC_ADDR_SLOTS 1092
#define IDC_LOCATION 1093
#define IDC_SSL_PORT 1094
#define IDC_NUM_SLOTS 1099
#define IDC_CERT_VERIFY_CHECK 1102
#define IDC_LOG_WARNING 1103
#define IDC_LOG_ENABLE 1104
#define IDC_SSL_LOG_WARNING 1105
#define IDC_TRAY_ICON_CHECK 1120
#define IDC_LOG_INFO 1123
#define IDC_LOG_TRACE 1124
#define IDC_SSL_LOG_INFO 1127
#define IDC_SSL_LOG_TRACE 1128
#define IDC_APPLY 3045
#define IDC_DEFAULT 3046
#define IDC_OPEN_LOG_FOLDER 3047

// Auto-close dialog.
#define IDD_AUTO_CLOSE_KOREAN 2206
#define IDD_AUTO_CLOSE_ENGLISH 2207
#define IDC_USE_AUTO_CLOSE 3076
