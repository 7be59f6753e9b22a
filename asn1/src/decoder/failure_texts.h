// The short texts that the exports log beside a failed decode's or encode's
// runtime code.
#ifndef KORVAN_ASN_FAILURE_TEXTS_H
#define KORVAN_ASN_FAILURE_TEXTS_H

namespace api {

// A text for each runtime code a decode reports; a general one for the rest.
const char *decode_failure_text(int runtimeCode);
// The same for an encode.
const char *encode_failure_text(int runtimeCode);

}  // namespace api

#endif
