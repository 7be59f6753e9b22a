// The library's shell. Its exported API is added with the codecs; until
// then the DLL carries the runtime and its specification table.
#include "asn_context.h"

extern "C" const AsnSpecHeader *asn_library_table(void) {
    return &korvan_spec_table;
}
