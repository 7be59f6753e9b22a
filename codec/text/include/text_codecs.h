// Base64 and hex codecs shared by Spindra and KorvanSession. Each library
// compiles its own copy, so neither loads the other.
#pragma once

#include <string_view>

namespace korvan::codec {

// RFC 4648 alphabet, "=" padding, no line breaks. Writes 4 x ceil(count / 3)
// characters and a terminating zero; returns the number of characters.
// A count of zero or less writes only the terminating zero.
int Base64Encode(char *out, const unsigned char *in, int count);

// The part of a base64 text the decoder reads: leading blanks (space, TAB)
// skipped, trailing blanks and line characters (space, TAB, CR, LF, "-")
// stripped while more than three characters remain.
std::string_view TrimBase64Text(const char *in, int length);

// Decodes length characters of base64 text into out, which needs room for
// 3 x (trimmed length / 4) bytes: pad groups are written in full. Returns the
// number of data bytes, or -1 when the trimmed length is not a multiple of
// four or a group holds a character outside the alphabet and "=".
int Base64Decode(unsigned char *out, const char *in, int length);

// Upper-case hex, two characters per byte, always zero-terminated.
// Returns 2 x length (0 for a length of zero or less).
int EncodeHex(char *out, const unsigned char *in, int length);

// Reads length / 2 character pairs; "0"-"9" and "A"-"F" are digits, any other
// character counts as a zero nibble. An odd last character is ignored.
// Returns the number of bytes written (0 for a length below 2).
int DecodeHex(unsigned char *out, const char *in, int length);

}  // namespace korvan::codec
