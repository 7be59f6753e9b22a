// The message table and the raise.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "asn_errors.h"
#include "asn_trace.h"

namespace {

// Rows indexed by message id. A text starting with "0" gets the direction
// letter (D decoding, E encoding) in front of it.
const AsnMessage kMessages[] = {
    /*   0 */ {"0000: no error", 0, 0x40},
    /*   1 */ {"0001: the caller's area is too small; its size is", 1, 0x23},
    /*   2 */ {"0002: the encoding of an open type is not in the table", 25, 0x20},
    /*   3 */ {"0003: PDU number outside the schema table:", 3, 0x63},
    /*   4 */ {"0004: a required argument is NULL", 6, 0x60},
    /*   5 */ {"0005: the schema table has another format:", 7, 0x63},
    /*   6 */ {"0006: the decoder reads schema tables of format", 7, 0x63},
    /*   7 */ {"0007: out of memory; bytes requested:", 8, 0x24},
    /*   8 */ {"0008: length outside the value:", 9, 0x03},
    /*   9 */ {"0009: DER and CER need a canonical time: seconds, a fraction without trailing zeros and Z", 12, 0x00},
    /*  10 */ {"0010: memory access fault, signal", 14, 0x23},
    /*  11 */ {"0011: integer too large for its field:", 10, 0x03},
    /*  12 */ {"0012: count too large:", 10, 0x04},
    /*  13 */ {"0013: a BIT STRING segment follows one with unused bits", 5, 0x00},
    /*  14 */ {"0014: the fault handler could not be restored", 19, 0x60},
    /*  15 */ {"0015: user constraint check failed with", 17, 0x23},
    /*  16 */ {"0016: value not permitted:", 17, 0x23},
    /*  17 */ {"0017: value not permitted:", 17, 0x24},
    /*  18 */ {"0018: REAL value not permitted:", 17, 0x25},
    /*  19 */ {"0019: value not permitted:", 17, 0x28},
    /*  20 */ {"0020: value not permitted:", 17, 0x26},
    /*  21 */ {"0021: value not permitted", 17, 0x20},
    /*  22 */ {"0022: value out of range:", 17, 0x23},
    /*  23 */ {"0023: value out of range:", 17, 0x24},
    /*  24 */ {"0024: REAL value out of range:", 17, 0x25},
    /*  25 */ {"0025: text not permitted:", 17, 0x28},
    /*  26 */ {"0026: text not permitted:", 17, 0x26},
    /*  27 */ {"0027: size out of range:", 17, 0x23},
    /*  28 */ {"0028: element count out of range:", 17, 0x23},
    /*  29 */ {"0029: character not in the permitted alphabet:", 17, 0x27},
    /*  30 */ {"0030: component present that must be absent", 17, 0x20},
    /*  31 */ {"0031: component absent that must be present", 17, 0x20},
    /*  32 */ {"0032: the value inside an open type cannot be copied", 44, 0x20},
    /*  33 */ {"0033: the open-type hook refused the copied value", 40, 0x20},
    /*  34 */ {"0034: value not in the information object set", 17, 0x20},
    /*  35 */ {"0035: the algorithm is outside every object set of its component", 17, 0x20},
    /*  36 */ {"0036: value outside its enumeration or inner-type constraint:", 17, 0x03},
    /*  37 */ {"0037: the context has no schema table", 20, 0x60},
    /*  38 */ {"0038: the constraint checker is not part of this build", 21, 0x60},
    /*  39 */ {"0039: field width not supported by this build", 15, 0x60},
    /*  40 */ {"0040: a negative number for an unsigned field", 2, 0x20},
    /*  41 */ {"0041: the open type does not carry its fixed type; it carries type", 17, 0x23},
    /*  42 */ {"0042: length exceeds what the runtime accepts", 10, 0x00},
    /*  43 */ {"0043: the open type's contents belong to no known type; type", 44, 0x23},
    /*  44 */ {"0044: nesting too deep:", 10, 0x23},
    /*  45 */ {"0045: the encoding ends before the value is complete", 4, 0x20},
    /*  46 */ {"0046: allocation of 0 bytes", 18, 0x20},
    /*  47 */ {"0047: allocation above the block size:", 18, 0x23},
    /*  48 */ {"0048: out of memory for a release-list node; bytes requested:", 8, 0x23},
    /*  49 */ {"0049: inconsistent memory call:", 18, 0x23},
    /*  50 */ {"0050: internal error:", 18, 0x23},
    /*  51 */ {"0051: unknown encoding rules code", 22, 0x60},
    /*  52 */ {"0052: encoding rules not supported:", 23, 0x66},
    /*  53 */ {"0053: no codec is linked for the rules", 23, 0x66},
    /*  54 */ {"0054: rules not linked:", 29, 0x66},
    /*  55 */ {"0055: feature not supported", 30, 0x20},
    /*  56 */ {"0056: feature not supported", 30, 0x20},
    /*  57 */ {"0057: not supported:", 31, 0x26},
    /*  58 */ {"0058: value of a kind without an encoding", 13, 0x20},
    /*  59 */ {"0059: not supported:", 35, 0x26},
    /*  60 */ {"0060: not supported:", 36, 0x26},
    /*  61 */ {"0061: the value comparison is not part of this build", 37, 0x20},
    /*  62 */ {"0062: no REAL codec is part of this library", 32, 0x20},
    /*  63 */ {"0063: feature not linked", 39, 0x20},
    /*  64 */ {"0064: type not supported:", 26, 0x26},
    /*  65 */ {"0065: feature not supported", 30, 0x20},
    /*  66 */ {"0066: rules not available:", 23, 0x66},
    /*  67 */ {"0067: not supported:", 97, 0x26},
    /*  68 */ {"0068: not supported:", 98, 0x26},
    /*  69 */ {"0069: SET component missing:", 5, 0x01},
    /*  70 */ {"0070: memory manager:", 86, 0x26},
    /*  71 */ {"0071: OBJECT IDENTIFIER contents empty or unterminated:", 10, 0x03},
    /*  72 */ {"0072: a NULL pointer where a value is required", 11, 0x00},
    /*  73 */ {"0073: malformed time", 12, 0x00},
    /*  74 */ {"0074: month out of range:", 12, 0x23},
    /*  75 */ {"0075: day out of range:", 12, 0x23},
    /*  76 */ {"0076: hour out of range:", 12, 0x23},
    /*  77 */ {"0077: minute out of range:", 12, 0x23},
    /*  78 */ {"0078: second out of range:", 12, 0x23},
    /*  79 */ {"0079: fraction of a second out of range:", 12, 0x23},
    /*  80 */ {"0080: more elements than the field can hold:", 16, 0x03},
    /*  81 */ {"0081: component encoded in no octets; component", 5, 0x03},
    /*  82 */ {"0082: stored encoding of length 0", 5, 0x00},
    /*  83 */ {"0083: open type without a value (no decoded value, or empty contents)", 5, 0x00},
    /*  84 */ {"0084: indefinite length not allowed under DER", 5, 0x00},
    /*  85 */ {"0085: non-minimal length octets:", 5, 0x03},
    /*  86 */ {"0086: mandatory component missing:", 5, 0x21},
    /*  87 */ {"0087: extension addition group incomplete; missing:", 5, 0x01},
    /*  88 */ {"0088: unexpected tag in position", 5, 0x23},
    /*  89 */ {"0089: open type holds a decoded value but encoding it was not asked for", 5, 0x00},
    /*  90 */ {"0090: open type without a PDU number", 5, 0x00},
    /*  91 */ {"0091: known-type value without its stored encoding", 5, 0x00},
    /*  92 */ {"0092: identifier not minimal (a long-form tag number below 31, or a leading empty group)", 5, 0x00},
    /*  93 */ {"0093: tag number above 16383:", 10, 0x03},
    /*  94 */ {"0094: NULL contents not empty", 5, 0x00},
    /*  95 */ {"0095: identifier octets too long:", 10, 0x03},
    /*  96 */ {"0096: INTEGER contents not minimal (a redundant leading octet)", 5, 0x00},
    /*  97 */ {"0097: OBJECT IDENTIFIER sub-identifier with a leading empty group (0x80)", 5, 0x00},
    /*  98 */ {"0098: OBJECT IDENTIFIER arc larger than 32 bits:", 10, 0x03},
    /*  99 */ {"0099: length larger than the decoder accepts:", 10, 0x24},
    /* 100 */ {"0100: count or length too large for its field:", 10, 0x23},
    /* 101 */ {"0101: end-of-contents octets malformed", 5, 0x00},
    /* 102 */ {"0102: integer field width not 1, 2, 4 or 8:", 15, 0x23},
    /* 103 */ {"0103: lengths do not nest (an inner value ends past or short of its outer value)", 5, 0x20},
    /* 104 */ {"0104: tag differs from the expected one:", 5, 0x02},
    /* 105 */ {"0105: outermost tag is not the PDU's:", 9, 0x22},
    /* 106 */ {"0106: BIT STRING unused-bit count wrong (above 7, or without contents octets)", 5, 0x00},
    /* 107 */ {"0107: malformed contents", 5, 0x00},
    /* 108 */ {"0108: malformed encoding", 5, 0x00},
    /* 109 */ {"0109: malformed encoding", 5, 0x00},
    /* 110 */ {"0110: malformed encoding", 5, 0x00},
    /* 111 */ {"0111: malformed encoding", 5, 0x00},
    /* 112 */ {"0112: malformed encoding", 5, 0x00},
    /* 113 */ {"0113: malformed encoding", 5, 0x00},
    /* 114 */ {"0114: malformed encoding", 5, 0x00},
    /* 115 */ {"0115: NUL character inside a NUL-terminated text", 5, 0x00},
    /* 116 */ {"0116: unexpected element with tag", 5, 0x02},
    /* 117 */ {"0117: SET component appears twice:", 5, 0x01},
    /* 118 */ {"0118: mandatory SEQUENCE component missing:", 5, 0x01},
    /* 119 */ {"0119: end-of-contents octets missing", 5, 0x20},
    /* 120 */ {"0120: indefinite length on a primitive encoding", 5, 0x20},
    /* 121 */ {"0121: constructed encoding expected", 5, 0x20},
    /* 122 */ {"0122: primitive encoding expected", 5, 0x20},
    /* 123 */ {"0123: no PDU has the tag", 5, 0x62},
    /* 124 */ {"0124: identifier and length octets longer than the decoder keeps:", 10, 0x23},
    /* 125 */
    {"0125: value cannot be decoded here (no destination, empty input window, no record, or a kind without a decoder):",
     18, 0x23},
    /* 126 */ {"0126: negative length argument:", 6, 0x63},
    /* 127 */ {"0127: end-of-contents octets where a value was expected", 5, 0x00},
    /* 128 */ {"0128: the value inside a tagged open type does not fill it", 5, 0x00},
    /* 129 */ {"0129: malformed encoding", 5, 0x00},
    /* 130 */ {"0130: inline OBJECT IDENTIFIER longer than 225 octets:", 10, 0x23},
    /* 131 */ {"0131: limit exceeded", 10, 0x23},
    /* 132 */ {"0132: limit exceeded", 10, 0x23},
    /* 133 */ {"0133: limit exceeded", 10, 0x23},
    /* 134 */ {"0134: internal error", 18, 0x20},
    /* 135 */ {"0135: malformed text:", 5, 0x26},
    /* 136 */ {"0136: invalid UTF-8 text", 5, 0x20},
    /* 137 */ {"0137: a component that must not appear is present", 5, 0x00},
    /* 138 */ {"0138: malformed encoding", 5, 0x01},
    /* 139 */ {"0139: value runs past the end of the outermost value; octets left:", 18, 0x23},
    /* 140 */ {"0140: memory manager:", 85, 0x26},
    /* 141 */ {"0141: wide-character contents not a whole number of characters; octets:", 5, 0x23},
    /* 142 */ {"0142: constructed OBJECT IDENTIFIER", 5, 0x20},
    /* 143 */ {"0143: output buffer too small; its size is", 1, 0x23},
    /* 144 */ {"0144: access fault", 14, 0x20},
    /* 145 */ {"0145: not supported:", 84, 0x26},
    /* 146 */ {"0146: out of memory; bytes requested:", 8, 0x23},
    /* 147 */ {"0147: internal stack misuse", 18, 0x60},
    /* 148 */ {"0148: limit exceeded", 10, 0x03},
    /* 149 */ {"0149: limit exceeded", 10, 0x04},
    /* 150 */ {"0150: value does not match its pattern:", 17, 0x26},
    /* 151 */ {"0151: value does not match its pattern", 17, 0x20},
    /* 152 */ {"0152: a pattern needs a pattern hook, and none is installed", 32, 0x20},
    /* 153 */ {"0153: constructed encoding of a value kept in the external store, at offset", 5, 0x23},
    /* 154 */ {nullptr, 18, 0x20},
    /* 155 */ {nullptr, 18, 0x20},
    /* 156 */ {nullptr, 18, 0x20},
    /* 157 */ {nullptr, 18, 0x20},
    /* 158 */ {nullptr, 18, 0x20},
    /* 159 */ {nullptr, 18, 0x20},
    /* 160 */ {nullptr, 18, 0x20},
    /* 161 */ {nullptr, 18, 0x20},
    /* 162 */ {nullptr, 18, 0x20},
    /* 163 */ {nullptr, 18, 0x20},
    /* 164 */ {nullptr, 18, 0x20},
    /* 165 */ {nullptr, 18, 0x20},
    /* 166 */ {nullptr, 18, 0x20},
    /* 167 */ {nullptr, 18, 0x20},
    /* 168 */ {nullptr, 18, 0x20},
    /* 169 */ {nullptr, 18, 0x20},
    /* 170 */ {nullptr, 18, 0x20},
    /* 171 */ {nullptr, 18, 0x20},
    /* 172 */ {nullptr, 18, 0x20},
    /* 173 */ {nullptr, 18, 0x20},
    /* 174 */ {nullptr, 18, 0x20},
    /* 175 */ {nullptr, 18, 0x20},
    /* 176 */ {nullptr, 18, 0x20},
    /* 177 */ {nullptr, 18, 0x20},
    /* 178 */ {nullptr, 18, 0x20},
    /* 179 */ {nullptr, 18, 0x20},
    /* 180 */ {"0180: nesting deeper than the limit:", 10, 0x23},
    /* 181 */ {"0181: constructed values nested deeper than the limit:", 10, 0x23},
    /* 182 */ {nullptr, 18, 0x20},
    /* 183 */ {nullptr, 18, 0x20},
    /* 184 */ {"0184: open type nested too deep:", 5, 0x23},
    /* 185 */ {nullptr, 18, 0x20},
    /* 186 */ {nullptr, 18, 0x20},
    /* 187 */ {nullptr, 18, 0x20},
    /* 188 */ {nullptr, 18, 0x20},
    /* 189 */ {nullptr, 18, 0x20},
    /* 190 */ {nullptr, 18, 0x20},
    /* 191 */ {nullptr, 18, 0x20},
    /* 192 */ {nullptr, 18, 0x20},
    /* 193 */ {nullptr, 18, 0x20},
    /* 194 */ {nullptr, 18, 0x20},
    /* 195 */ {nullptr, 18, 0x20},
    /* 196 */ {nullptr, 18, 0x20},
    /* 197 */ {nullptr, 18, 0x20},
    /* 198 */ {nullptr, 18, 0x20},
    /* 199 */ {nullptr, 18, 0x20},
    /* 200 */ {nullptr, 18, 0x20},
    /* 201 */ {nullptr, 18, 0x20},
    /* 202 */ {nullptr, 18, 0x20},
    /* 203 */ {nullptr, 18, 0x20},
    /* 204 */ {nullptr, 18, 0x20},
    /* 205 */ {nullptr, 18, 0x20},
    /* 206 */ {nullptr, 18, 0x20},
    /* 207 */ {nullptr, 18, 0x20},
    /* 208 */ {nullptr, 18, 0x20},
    /* 209 */ {nullptr, 18, 0x20},
    /* 210 */ {nullptr, 18, 0x20},
    /* 211 */ {nullptr, 18, 0x20},
    /* 212 */ {nullptr, 18, 0x20},
    /* 213 */ {nullptr, 18, 0x20},
    /* 214 */ {nullptr, 18, 0x20},
    /* 215 */ {nullptr, 18, 0x20},
    /* 216 */ {nullptr, 18, 0x20},
    /* 217 */ {nullptr, 18, 0x20},
    /* 218 */ {nullptr, 18, 0x20},
    /* 219 */ {nullptr, 18, 0x20},
    /* 220 */ {nullptr, 18, 0x20},
    /* 221 */ {nullptr, 18, 0x20},
    /* 222 */ {nullptr, 18, 0x20},
    /* 223 */ {nullptr, 18, 0x20},
    /* 224 */ {nullptr, 18, 0x20},
    /* 225 */ {nullptr, 18, 0x20},
    /* 226 */ {nullptr, 18, 0x20},
    /* 227 */ {nullptr, 18, 0x20},
    /* 228 */ {nullptr, 18, 0x20},
    /* 229 */ {nullptr, 18, 0x20},
    /* 230 */ {nullptr, 18, 0x20},
    /* 231 */ {nullptr, 18, 0x20},
    /* 232 */ {nullptr, 18, 0x20},
    /* 233 */ {nullptr, 18, 0x20},
    /* 234 */ {nullptr, 18, 0x20},
    /* 235 */ {nullptr, 18, 0x20},
    /* 236 */ {nullptr, 18, 0x20},
    /* 237 */ {nullptr, 18, 0x20},
    /* 238 */ {nullptr, 18, 0x20},
    /* 239 */ {nullptr, 18, 0x20},
    /* 240 */ {nullptr, 18, 0x20},
    /* 241 */ {nullptr, 18, 0x20},
    /* 242 */ {nullptr, 18, 0x20},
    /* 243 */ {nullptr, 18, 0x20},
    /* 244 */ {nullptr, 18, 0x20},
    /* 245 */ {nullptr, 18, 0x20},
    /* 246 */ {nullptr, 18, 0x20},
    /* 247 */ {nullptr, 18, 0x20},
    /* 248 */ {nullptr, 18, 0x20},
    /* 249 */ {nullptr, 18, 0x20},
    /* 250 */ {nullptr, 18, 0x20},
    /* 251 */ {"0251: compressed input or output needs compression hooks", 5, 0x20},
    /* 252 */ {"0252: the compression hook failed with", 5, 0x23},
    /* 253 */ {nullptr, 18, 0x20},
    /* 254 */ {nullptr, 18, 0x20},
    /* 255 */ {nullptr, 18, 0x20},
    /* 256 */ {"0256: contained encoding is empty", 5, 0x20},
    /* 257 */ {"0257: code point too large for the string's character unit:", 5, 0x23},
    /* 258 */ {nullptr, 18, 0x20},
    /* 259 */ {"0259: element of a list", 5, 0x20},
    /* 260 */ {nullptr, 18, 0x20},
    /* 261 */ {nullptr, 18, 0x20},
    /* 262 */ {nullptr, 18, 0x20},
    /* 263 */ {nullptr, 18, 0x20},
    /* 264 */ {nullptr, 18, 0x20},
    /* 265 */ {nullptr, 18, 0x20},
    /* 266 */ {nullptr, 18, 0x20},
    /* 267 */ {nullptr, 18, 0x20},
    /* 268 */ {nullptr, 18, 0x20},
    /* 269 */ {nullptr, 18, 0x20},
    /* 270 */ {"0270: time value malformed:", 12, 0x26},
    /* 271 */ {"0271: duration out of range:", 12, 0x26},
    /* 272 */ {"0272: time value out of range:", 12, 0x26},
    /* 273 */ {"0273: time value not comparable with its bounds:", 12, 0x26},
    /* 274 */ {"0274: number of recurrence digits not permitted:", 12, 0x23},
    /* 275 */ {"0275: interval malformed:", 12, 0x26},
    /* 276 */ {"0276: time value not canonical:", 12, 0x26},
    /* 277 */ {nullptr, 18, 0x20},
    /* 278 */ {nullptr, 18, 0x20},
    /* 279 */ {nullptr, 18, 0x20},
    /* 280 */ {nullptr, 18, 0x20},
    /* 281 */ {"0281: recurrence count missing", 12, 0x20},
};
constexpr int kMessageCount = sizeof kMessages / sizeof kMessages[0];

// The encoder raises some ids with a meaning of its own; while encoding
// (outside the constraint stage) they are worded for it (the row's code and
// argument kind stay).
struct EncodingText {
    int id;
    const char *text;
};
const EncodingText kEncodingTexts[] = {
    {2, "0002: no encoding for a value of this kind"},
    {8, "0008: CHOICE alternative that cannot be encoded:"},
    {36, "0036: ENUMERATED index outside its value list:"},
    {39, "0039: unknown value kind"},
    {71, "0071: OBJECT IDENTIFIER arcs that cannot be encoded:"},
    {81, "0081: component encoded to nothing:"},
    {82, "0082: stored encoding of length 0"},
    {83, "0083: open type with neither its encoding nor its value"},
    {87, "0087: mandatory component of a present extension group missing:"},
    {88, "0088: character that UTF-8 cannot hold, at index"},
    {89, "0089: open type holding only its value, not asked to encode values"},
    {90, "0090: open type value without a PDU number"},
    {91, "0091: stored encoding of a known type missing"},
    {92, "0092: stored identifier octets not minimal"},
    {100, "0100: contained encoding's length does not fit its field:"},
    {153, "0153: external contents cannot be cut into CER segments"},
    {184, "0184: BIT STRING piece not whole octets before another piece:"},
};

const char *message_text(const AsnContext *ctx, int messageId, const AsnMessage *row) {
    if (ctx && !ctx->decodingFlag && !(ctx->modeBits & MODE_CONSTRAINT_STAGE))
        for (const EncodingText &e : kEncodingTexts)
            if (e.id == messageId) return e.text;
    return row->text;
}

// Ids without a row still leave, with the internal-error code.
const AsnMessage kUnknownMessage = {"0unknown message", ASN_RC_INTERNAL, MSG_ALWAYS_LEAVES};

constexpr int kTextLimit = 512;
constexpr int kReserved = 6;       // room kept for the ending
constexpr size_t kShortText = 40;  // shortened texts keep this many characters
const char kContinuation[] = "...";

// Bounded writer over the diagnostic buffer: nothing goes past the limit,
// and a part that does not fit is cut.
class TextWriter {
public:
    explicit TextWriter(char *out) : out_(out), used_(kReserved) { out_[0] = 0; }

