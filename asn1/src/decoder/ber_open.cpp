// Open types (ANY and the table-constrained open type): the value is kept as
// its complete encoding, identifier and length octets included, for the
// application or a later decode.
#include <cstring>

#include "asn_support.h"
#include "ber_decoder.h"

namespace ber {

namespace {

void keep(Decoder &d, const AsnTypeDesc *desc, unsigned char *field, uint32_t start, uint32_t end) {
    uint32_t length = end - start;
    unsigned char *copy = nullptr;
    if (length) {
        copy = static_cast<unsigned char *>(d.alloc(length));
        std::memcpy(copy, d.at(start), length);
    }
    if (desc->kind == KIND_OPEN_TYPE || desc->kind == KIND_OPEN_CONTAINED || desc->kind == KIND_OPEN_CONTAINED_ALT) {
        AsnOpenType open{};
        std::memcpy(&open, field, sizeof open);
        open.pdu = 0;
        open.length = length;
        open.encoding = copy;
        std::memcpy(field, &open, sizeof open);
        return;
    }
    asn_store_unsigned(d.ctx(), field, desc->lengthWidth, length, MSG_FIELD_TOO_SMALL);
    std::memcpy(field + desc->dataOffset, &copy, sizeof copy);
}

}  // namespace

void decode_open(Decoder &d, const AsnTypeDesc *desc, unsigned char *field, const Header &h, uint32_t end,
                 bool tagged) {
    if (!tagged) {
        // The header read to find this value is part of what is kept.
        uint32_t after = d.value_end(h, end);
        keep(d, desc, field, h.start, after);
        d.seek(after);
        return;
    }
    if (!h.constructed) d.fail(MSG_EXPLICIT_ON_PRIMITIVE);
    Extent extent = d.extent_of(h, end);
    uint32_t inner = extent.indefinite ? end : extent.end;
    if (d.at_end(extent)) {
        keep(d, desc, field, 0, 0);
        return;
    }
    Header value = d.read_header(inner);
    uint32_t after = d.value_end(value, inner);
    if (!extent.indefinite && after != extent.end) d.fail(MSG_OPEN_TYPE_NOT_FILLED);
    keep(d, desc, field, value.start, after);
    d.seek(after);
    d.finish(extent);
}

}  // namespace ber
