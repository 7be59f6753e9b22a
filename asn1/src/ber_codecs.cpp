// The BER and DER codec entries that the module link installs. The codecs
// themselves are not part of the library yet: the family stays empty, so
// asking for DER reports the rules as unavailable (runtime code 23).
#include "asn_objsets.h"

extern "C" AsnCodecFamily asn_ber_codecs(void) {
    return {nullptr, nullptr};
}
