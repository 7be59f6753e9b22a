/*
 * Numeric resource identifiers shared by the module's resource script and code.
 */
#pragma once

#define IDS_PROJNAME 100
#define IDB_PELORIN 101
#define IDR_PELORIN 102