    int room() const { return kTextLimit - used_; }
    bool fits(size_t n) const { return static_cast<int>(n) <= room(); }

    void put(const char *text) { put(text, std::strlen(text)); }
    void put(const char *text, size_t n) {
        if (static_cast<int>(n) > room()) n = room() > 0 ? room() : 0;
        std::memcpy(out_ + (used_ - kReserved), text, n);
        used_ += static_cast<int>(n);
        out_[used_ - kReserved] = 0;
    }
    void putf(const char *format, ...) __attribute__((format(printf, 2, 3))) {
        char part[96];
        va_list args;
        va_start(args, format);
        std::vsnprintf(part, sizeof part, format, args);
        va_end(args);
        put(part);
    }
    // A long text is written as its first characters and a continuation mark.
    void put_shortened(const char *text) {
        size_t n = std::strlen(text);
        if (n < 128 && fits(n)) {
            put(text, n);
            return;
        }
        size_t keep = kShortText;
        if (!fits(keep + 3)) keep = room() > 3 ? static_cast<size_t>(room() - 3) : 0;
        put(text, keep < n ? keep : n);
        put(kContinuation);
    }
    // The end is written into the reserved room.
    void finish() {
        used_ -= kReserved;
        std::memcpy(out_ + used_, ".\n", 3);
    }

private:
    char *out_;
    int used_;
};

int64_t read_int64(const void *argument) {
    uint32_t words[2];
    std::memcpy(words, argument, sizeof words);
    return static_cast<int64_t>(static_cast<uint64_t>(words[1]) << 32 | words[0]);
}

const char *const kTagClasses[] = {"UNIVERSAL ", "APPLICATION ", "", "PRIVATE "};

void write_tag(TextWriter &w, uint32_t code) {
    w.putf("[%s%u]", kTagClasses[code >> 14 & 3], code & 0x3FFF);
}

void write_argument(TextWriter &w, AsnContext *ctx, uint32_t kind, const void *argument) {
    w.put(" ");
    switch (kind) {
    case ARG_COMPONENT: {
        const PathFrame *frame = ctx ? ctx->currentFrame : nullptr;
        if (frame && frame->componentName)
            w.put_shortened(frame->componentName);
        else
            w.putf("%" PRIu32, *static_cast<const uint32_t *>(argument));
        break;
    }
    case ARG_TAGS: {
        uint32_t word = *static_cast<const uint32_t *>(argument);
        write_tag(w, word & 0xFFFF);
        if (word >> 16) {
            w.put(" / ");
            write_tag(w, word >> 16);
        }
        break;
    }
    case ARG_INT64:
        w.putf("%" PRId64, read_int64(argument));
        break;
    case ARG_UINT64:
        w.putf("%" PRIu64, static_cast<uint64_t>(read_int64(argument)));
        break;
    case ARG_DOUBLE:
        w.putf("%g", *static_cast<const double *>(argument));
        break;
    case ARG_TEXT:
    case ARG_TEXT_QUOTED:
        w.put_shortened(static_cast<const char *>(argument));
        break;
    case ARG_CHARACTER: {
        uint64_t c = static_cast<uint64_t>(read_int64(argument));
        if (c < 256 && c >= 0x20 && c != 0x7F)
            w.putf("'%c'", static_cast<char>(c));
        else
            w.putf("{%u, %u, %u, %u}", static_cast<unsigned>(c >> 24 & 0xFF), static_cast<unsigned>(c >> 16 & 0xFF),
                   static_cast<unsigned>(c >> 8 & 0xFF), static_cast<unsigned>(c & 0xFF));
        break;
    }
    default:
        break;
    }
}

// Where the failure happened: the path of frames from the current one
// outward, the PDU number and the innermost type name.
void write_location(TextWriter &w, AsnContext *ctx, int messageId, int pduNumber) {
    w.put(" (");
    const PathFrame *frame = ctx ? ctx->currentFrame : nullptr;
    if (frame && frame->parent) {
        if (messageId == 259)
            w.put("in an element of a list: ");
        else if (frame->elementNumber < 0)
            w.put("in an extension: ");
        bool first = true;
        for (const PathFrame *f = frame; f && f->parent; f = f->parent) {
            if (first && !f->componentName && f->elementNumber == 0) {
                first = false;
                continue;
            }
            char part[160];
            int n;
            if (f->componentName)
                n = std::snprintf(part, sizeof part, "%s%s", first ? "" : " < ", f->componentName);
            else
                n = std::snprintf(part, sizeof part, "%s[%d]", first ? "" : " < ",
                                  f->elementNumber < 0 ? -f->elementNumber : f->elementNumber);
            if (f->typeName && n > 0 && n < static_cast<int>(sizeof part))
                std::snprintf(part + n, sizeof part - n, " %s", f->typeName);
            if (!w.fits(std::strlen(part) + 3 + 12)) {
                w.put(kContinuation);
                break;
            }
            w.put(part);
            first = false;
        }
        w.put("; ");
    }
    if (!(ctx && (ctx->numberingFlags & NUMBERING_DIRECT))) w.putf("PDU %d", pduNumber);
    if (frame && frame->typeName) {
        w.put(" ");
        w.put_shortened(frame->typeName);
    }
    w.put(")");
}

}  // namespace

