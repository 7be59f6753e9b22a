// Message table, diagnostic texts and the raise.
#include "test_support.h"

namespace {

int silent_print(void *, const char *, ...) {
    return 0;
}

class Raise : public LinkedContext {
protected:
    void SetUp() override {
        LinkedContext::SetUp();
        ctx.messageBuffer = ctx.diagText;
    }
    int raise(int id, const void *argument = nullptr) {
        return asn_guarded(&ctx, [&] { asn_raise(&ctx, id, argument); });
    }
};

TEST(MessageTable, RowsCarryTheirReturnCodes) {
    struct Case {
        int id;
        int code;
        bool leaves;
    };
    const Case cases[] = {
        {0, 0, false},   {1, 1, true},    {3, 3, true},    {4, 6, true},   {7, 8, true},    {9, 12, false},
        {10, 14, true},  {35, 17, true},  {37, 20, true},  {43, 44, true}, {45, 4, true},   {46, 18, true},
        {47, 18, true},  {49, 18, true},  {51, 22, true},  {53, 23, true}, {72, 11, false}, {93, 10, false},
        {102, 15, true}, {107, 5, false}, {140, 85, true}, {143, 1, true}, {150, 17, true}, {180, 10, true},
        {181, 10, true}, {251, 5, true},  {276, 12, true},
    };
    for (const Case &c : cases) {
        const AsnMessage *row = asn_message(c.id);
        EXPECT_EQ(row->returnCode, c.code) << c.id;
        EXPECT_EQ((row->flags & MSG_ALWAYS_LEAVES) != 0, c.leaves) << c.id;
    }
    for (int id = 0; id <= 150; ++id) EXPECT_NE(asn_message(id)->text, nullptr) << id;
    EXPECT_NE(asn_message(999)->returnCode, 0);
    EXPECT_NE(asn_message(-1)->returnCode, 0);
    EXPECT_NE(asn_message(200)->returnCode, 0);
}

// The rows the decoder raises say what the decoder found.
TEST_F(Raise, DecoderMessagesNameTheirFault) {
    struct Row {
        int id;
        const char *keyword;
    } rows[] = {
        {13, "unused bits"},
        {92, "identifier not minimal"},
        {96, "INTEGER contents not minimal"},
        {97, "leading empty group"},
        {98, "arc larger"},
        {99, "length larger"},
        {100, "too large for its field"},
        {101, "end-of-contents"},
        {103, "lengths do not nest"},
        {105, "outermost tag"},
        {106, "unused-bit count"},
        {115, "NUL character"},
        {116, "unexpected element"},
        {117, "SET component appears twice"},
        {118, "SEQUENCE component missing"},
        {119, "end-of-contents octets missing"},
        {120, "indefinite length"},
        {121, "constructed encoding expected"},
        {122, "primitive encoding expected"},
        {127, "where a value was expected"},
        {128, "tagged open type"},
        {136, "UTF-8"},
        {139, "outermost value"},
        {141, "whole number of characters"},
        {142, "constructed OBJECT IDENTIFIER"},
        {256, "contained encoding is empty"},
        {257, "code point"},
        {87, "extension addition group"},
        {69, "SET component missing"},
    };
    for (const Row &r : rows) {
        const AsnMessage *row = asn_message(r.id);
        ASSERT_NE(row->text, nullptr) << r.id;
        EXPECT_NE(std::string(row->text).find(r.keyword), std::string::npos) << r.id << ": " << row->text;
    }
    // The decoder's rows above 150: data errors that always leave.
    for (int id : {256, 257}) {
        EXPECT_EQ(asn_message(id)->returnCode, ASN_RC_DATA_ERROR) << id;
        EXPECT_TRUE(asn_message(id)->flags & MSG_ALWAYS_LEAVES) << id;
    }
}

// The rows the encoder, the open types and the memory of a decode raise say
// what went wrong there.
TEST_F(Raise, EncoderAndOpenTypeMessagesNameTheirFault) {
    struct Row {
        int id;
        const char *keyword;
    } rows[] = {
        {48, "out of memory"},
        {81, "in no octets"},
        {82, "stored encoding of length 0"},
        {83, "open type without a value"},
        {89, "decoded value"},
        {90, "without a PDU number"},
        {91, "without its stored encoding"},
    };
    for (const Row &r : rows) {
        const AsnMessage *row = asn_message(r.id);
        ASSERT_NE(row->text, nullptr) << r.id;
        EXPECT_NE(std::string(row->text).find(r.keyword), std::string::npos) << r.id << ": " << row->text;
    }
}

TEST_F(Raise, TextsStartingWithZeroGetTheDirectionLetter) {
    ctx.decodingFlag = 1;
    EXPECT_EQ(raise(MSG_MORE_INPUT), ASN_RC_MORE_INPUT);
    EXPECT_EQ(std::string(ctx.diagText, 2), "D0");
    ctx.decodingFlag = 0;
    raise(MSG_MORE_INPUT);
    EXPECT_EQ(std::string(ctx.diagText, 2), "E0");
    std::string text = ctx.diagText;
    EXPECT_EQ(text.substr(text.size() - 2), ".\n");
}

TEST_F(Raise, ReportModeContinuesOnlyWhileDecodingBer) {
    ctx.modeBits |= MODE_REPORT;
    ctx.printHook = silent_print;
    ctx.rules = ASN_BER;
    ctx.decodingFlag = 1;
    EXPECT_EQ(raise(107), 0) << "continuable";
    EXPECT_EQ(ctx.state->lastMessage, 107);
    EXPECT_EQ(raise(MSG_MORE_INPUT), ASN_RC_MORE_INPUT) << "always leaves";
    ctx.modeBits |= MODE_CONSTRAINT_STAGE;
    EXPECT_EQ(raise(107), ASN_RC_DATA_ERROR);
    ctx.modeBits &= ~MODE_CONSTRAINT_STAGE;
    ctx.decodingFlag = 0;
    EXPECT_EQ(raise(107), ASN_RC_DATA_ERROR);
    ctx.decodingFlag = 1;
    ctx.rules = ASN_PER_ALIGNED;
    EXPECT_EQ(raise(107), ASN_RC_DATA_ERROR);
    EXPECT_EQ(ctx.firstErrorPer, ASN_RC_DATA_ERROR);
}

TEST_F(Raise, FirstErrorKeepsTheFirstCode) {
    ctx.rules = ASN_DER;
    raise(MSG_MORE_INPUT);
    raise(MSG_OUT_OF_MEMORY);
    EXPECT_EQ(ctx.firstError, ASN_RC_MORE_INPUT);
    EXPECT_EQ(ctx.state->lastMessage, MSG_OUT_OF_MEMORY);
}

TEST_F(Raise, BadPduMessageHasNoLocation) {
    ctx.currentPdu = 136;
    uint64_t pdu = 999;
    raise(MSG_BAD_PDU, &pdu);
    EXPECT_EQ(std::string(ctx.diagText).find("PDU 136"), std::string::npos);
    EXPECT_NE(std::string(ctx.diagText).find("999"), std::string::npos);
    raise(MSG_MORE_INPUT);
    EXPECT_NE(std::string(ctx.diagText).find("PDU 136"), std::string::npos);
}

TEST_F(Raise, LocationNamesThePathOutward) {
    PathFrame root = {};
    PathFrame tbs = {&root, "tbsCertificate", "TBSCertificate", 0, &ctx, nullptr, 0, 0, 0, 1, 1};
    PathFrame serial = {&tbs, "serialNumber", "CertificateSerialNumber", 0, &ctx, nullptr, 0, 0, 0, 1, 1};
    ctx.currentFrame = &serial;
    ctx.currentPdu = 136;
    raise(92);
    std::string text = ctx.diagText;
    size_t inner = text.find("serialNumber"), outer = text.find("tbsCertificate");
    ASSERT_NE(inner, std::string::npos);
    ASSERT_NE(outer, std::string::npos);
    EXPECT_LT(inner, outer);
    EXPECT_NE(text.find("PDU 136"), std::string::npos);
}

TEST_F(Raise, DirectNumberingLeavesThePduNumberOut) {
    ctx.currentPdu = 136;
    ctx.numberingFlags = NUMBERING_DIRECT;
    raise(MSG_MORE_INPUT);
    EXPECT_EQ(std::string(ctx.diagText).find("PDU"), std::string::npos);
}

TEST_F(Raise, OpenTypePositionIsReported) {
    ctx.state->openTypePosition[0] = 3;
    ctx.state->openTypePosition[1] = 17;
    raise(MSG_MORE_INPUT);
    EXPECT_NE(std::string(ctx.diagText).find("3/17"), std::string::npos);
    ctx.state->openTypePosition[0] = 0;
    raise(MSG_MORE_INPUT);
    EXPECT_NE(std::string(ctx.diagText).find("[open type 17]"), std::string::npos);
}

TEST_F(Raise, LongTextArgumentIsShortenedWithinTheBound) {
    std::string arg(200, 'x');
    raise(135, arg.c_str());
    std::string text = ctx.diagText;
    EXPECT_LT(text.size(), 512u);
    EXPECT_EQ(text.find(arg), std::string::npos);
    EXPECT_NE(text.find("xxxx..."), std::string::npos);
    std::string huge(5000, 'y');
    PathFrame root = {};
    PathFrame deep = {&root, huge.c_str(), huge.c_str(), 0, &ctx, nullptr, 0, 0, 0, 1, 1};
    ctx.currentFrame = &deep;
    ctx.currentPdu = 1;
    raise(135, huge.c_str());
    EXPECT_LT(std::strlen(ctx.diagText), 512u);
}

TEST_F(Raise, CharacterArguments) {
    uint64_t letter = 0x41, smiley = 0x263A;
    raise(29, &letter);
    EXPECT_NE(std::string(ctx.diagText).find("'A'"), std::string::npos);
    raise(29, &smiley);
    EXPECT_NE(std::string(ctx.diagText).find("{0, 0, 38, 58}"), std::string::npos);
}

TEST_F(Raise, TagArgumentsNameClassAndNumber) {
    uint32_t tags = 0x8003 | 0x0010u << 16;
    raise(104, &tags);
    EXPECT_NE(std::string(ctx.diagText).find("[3] / [UNIVERSAL 16]"), std::string::npos);
}

TEST_F(Raise, ErrorHookSeesTheMessageFirst) {
    static int seen;
    seen = 0;
    static const AsnErrorCallback hook = [](AsnContext *, int id, const void *) { seen = id; };
    ctx.errorHook = &hook;
    raise(MSG_NULL_VALUE);
    EXPECT_EQ(seen, MSG_NULL_VALUE);
    uint64_t detail = 35;
    raise(MSG_INTERNAL, &detail);
    EXPECT_EQ(ctx.ckError, 35u);
}

TEST_F(Raise, QuickRaiseLeavesWithTheRowsCode) {
    ctx.raiseHook = asn_raise_quick;
    int rc = asn_guarded(&ctx, [&] { asn_raise_via(&ctx, MSG_OPEN_COPY_FAILED, nullptr); });
    EXPECT_EQ(rc, ASN_RC_BAD_TYPE_NUMBER);
    EXPECT_EQ(asn_diag_text(nullptr), nullptr);
}

}  // namespace
