// The servers' class and interface identifiers, defined once.
#include <initguid.h>

#include "HexmireServers.h"
