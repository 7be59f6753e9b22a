// The list interpreter: links AND, OR and EXCEPT, references and nested
// verdicts, extensible constraints, annotations, user routines and
// contained types, on an INTEGER whose list a test writes.
#include "check_test_support.h"

namespace {

using namespace cktest;

// Entries hold pointers to these constants, so they must live as long as the table.
const int32_t kOneToTen[2] = {1, 10};
const int32_t kFourToSix[2] = {4, 6};
const int32_t kThree = 3, kFive = 5, kSeven = 7, kNine = 9;

class ListInterpreter : public CheckContext {
protected:
    // PDU 1: an int32 INTEGER whose list starts at entry `first`.
    void integer_with(std::vector<ConstraintEntry> entries, uint16_t first = 0, uint16_t flags = 0) {
        // The extra descriptor flags let a test set DESC_EXTENSIBLE.
        AsnTypeDesc d = desc_of(KIND_INTEGER, 4, 4);
        d.descFlags |= flags;
        table.add(constrained(d, first), {enctest::universal(2)});
        init(std::move(entries));
    }
    // The value is checked through the address of this local copy.
    int run(int32_t value) { return check(1, &value); }
};

TEST_F(ListInterpreter, RangeRaisesItsMessageWithTheValue) {
    integer_with({entry(LINK_END, CK_RANGE, kOneToTen)});
    EXPECT_EQ(run(1), 0);
    EXPECT_EQ(run(10), 0);
    EXPECT_EQ(run(0), ASN_RC_CONSTRAINT);
    EXPECT_EQ(raised.id, MSG_CK_RANGE_SIGNED);
    EXPECT_EQ(raised.number, 0);
    EXPECT_EQ(run(11), ASN_RC_CONSTRAINT);
    EXPECT_EQ(raised.number, 11);
    EXPECT_NE(std::string(ctx.diagText).find("out of range: 11"), std::string::npos) << ctx.diagText;
}

// With ckNested set, run_constraint_list returns a verdict (1 fails, 0 holds) and raises nothing,
// so rc stays 0 and raised.id stays -1. Once it is cleared, the normal walk raises the range
// message reached through the CK_REF entry.
TEST_F(ListInterpreter, NestedListReturnsItsVerdictAndRaisesNothing) {
    integer_with({entry(LINK_END, CK_REF, 1), entry(LINK_END, CK_RANGE, kOneToTen)});
    int32_t value = 11;
    PathFrame frame{};
    frame.base = &value;
    frame.size = sizeof value;
    frame.absentResult = 1;
    int verdict = -1;
    ctx.ckNested = 1;
    int rc = asn_guarded(&ctx, [&] { verdict = run_constraint_list(&ctx, &ctx.specTable->types[1], &frame, 0, 0); });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(verdict, 1);
    EXPECT_EQ(raised.id, -1);
    value = 5;
    rc = asn_guarded(&ctx, [&] { verdict = run_constraint_list(&ctx, &ctx.specTable->types[1], &frame, 0, 0); });
    EXPECT_EQ(verdict, 0);
    ctx.ckNested = 0;
    // The walk raises the failing entry's message through the reference.
    EXPECT_EQ(run(11), ASN_RC_CONSTRAINT);
    EXPECT_EQ(raised.id, MSG_CK_RANGE_SIGNED);
}

// When both alternatives fail, the raise carries the single-value message with the value, 4.
TEST_F(ListInterpreter, OrHoldsWhenEitherHolds) {
    integer_with({entry(LINK_OR, CK_SINGLE_VALUE, &kThree), entry(LINK_END, CK_SINGLE_VALUE, &kFive)});
    EXPECT_EQ(run(3), 0);
    EXPECT_EQ(run(5), 0);
    EXPECT_EQ(run(4), ASN_RC_CONSTRAINT);
    EXPECT_EQ(raised.id, MSG_CK_SINGLE_SIGNED);
    EXPECT_EQ(raised.number, 4);
}

// 8 fails only the second range and 12 fails both; in each case the raise carries the value being
// checked.
TEST_F(ListInterpreter, AndNeedsBoth) {
    integer_with({entry(LINK_AND, CK_RANGE, kOneToTen), entry(LINK_END, CK_RANGE, kFourToSix)});
    EXPECT_EQ(run(5), 0);
    EXPECT_EQ(run(8), ASN_RC_CONSTRAINT);
    EXPECT_EQ(run(12), ASN_RC_CONSTRAINT);
    EXPECT_EQ(raised.number, 12);
}

// The constraint is 1..10 without 4..6, so 5 falls in the excluded part, 8 holds, and 0 and 12
// fall outside 1..10.
TEST_F(ListInterpreter, ExceptTakesTheFirstWithoutTheSecond) {
    integer_with({entry(LINK_EXCEPT, CK_RANGE, kOneToTen), entry(LINK_END, CK_RANGE, kFourToSix)});
    struct Case {
        int32_t value;
        int rc;
    } cases[] = {{5, ASN_RC_CONSTRAINT}, {8, 0}, {12, ASN_RC_CONSTRAINT}, {0, ASN_RC_CONSTRAINT}};
    for (const Case &c : cases) EXPECT_EQ(run(c.value), c.rc) << c.value;
}

TEST_F(ListInterpreter, ExtensibleConstraintHoldsUnlessCheckingIsStrict) {
    // pair(1, 2) packs 1 | 2 << 16 = 0x00020001 into the entry's index.
    integer_with({entry(LINK_END, CK_EXTENSIBLE, pair(1, 2)), entry(LINK_END, CK_SINGLE_VALUE, &kSeven),
                  entry(LINK_END, CK_SINGLE_VALUE, &kNine)},
                 0, DESC_EXTENSIBLE);
    // Without CK_FLAG_STRICT, the extensible constraint holds for any value; under strict checking
    // only the root value 7 and the addition 9 pass.
    EXPECT_EQ(run(100), 0);
    ctx.encodeFlags |= CK_FLAG_STRICT;
    EXPECT_EQ(run(7), 0);
    EXPECT_EQ(run(9), 0) << "the extension additions";
    EXPECT_EQ(run(100), ASN_RC_CONSTRAINT);
    EXPECT_EQ(raised.number, 100);
}

// The entries linked by LINK_NOTE are skipped, so only 4..6 decides: 8 fails even though both
// notes span 1..10.
TEST_F(ListInterpreter, AnnotationsAtTheHeadAreSkipped) {
    integer_with({entry(LINK_NOTE, CK_NOTE_VALUE, kOneToTen), entry(LINK_NOTE, CK_NOTE_SIZE, kOneToTen),
                  entry(LINK_END, CK_RANGE, kFourToSix)});
    EXPECT_EQ(run(5), 0);
    EXPECT_EQ(run(8), ASN_RC_CONSTRAINT);
}

// A list that starts at the NOP holds for 50 without reaching the range at entry 2. Started at
// entry 1, the unknown code 7 also ends the evaluation holding.
TEST_F(ListInterpreter, NoOperationAndUnknownCodesEndTheListHolding) {
    integer_with({entry(LINK_END, CK_NOP), entry(LINK_AND, 7), entry(LINK_END, CK_RANGE, kOneToTen)}, 0);
    EXPECT_EQ(run(50), 0);
    table.type(1).constraintIndex = 1;
    EXPECT_EQ(run(50), 0) << "code 7 ends the evaluation";
}

// Returns 0 below 5 and otherwise v - 5 + 1000; for 7 that is 1002, which the raise carries as its
// detail.
int below_five(AsnContext *, const void *value, void *const *) {
    int32_t v;
    std::memcpy(&v, value, sizeof v);
    return v < 5 ? 0 : v - 5 + 1000;
}

TEST_F(ListInterpreter, UserRoutineResultIsTheDetail) {
    integer_with({entry(LINK_END, CK_USER, reinterpret_cast<const void *>(below_five))});
    EXPECT_EQ(run(4), 0);
    EXPECT_EQ(run(7), ASN_RC_CONSTRAINT);
    EXPECT_EQ(raised.id, MSG_USER_CONSTRAINT);
    EXPECT_EQ(raised.number, 1002);
}

// Entry 0 sends the INTEGER to type 2, whose list at entry 1 has bounds 2..0xFFFFFFFF. So 2
// passes, and 1 and -1 fail with the signed range message. Afterwards ckMode is back to 0.
// Starting at entry 2 names type 3, which has no list, so -1 holds.
TEST_F(ListInterpreter, ContainedTypeListRunsWithItsBounds) {
    // PDU 2: an unsigned type (0..4294967295 as its bounds) contained by the
    // INTEGER of PDU 1, and a contained type without a list.
    static const uint32_t kUnsignedBounds[2] = {2, 0xFFFFFFFFu};
    table.add(constrained(desc_of(KIND_INTEGER, 4, 4), 0), {enctest::universal(2)});
    table.add(constrained(desc_of(KIND_UNSIGNED, 4, 4), 1), {enctest::universal(2)});
    table.add(desc_of(KIND_UNSIGNED, 4, 4), {enctest::universal(2)});
    init({entry(LINK_END, CK_CONTAINED_TYPE, 2), entry(LINK_END, CK_RANGE, kUnsignedBounds),
          entry(LINK_END, CK_CONTAINED_TYPE, 3)});
    EXPECT_EQ(run(2), 0);
    EXPECT_EQ(run(1), ASN_RC_CONSTRAINT);
    EXPECT_EQ(run(-1), ASN_RC_CONSTRAINT) << "a negative value against unsigned bounds";
    EXPECT_EQ(raised.id, MSG_CK_RANGE_SIGNED);
    EXPECT_EQ(ctx.ckMode, 0);
    table.type(1).constraintIndex = 2;
    EXPECT_EQ(run(-1), 0) << "a contained type without a list holds";
}

}  // namespace
