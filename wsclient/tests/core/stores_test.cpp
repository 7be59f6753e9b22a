#include "stores.h"

#include <gtest/gtest.h>

#include <vector>

namespace gondalet {
namespace {

TEST(ParamStore, KeepsTheFirstValueOfAKey) {
    ParamStore params;
    params.Add(0, "ykiho", "11111111");
    params.Add(0, "ykiho", "22222222");
    EXPECT_EQ(params.Records().at(0).at("ykiho"), "11111111");
}

TEST(ParamStore, RecordsRunInNumericOrderWithNegativeIndexesFirst) {
    ParamStore params;
    for (int index : {5, 0, -1, 2}) params.Add(index, "k", "v");
    std::vector<int> order;
    for (const auto &[index, record] : params.Records()) order.push_back(index);
    EXPECT_EQ(order, (std::vector<int>{-1, 0, 2, 5}));
}

TEST(ParamStore, KeysSortByteWise) {
    ParamStore params;
    for (const char *key : {"ykiho", "version", "a", "Z"}) params.Add(0, key, "");
    std::vector<std::string> keys;
    for (const auto &[key, value] : params.Records().at(0)) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"Z", "a", "version", "ykiho"}));
}

TEST(ResultStore, InsertKeepsTheFirstValueAndAssignReplacesIt) {
    ResultStore results;
    EXPECT_TRUE(results.Insert("message1", "server"));
    EXPECT_FALSE(results.Insert("message1", "client"));
    EXPECT_EQ(results.Find("message1"), "server");
    results.Assign("message1", "client");
    EXPECT_EQ(results.Find("message1"), "client");
    EXPECT_EQ(results.Find("message2"), std::nullopt);
}

TEST(ResultStore, KeysJoinFieldAndRecordWithoutSeparator) {
    EXPECT_EQ(ResultKey("message", 1), "message1");
    EXPECT_EQ(ResultKey("cfhcCfrNo", 12), "cfhcCfrNo12");
}

}  // namespace
}  // namespace gondalet
