// How the decoder, the copy walker and the free walker group the value kinds
// whose forms they share.
#ifndef KORVAN_ASN_KIND_FORMS_H
#define KORVAN_ASN_KIND_FORMS_H

#include <cstdint>

#include "asn_table.h"

namespace kinds {

// Values whose type is not fixed where they stand: kept as encodings.
constexpr bool open_type(uint32_t kind) {
    return kind == KIND_ANY || kind == 45 || kind == 46 || kind == KIND_OPEN_TYPE || kind == KIND_OPEN_CONTAINED ||
           kind == KIND_OPEN_CONTAINED_ALT;
}

// Nodes that keep the previous node after the next one.
constexpr bool doubly_linked(uint32_t kind) {
    return kind == KIND_SET_OF_DLIST || kind == KIND_SEQUENCE_OF_DLIST || kind == KIND_SET_OF_HEADED ||
           kind == KIND_SEQUENCE_OF_HEADED || (kind >= 38 && kind <= 44) || kind == 46;
}

// Lists whose field is a head {first node; last node}.
constexpr bool headed(uint32_t kind) {
    return kind == KIND_SET_OF_HEADED || kind == KIND_SEQUENCE_OF_HEADED;
}

// The form of one piece of a string held as a list of pieces (31-46).
enum class PieceForm { None, Counted, Inline, Text };
constexpr PieceForm piece_form(uint32_t kind) {
    switch (kind) {
    case 31:
    case 33:
    case 37:
    case 38:
    case 40:
    case 44:
    case 45:
    case 46:
        return PieceForm::Counted;
    case 32:
    case 34:
    case 35:
    case 39:
    case 41:
    case 42:
        return PieceForm::Inline;
    case 36:
    case 43:
        return PieceForm::Text;
    default:
        return PieceForm::None;
    }
}

// Pieces whose length counts bits.
constexpr bool piece_in_bits(uint32_t kind) {
    return kind == 33 || kind == 34 || kind == 40 || kind == 41;
}

// An OBJECT IDENTIFIER whose contents lie inside its record.
inline bool inline_oid(const AsnTypeDesc *desc) {
    return (desc->kind == KIND_OBJECT_IDENTIFIER || desc->kind == KIND_RELATIVE_OID) &&
           (desc->descFlags & DESC_SIZE_BOUND) && desc->bound != -1;
}

}  // namespace kinds

#endif
