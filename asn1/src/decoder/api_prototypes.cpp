// On the 32-bit build the time exports take and give a 4-byte `long`, as
// their callers push and read it; these assertions keep the prototypes so.
// (The exports are cdecl: their names carry no decoration to check.)
#include <type_traits>

#include "KorvanASN.h"

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(long) == 4, "callers push a 4-byte long");
static_assert(std::is_same_v<decltype(&KVL_ASN_UTCTimeToTime), long (*)(const AsnTime *)>);
static_assert(std::is_same_v<decltype(&KVL_ASN_GenTimeToTime), long (*)(const AsnTime *)>);
static_assert(std::is_same_v<decltype(&KVL_ASN_TimeToUTCTime), int (*)(long, AsnTime *)>);
static_assert(std::is_same_v<decltype(&KVL_ASN_TimeToGenTime), int (*)(long, AsnTime *)>);
#endif
