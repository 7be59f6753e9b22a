// Resource ids of Ferrow.ocx.
#pragma once

#define IDS_FERROW_CONTROL 1
#define IDS_FERROW_PAGE 2
#define IDB_FERROW_TOOLBOX 1
#define IDD_ABOUTBOX_FERROW 1
#define IDD_PROPPAGE_FERROW 200
#define IDS_FERROW_PAGE_CAPTION 200