extern "C" {

const AsnMessage *asn_message(int messageId) {
    if (messageId < 0 || messageId >= kMessageCount || kMessages[messageId].text == nullptr) return &kUnknownMessage;
    return &kMessages[messageId];
}

int asn_format_message(AsnContext *ctx, int messageId, char *out, int pduNumber, const void *argument) {
    const AsnMessage *row = asn_message(messageId);
    TextWriter w(out);
    const char *text = message_text(ctx, messageId, row);
    if (text[0] == '0') w.put(ctx && ctx->decodingFlag ? "D" : "E");
    w.put(text);
    uint32_t kind = row->flags & 0x0F;
    if (argument && kind != ARG_NONE) write_argument(w, ctx, kind, argument);
    if (pduNumber != 0 && !(row->flags & MSG_NO_LOCATION)) write_location(w, ctx, messageId, pduNumber);
    if (ctx && ctx->state) {
        const int32_t *pos = ctx->state->openTypePosition;
        if (pos[0] != 0)
            w.putf(" [open type %d/%d]", pos[0], pos[1]);
        else if (pos[1] != 0)
            w.putf(" [open type %d]", pos[1]);
    }
    w.finish();
    return 0;
}

void asn_raise(AsnContext *ctx, int messageId, const void *argument) {
    if (ctx->errorHook && *ctx->errorHook) (*ctx->errorHook)(ctx, messageId, argument);
    if (messageId == MSG_INTERNAL && argument) ctx->ckError = *static_cast<const uint32_t *>(argument);
    char local[kTextLimit];
    char *text = ctx->messageBuffer ? ctx->messageBuffer : local;
    asn_format_message(ctx, messageId, text, ctx->currentPdu, argument);
    const AsnMessage *row = asn_message(messageId);
    if (ctx->modeBits & MODE_REPORT) asn_trace_printf(ctx, "%s", text);
    bool continuable = false;
    switch (ctx->rules) {
    case ASN_BER:
    case ASN_DER:
    case ASN_CER:
        if (ctx->decodingFlag && !(ctx->modeBits & MODE_CONSTRAINT_STAGE))
            continuable = (ctx->modeBits & MODE_REPORT) && !(row->flags & MSG_ALWAYS_LEAVES);
        [[fallthrough]];
    case ASN_XER:
    case ASN_CXER:
    case ASN_EXER:
        if (ctx->firstError == 0) ctx->firstError = row->returnCode;
        break;
    case ASN_PER_ALIGNED:
    case ASN_PER_UNALIGNED:
        if (ctx->firstErrorPer == 0) ctx->firstErrorPer = row->returnCode;
        break;
    default:
        break;
    }
    if (ctx->state) ctx->state->lastMessage = messageId;
    if (!continuable) throw AsnLeave{row->returnCode, false};
}

void asn_raise_quick(AsnContext *, int messageId, const void *) {
    throw AsnLeave{messageId, true};
}

void asn_raise_via(AsnContext *ctx, int messageId, const void *argument) {
    (ctx->raiseHook ? ctx->raiseHook : asn_raise)(ctx, messageId, argument);
}

const char *asn_diag_text(AsnContext *ctx) {
    return ctx ? ctx->diagText : nullptr;
}

}  // extern "C"
