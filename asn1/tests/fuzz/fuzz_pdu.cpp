// libFuzzer target: any PDU of the table under BER, DER or CER. Input: the PDU number (two
// bytes, big-endian, taken modulo the PDU count), an option byte, then the encoding.
// Option bits: 0-1 the rules (0 BER, 1 DER, 2 CER, 3 DER lenient), 2 relaxed BER, 3 table
// constraints with open types decoded at once, 4 every open type at the end, 5 open types
// into their typed form, 6 strict, 7 the constraint check after the decode. A value that
// encodes again decodes and encodes to the same octets.
#include "fuzz_decode.h"

namespace {

constexpr int kRules[4] = {ASN_BER, ASN_DER, ASN_CER, ASN_DER};

uint32_t flags_of(uint8_t options) {
    uint32_t flags = asn1fuzz::kLibraryFlags;
    if ((options & 3) == 3) flags |= asn1fuzz::kLenient;
    if (options & 0x04) flags |= 0x400;
    if (options & 0x08) flags |= 0x2000;
    if (options & 0x10) flags |= 0x2000 | 0x40000;
    if (options & 0x20) flags |= 0x400000;
    if (options & 0x40) flags |= 0x20000000;
    if (options & 0x80) flags &= ~0x800u;
    return flags;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    const int pdus = korvan_schema_table.pduCount;
    const int pdu = ((data[0] << 8 | data[1]) % pdus) + 1;
    asn1fuzz::decode_and_check(pdu, kRules[data[2] & 3], flags_of(data[2]), data + 3, size - 3, false);
    return 0;
}
