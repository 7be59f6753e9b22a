// The COM argument helpers on their own: which VARIANTs count as byte arrays, copies held to
// the caller's capacity, and the texts and byte arrays that go out.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Hexmire.h"
#include "com_args.h"

using namespace hexmire;

namespace {

using Bytes = std::vector<uint8_t>;

// A VARIANT of `vt` (VT_ARRAY | element) over `count` elements numbered 1, 2, ... in its bytes.
class ArrayVariant {
public:
    ArrayVariant(VARTYPE element, ULONG count, UINT dimensions = 1) {
        VariantInit(&value);
        SAFEARRAYBOUND bounds[2] = {{count, 0}, {2, 0}};
        SAFEARRAY *array = SafeArrayCreate(element, dimensions, bounds);
        void *data = nullptr;
        SafeArrayAccessData(array, &data);
        const std::size_t size = static_cast<std::size_t>(count) * SafeArrayGetElemsize(array) * dimensions;
        for (std::size_t i = 0; i < size; ++i) static_cast<uint8_t *>(data)[i] = static_cast<uint8_t>(i + 1);
        SafeArrayUnaccessData(array);
        value.vt = VT_ARRAY | element;
        value.parray = array;
    }
    ~ArrayVariant() { VariantClear(&value); }
    VARIANT value;
};

TEST(CopyVariantBytes, CopiesTheElementCountButNeverMoreThanTheCapacity) {
    struct Case {
        VARTYPE element;
        ULONG count;
        std::size_t capacity;
        Bytes after;  // 6 bytes of a buffer that started as 0xEE
    };
    const Case cases[] = {
        {VT_UI1, 4, 6, {1, 2, 3, 4, 0xEE, 0xEE}},
        {VT_UI1, 6, 3, {1, 2, 3, 0xEE, 0xEE, 0xEE}},  // the capacity holds
        {VT_I1, 2, 6, {1, 2, 0xEE, 0xEE, 0xEE, 0xEE}},
        {VT_I4, 2, 6, {1, 2, 0xEE, 0xEE, 0xEE, 0xEE}},  // elements counted as bytes
        {VT_UI1, 0, 6, Bytes(6, 0xEE)},
    };
    for (const Case &c : cases) {
        ArrayVariant v(c.element, c.count);
        Bytes buffer(6, 0xEE);
        EXPECT_EQ(CopyVariantBytes(v.value, buffer.data(), c.capacity), 0);
        EXPECT_EQ(buffer, c.after) << c.element << " x " << c.count;
    }
}

TEST(CopyVariantBytes, RefusesWhatIsNoOneDimensionalByteArray) {
    Bytes buffer(4, 0xEE);
    ArrayVariant strings(VT_BSTR, 2), twoDimensions(VT_UI1, 2, 2), shorts(VT_I2, 2);
    EXPECT_EQ(CopyVariantBytes(strings.value, buffer.data(), 4), -1);
    EXPECT_EQ(CopyVariantBytes(twoDimensions.value, buffer.data(), 4), -1);
    EXPECT_EQ(CopyVariantBytes(shorts.value, buffer.data(), 4), -1);
    ArrayVariant bytes(VT_UI1, 2);
    VARIANT byReference;
    VariantInit(&byReference);
    byReference.vt = VT_ARRAY | VT_UI1 | VT_BYREF;
    byReference.pparray = &bytes.value.parray;
    EXPECT_EQ(CopyVariantBytes(byReference, buffer.data(), 4), -1);
    VARIANT scalar;
    VariantInit(&scalar);
    scalar.vt = VT_UI1;
    scalar.bVal = 7;
    EXPECT_EQ(CopyVariantBytes(scalar, buffer.data(), 4), -1);
    VARIANT noArray;
    VariantInit(&noArray);
    noArray.vt = VT_ARRAY | VT_UI1;
    EXPECT_EQ(CopyVariantBytes(noArray, buffer.data(), 4), -1);
    EXPECT_EQ(buffer, Bytes(4, 0xEE));
}

TEST(VariantBytesToBin, HandsOutEveryElementInKorvanMemory) {
    ArrayVariant v(VT_UI1, 5);
    BIN out{0, nullptr};
    ASSERT_EQ(VariantBytesToBin(v.value, &out), 0);
    EXPECT_EQ(Bytes(out.data, out.data + out.len), (Bytes{1, 2, 3, 4, 5}));
    KVL_free(out.data);
    ArrayVariant strings(VT_BSTR, 1);
    BIN untouched{3, nullptr};
    EXPECT_EQ(VariantBytesToBin(strings.value, &untouched), -1);
    EXPECT_EQ(untouched.len, 3);
}

Bytes bytes_of(const InBytes &in) {
    const VARIANT &v = in.get();
    EXPECT_EQ(v.vt, VT_ARRAY | VT_UI1);
    Bytes out(v.parray->rgsabound[0].cElements);
    if (!out.empty()) std::memcpy(out.data(), v.parray->pvData, out.size());
    return out;
}

TEST(InBytes, PacksBytesTextsAndBinsAsOneDimensionalByteArrays) {
    const unsigned char raw[] = {0, 1, 2};
    EXPECT_EQ(bytes_of(InBytes(raw, 3)), (Bytes{0, 1, 2}));
    EXPECT_EQ(bytes_of(InBytes::of_ansi("ab")), (Bytes{'a', 'b'}));
    EXPECT_EQ(bytes_of(InBytes::of_ansi(nullptr)), Bytes{});
    EXPECT_EQ(bytes_of(InBytes::of_wide(L"ab")), (Bytes{'a', 0, 'b', 0}));
    EXPECT_EQ(bytes_of(InBytes::of_wide(nullptr)), Bytes{});
    BIN bin{2, const_cast<unsigned char *>(raw) + 1};
    EXPECT_EQ(bytes_of(InBytes::of_bin(&bin)), (Bytes{1, 2}));
    EXPECT_FALSE(InBytes(raw, -1).ok());
    EXPECT_FALSE(InBytes(nullptr, 4).ok());
    EXPECT_FALSE(InBytes::of_bin(nullptr).ok());
    EXPECT_TRUE(InBytes(nullptr, 0).ok());
}

TEST(InText, ConvertsThroughTheAnsiCodePage) {
    InText text("abc"), none(nullptr);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(std::wstring(text.get()), L"abc");
    EXPECT_EQ(SysStringLen(text.get()), 3u);
    EXPECT_TRUE(none.ok());
    EXPECT_EQ(none.get(), nullptr);
}

}  // namespace
