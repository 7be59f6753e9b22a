// Resource ids of Dornell.dll, shared by the resource script and the code.
#pragma once

#define IDB_LOCK_PICTURE 101
#define IDD_PIN 103
#define IDC_PIN_EDIT 1000
#define IDC_PIN_PROMPT 1001

#define IDS_PIN_BOX_CAPTION 201
#define IDS_PIN_EMPTY 202
#define IDS_PIN_TOO_LONG 203
