// The location chain of a decode: one path frame per value being decoded,
// read by the message texts to say where a fault lies.
#ifndef KORVAN_ASN_BER_LOCATION_H
#define KORVAN_ASN_BER_LOCATION_H

#include "asn_errors.h"
#include "asn_support.h"

namespace ber {

// How the parent names the value it hands to the value step.
struct Naming {
    const char *name = nullptr;  // component identifier, when the table has it
    int32_t number = 0;          // component number or element index, from 1
    uint8_t kind = 0;            // PathFrame kind: 1 for an element of a list
};

class Location {
public:
    Location(AsnContext *ctx, const AsnTypeDesc *desc, Naming naming = {}) : ctx_(ctx) {
        frame_.parent = ctx->currentFrame;
        frame_.componentName = naming.name;
        frame_.typeName = desc ? (desc->nameRef ? desc->nameRef : asn_type_name(desc)) : nullptr;
        frame_.elementNumber = naming.number;
        frame_.ctx = ctx;
        frame_.kind = naming.kind;
        ctx->currentFrame = &frame_;
    }
    ~Location() { ctx_->currentFrame = frame_.parent; }
    Location(const Location &) = delete;
    Location &operator=(const Location &) = delete;

private:
    AsnContext *ctx_;
    PathFrame frame_{};
};

}  // namespace ber

#endif
