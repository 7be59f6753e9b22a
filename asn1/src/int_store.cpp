// Native integer fields: reading with sign extension and range-checked stores.
#include <cstring>
#include <limits>
#include <type_traits>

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
    return asn_read_width<int8_t, int16_t, int32_t, int64_t>(field, width);
}

}  // extern "C"

namespace {

// Stores value in a field of `width` bytes when it fits the range of that
// width's type; after a continuable raise (report mode) it is stored anyway.
template <template <class> class Pick, class Value>
void store_checked(AsnContext *ctx, void *field, unsigned width, Value value, int messageId) {
    auto put = [&](auto typed) {
        using T = decltype(typed);
        if (value < static_cast<Value>(std::numeric_limits<T>::min()) ||
            value > static_cast<Value>(std::numeric_limits<T>::max()))
            raise_value(ctx, messageId, static_cast<uint64_t>(value));
        store(field, static_cast<T>(value));
    };
    switch (width) {
    case 8:
        store(field, value);
        return;
    case 4:
        put(typename Pick<int32_t>::type{});
        return;
    case 2:
        put(typename Pick<int16_t>::type{});
        return;
    case 1:
        put(typename Pick<int8_t>::type{});
        return;
    default:
        raise_value(ctx, MSG_BAD_FIELD_WIDTH, width);
    }
}

template <class T>
struct AsSigned {
    using type = T;
};
template <class T>
struct AsUnsigned {
    using type = std::make_unsigned_t<T>;
};

}  // namespace

extern "C" {

void asn_store_unsigned(AsnContext *ctx, void *field, unsigned width, uint64_t value, int messageId) {
    store_checked<AsUnsigned>(ctx, field, width, value, messageId);
}

void asn_store_signed(AsnContext *ctx, void *field, unsigned width, int64_t value, int messageId) {
    store_checked<AsSigned>(ctx, field, width, value, messageId);
}

}  // extern "C"
