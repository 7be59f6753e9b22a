// Native integer fields: reading with sign extension and range-checked stores.
#include <cstring>

#include "asn_errors.h"
#include "asn_support.h"

namespace {

template <class T>
void store(void *field, T value) {
    std::memcpy(field, &value, sizeof value);
}

void raise_value(AsnContext *ctx, int messageId, uint64_t value) {
    asn_raise_via(ctx, messageId, &value);
}

}  // namespace

extern "C" {

int64_t asn_read_native_int(const void *field, unsigned width) {
    if (width < 2)
        return *static_cast<const int8_t *>(field);
    if (width < 4) {
        int16_t v;
        std::memcpy(&v, field, sizeof v);
        return v;
    }
    if (width > 7) {
        int64_t v;
        std::memcpy(&v, field, sizeof v);
        return v;
    }
    int32_t v;
    std::memcpy(&v, field, sizeof v);
    return v;
}

// After a continuable raise (report mode) the value is stored all the same.
void asn_store_unsigned(AsnContext *ctx, void *field, unsigned width, uint64_t value, int messageId) {
    switch (width) {
    case 8:
        store(field, value);
        return;
    case 4:
        if (value > UINT32_MAX)
            raise_value(ctx, messageId, value);
        store(field, static_cast<uint32_t>(value));
        return;
    case 2:
        if (value > UINT16_MAX)
            raise_value(ctx, messageId, value);
        store(field, static_cast<uint16_t>(value));
        return;
    case 1:
        if (value > UINT8_MAX)
            raise_value(ctx, messageId, value);
        store(field, static_cast<uint8_t>(value));
        return;
    default:
        raise_value(ctx, MSG_BAD_FIELD_WIDTH, width);
    }
}

void asn_store_signed(AsnContext *ctx, void *field, unsigned width, int64_t value, int messageId) {
    switch (width) {
    case 8:
        store(field, value);
        return;
    case 4:
        if (value < INT32_MIN || value > INT32_MAX)
            raise_value(ctx, messageId, static_cast<uint64_t>(value));
        store(field, static_cast<int32_t>(value));
        return;
    case 2:
        if (value < INT16_MIN || value > INT16_MAX)
            raise_value(ctx, messageId, static_cast<uint64_t>(value));
        store(field, static_cast<int16_t>(value));
        return;
    case 1:
        if (value < INT8_MIN || value > INT8_MAX)
            raise_value(ctx, messageId, static_cast<uint64_t>(value));
        store(field, static_cast<int8_t>(value));
        return;
    default:
        raise_value(ctx, MSG_BAD_FIELD_WIDTH, width);
    }
}

}  // extern "C"
