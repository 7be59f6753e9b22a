#include "connection_value.h"

#include <gtest/gtest.h>

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    return std::vector<uint8_t>(values.begin(), values.end());
}

uint32_t WordAt(const std::vector<uint8_t> &value, std::size_t at) {
    return value[at] | value[at + 1] << 8 | value[at + 2] << 16 | static_cast<uint32_t>(value[at + 3]) << 24;
}

TEST(ConnectionValue, TheAgentsValueForAFourDigitPortIs71Bytes) {
    const std::vector<uint8_t> value = AgentConnectionValue(8080);
    ASSERT_EQ(value.size(), 71u);
    const std::string text = "http=127.0.0.1:8080";
    std::vector<uint8_t> expected = Bytes({60, 0, 0, 0, 27, 0, 0, 0, 3, 0, 0, 0, 19, 0, 0, 0});
    expected.insert(expected.end(), text.begin(), text.end());
    expected.insert(expected.end(), 8, 0);
    expected.insert(expected.end(), {1, 0, 0, 0});
    expected.insert(expected.end(), 24, 0);
    EXPECT_EQ(value, expected);
}

TEST(ConnectionValue, AFiveDigitPortGivesATwentyCharacterText) {
    const std::vector<uint8_t> value = AgentConnectionValue(18888);
    ASSERT_EQ(value.size(), 72u);
    EXPECT_EQ(WordAt(value, 12), 20u);
    EXPECT_EQ(WordAt(value, 16 + 20 + 8), 1u);
}

TEST(ConnectionValue, TheDefaultIsDirectOnly) {
    const std::vector<uint8_t> value = DefaultConnectionValue();
    ASSERT_EQ(value.size(), 71u);
    EXPECT_EQ(WordAt(value, 8), 1u);
    EXPECT_EQ(std::string(value.begin() + 16, value.begin() + 35), "http=127.0.0.1:8888");
}

struct ParseCase {
    const char *name;
    std::vector<uint8_t> value;
    int32_t hasHttpProxy;
    const char *httpProxy;
};

std::ostream &operator<<(std::ostream &out, const ParseCase &c) {
    return out << c.name;
}

class ParseValue : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseValue, TakesTheHttpPieceOfAProxyInUse) {
    DialupEntry entry{"e", {}, 7, "before"};
    ParseConnectionValue(GetParam().value, &entry);
    EXPECT_EQ(entry.hasHttpProxy, GetParam().hasHttpProxy);
    EXPECT_EQ(entry.httpProxy, GetParam().httpProxy);
}

std::vector<uint8_t> WithLength(std::vector<uint8_t> value, uint8_t length) {
    value[12] = length;
    return value;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseValue,
    testing::Values(ParseCase{"DirectOnly", ConnectionValue(1, "http=p:1"), 0, "before"},
                    ParseCase{"HttpPiece", ConnectionValue(3, "https=s:2 http=p:1;ftp=f:3"), 1, "http=p:1"},
                    ParseCase{"FirstHttpPiece", ConnectionValue(3, "http=a:1;http=b:2"), 1, "http=a:1"},
                    ParseCase{"OnlyHttps", ConnectionValue(3, "https=s:2"), 7, "before"},
                    // Direct with auto-detection (9): the proxy text is not in use.
                    ParseCase{"AutoDetectWithoutProxy", ConnectionValue(9, "http=p:1"), 0, "before"},
                    ParseCase{"ProxyAndAutoDetect", ConnectionValue(11, "http=p:1"), 1, "http=p:1"},
                    // The text ends where its length says.
                    ParseCase{"BoundedByItsLength", WithLength(ConnectionValue(3, "http=p:1234"), 8), 1, "http=p:1"},
                    ParseCase{"LengthBeyondTheValue", WithLength(ConnectionValue(3, "http=p:1"), 250), 1, "http=p:1"},
                    ParseCase{"ShorterThanItsText", Bytes({60, 0, 0, 0, 27, 0, 0, 0, 3, 0, 0, 0, 8, 0, 0, 0}), 7,
                              "before"},
                    ParseCase{"ShorterThanItsFlags", Bytes({60, 0, 0}), 7, "before"}),
    [](const testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

TEST(SaveConnectionValue, KeepsWhatWasFoundOrTheDefault) {
    DialupEntry found{"e", {}, 0, ""};
    const std::vector<uint8_t> value = ConnectionValue(3, "http=p:1");
    SaveConnectionValue(&value, &found);
    EXPECT_EQ(found.savedData, value);
    EXPECT_EQ(found.httpProxy, "http=p:1");

    // A long value is kept whole: a normal exit writes it back as it was.
    const std::vector<uint8_t> longValue = ConnectionValue(3, std::string(300, 'x'));
    SaveConnectionValue(&longValue, &found);
    EXPECT_EQ(found.savedData, longValue);

    DialupEntry empty{"e", {}, 0, ""};
    const std::vector<uint8_t> nothing;
    SaveConnectionValue(&nothing, &empty);
    EXPECT_TRUE(empty.savedData.empty());

    DialupEntry missing{"e", {}, 0, ""};
    SaveConnectionValue(nullptr, &missing);
    EXPECT_EQ(missing.savedData, DefaultConnectionValue());
    EXPECT_EQ(missing.hasHttpProxy, 0);
}

TEST(RestoredConnectionValue, TheAgentsOwnValueBecomesDirect) {
    std::vector<uint8_t> restored = RestoredConnectionValue(AgentConnectionValue(8888), "http=127.0.0.1:8888");
    std::vector<uint8_t> expected = AgentConnectionValue(8888);
    expected[8] = 1;
    EXPECT_EQ(restored, expected);

    const std::vector<uint8_t> user = ConnectionValue(3, "http=p:1");
    EXPECT_EQ(RestoredConnectionValue(user, "http=127.0.0.1:8888"), user);
    const std::vector<uint8_t> shortValue = Bytes({60, 0, 0, 0, 27, 0, 0, 0, 3});
    EXPECT_EQ(RestoredConnectionValue(shortValue, "http=127.0.0.1:8888"), shortValue);
}

TEST(AddDialupEntries, KeepsEntriesSavedEarlierAndAddsNewOnes) {
    std::vector<DialupEntry> table;
    const std::vector<std::string> first = {"Office", "Home"};
    EXPECT_EQ(AddDialupEntries(&table, first), (std::vector<std::size_t>{0, 1}));
    table[0].savedData = {1, 2, 3};

    const std::vector<std::string> second = {"Home", "Travel", "Office"};
    EXPECT_EQ(AddDialupEntries(&table, second), (std::vector<std::size_t>{2}));
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].savedData, Bytes({1, 2, 3}));
    EXPECT_EQ(table[2].name, "Travel");
}

TEST(AddDialupEntries, LeavesOutNamesTooLongAndEntriesBeyond48) {
    std::vector<DialupEntry> table;
    std::vector<std::string> phonebook = {std::string(128, 'n'), std::string(127, 'k')};
    for (int i = 0; i < 60; ++i) phonebook.push_back("entry " + std::to_string(i));
    AddDialupEntries(&table, phonebook);
    ASSERT_EQ(table.size(), 48u);
    EXPECT_EQ(table[0].name, std::string(127, 'k'));
    EXPECT_EQ(table[47].name, "entry 46");
}

}  // namespace
