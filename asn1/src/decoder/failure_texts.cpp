// The short texts that the exports log beside a failed decode's or encode's
// runtime code.
#include "failure_texts.h"

#include "asn_errors.h"

namespace api {

const char *decode_failure_text(int runtimeCode) {
    switch (runtimeCode) {
    case ASN_RC_NEGATIVE_UNSIGNED:
        return "a negative number for an unsigned field";
    case ASN_RC_MORE_INPUT:
        return "the encoding ends before the value";
    case ASN_RC_DATA_ERROR:
        return "the encoding is malformed";
    case ASN_RC_COMPONENT_ERROR:
        return "the outermost tag is not the PDU's";
    case ASN_RC_LIMIT:
        return "a length or count beyond the limits";
    default:
        return "decoding failed";
    }
}

const char *encode_failure_text(int runtimeCode) {
    switch (runtimeCode) {
    case ASN_RC_COMPONENT_ERROR:
        return "a component is not allowed";
    case ASN_RC_LIMIT:
        return "a length or count beyond the limits";
    case ASN_RC_BAD_VALUE:
        return "a value is missing";
    case ASN_RC_BAD_TIME:
        return "a time is not valid";
    case 13:  // the row of a value kind that has no encoding
        return "a value of a kind that has no encoding";
    case ASN_RC_BAD_FIELD_SIZE:
        return "a field has a width the runtime does not handle";
    case ASN_RC_TOO_MANY:
        return "more elements than the field can hold";
    case ASN_RC_INTERNAL:
        return "internal error";
    default:
        return "encoding failed";
    }
}

}  // namespace api
