// Resource ids of Brisca.dll. Each text and dialog comes in a pair: Korean at n, English at n + 1.
#pragma once

#define IDD_SELECT_CERTIFICATE 100
#define IDD_VIEW_CERTIFICATE 110

// Controls of the selection dialog, as Brisca.h gives them to the programs that drive it.
#define IDC_CERTIFICATE_LIST 1001
#define IDC_VIEW_CERTIFICATE 1002
#define IDC_PASSWORD 1003
#define IDC_STATUS 1004

// Fields of the certificate viewer.
#define IDC_VIEW_SUBJECT 1101
#define IDC_VIEW_ISSUER 1102
#define IDC_VIEW_NOT_BEFORE 1103
#define IDC_VIEW_NOT_AFTER 1104
#define IDC_VIEW_SERIAL 1105
#define IDC_VIEW_SHA1 1106
#define IDC_VIEW_SHA256 1107

#define IDS_COLUMN_NAME 2000
#define IDS_COLUMN_ISSUER 2002
#define IDS_COLUMN_EXPIRES 2004
#define IDS_WRONG_PASSWORD 2010
#define IDS_NO_SELECTION 2012
#define IDS_KEY_UNREADABLE 2014
#define IDS_KEY_UNSUPPORTED 2016
#define IDS_KEY_MISMATCH 2018
#define IDS_NO_CERTIFICATES 2020
#define IDS_OUT_OF_MEMORY 2022
