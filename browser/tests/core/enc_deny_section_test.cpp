/*
 * Checks the exact section text, that each of the five arguments is refused when it holds a line
 * break, a bracket or '=', and the size limit at its boundary.
 */
#include "enc_deny_section.h"

#include <gtest/gtest.h>

namespace browser {
namespace {

TEST(EncDenySection, OneSectionBeginningWithCrLf) {
    EXPECT_EQ(EncDenySection({"bank", "www.bank.example", "443", "gif;jpg", "/img;/css"}),
              "\r\n[bank]\r\nhost=www.bank.example\r\nport=443\r\nextension=gif;jpg\r\npath=/img;/css\r\n");
}

TEST(EncDenySection, EmptyArgumentsGiveEmptyValues) {
    EXPECT_EQ(EncDenySection({"", "", "", "", ""}), "\r\n[]\r\nhost=\r\nport=\r\nextension=\r\npath=\r\n");
}

TEST(EncDenySection, TextsThatWouldAddLinesSectionsOrKeysAreRefused) {
    // Each bad text is tried in every one of the five argument positions.
    for (const char *bad : {"a\r\nhost=evil", "a\nb", "a\rb", "a]", "[a", "a=b"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(EncDenySection({bad, "h", "1", "e", "p"}));
        EXPECT_FALSE(EncDenySection({"s", bad, "1", "e", "p"}));
        EXPECT_FALSE(EncDenySection({"s", "h", bad, "e", "p"}));
        EXPECT_FALSE(EncDenySection({"s", "h", "1", bad, "p"}));
        EXPECT_FALSE(EncDenySection({"s", "h", "1", "e", bad}));
    }
}

TEST(EncDenySection, SectionsBeyondTheBufferAreRefused) {
    // 3 for "\r\n[", 3 for "]\r\n", 5 for "host=", 7 each for "\r\nport=" and "\r\npath=", 12 for
    // "\r\nextension=" and 2 for the closing "\r\n" make 39.
    constexpr std::size_t kFrame = 39;  // the fixed text around the five values
    const std::string fits(kEncDenySectionMax - kFrame - 1, 'p');
    const auto section = EncDenySection({"", "", "", "", fits});
    ASSERT_TRUE(section);
    EXPECT_EQ(section->size(), kEncDenySectionMax - 1);
    EXPECT_FALSE(EncDenySection({"", "", "", "", fits + "p"}));
}

}  // namespace
}  // namespace browser
