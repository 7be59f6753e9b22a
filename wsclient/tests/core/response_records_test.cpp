// Compiled with the library's code page 949 texts.
#include "response_records.h"

#include <gtest/gtest.h>

#include <vector>

namespace gondalet {
namespace {

struct Tree {
    std::string name;
    std::string text;
    std::vector<Tree> children;
};

class TreeNode final : public ResponseNode {
public:
    explicit TreeNode(const Tree &tree) : tree_(tree) {}
    std::string Name() override { return tree_.name; }
    std::string Text() override { return tree_.text; }
    long ChildCount() override { return static_cast<long>(tree_.children.size()); }
    std::unique_ptr<ResponseNode> Child(long i) override {
        if (i < 0 || i >= ChildCount()) return nullptr;
        return std::make_unique<TreeNode>(tree_.children[i]);
    }

private:
    const Tree &tree_;
};

Tree Field(const char *name, const char *text) {
    return {name, text, {}};
}

struct Parsed {
    std::optional<int> records;
    ResultStore results;
    std::vector<std::string> log;
};

Parsed Parse(const Tree &response) {
    Parsed out;
    TreeNode node(response);
    out.records = ParseResponse(node, out.results, [&](const std::string &l) { out.log.push_back(l); });
    return out;
}

TEST(ResponseRecords, OneRecordAnswerStoresItsFieldsUnderRecordOne) {
    const Tree response{"ns1:requestApprovalResponse",
                        "",
                        {{"msg4Vo",
                          "",
                          {Field("msgType", "M4"), Field("ns2:message", "정상"), Field("admType", "Y"),
                           Field("cfhcCfrNo", "C1"), Field("dataString", "secret"), Field("messageCode", "0000")}}}};
    const Parsed p = Parse(response);
    EXPECT_EQ(p.records, 1);
    EXPECT_EQ(p.results.Find("message1"), "정상");
    EXPECT_EQ(p.results.Find("msgType1"), "M4");
    EXPECT_EQ(p.results.Find("dataString1"), std::nullopt);
    ASSERT_EQ(p.log.size(), 2u);
    EXPECT_EQ(p.log[0], "메세지구분=[M4] 승인여부=[Y] 진료확인번호[C1]");
    EXPECT_EQ(p.log[1], "메세지코드=[0000] 메세지=[정상]");
}

TEST(ResponseRecords, ListRecordsKeepTheirOwnFields) {
    // The second record has more fields than the first, the third fewer.
    const Tree response{"ns1:requestQualificationListResponse",
                        "",
                        {{"msg2Vos",
                          "",
                          {{"msg2Vo", "", {Field("msgType", "M2"), Field("message", "a")}},
                           {"msg2Vo", "", {Field("msgType", "M2"), Field("message", "b"), Field("ns3:ykiho", "9")}},
                           {"msg2Vo", "", {Field("message", "c")}}}}}};
    const Parsed p = Parse(response);
    EXPECT_EQ(p.records, 3);
    EXPECT_EQ(p.results.Find("message2"), "b");
    EXPECT_EQ(p.results.Find("ykiho2"), "9");
    EXPECT_EQ(p.results.Find("message3"), "c");
    EXPECT_EQ(p.results.Find("msgType3"), std::nullopt);
    EXPECT_EQ(p.log.front(), "메세지구분=[M2]");
}

TEST(ResponseRecords, AQualificationResponseIsAlwaysAList) {
    const Tree response{"ns1:requestQualificationResponse",
                        "",
                        {{"msg2Vos", "", {{"msg2Vo", "", {Field("message", "x")}}, {"msg2Vo", "", {}}}}}};
    EXPECT_EQ(Parse(response).records, 2);
}

TEST(ResponseRecords, AnUnprefixedListNameIsReadAsOneRecord) {
    const Tree response{"requestApprovalListResponse", "", {{"msg4Vos", "", {{"msg4Vo", "", {}}, {"msg4Vo", "", {}}}}}};
    const Parsed p = Parse(response);
    EXPECT_EQ(p.records, 1);
    EXPECT_EQ(p.results.Find("msg4Vo1"), "");
}

TEST(ResponseRecords, AnEmptyListStoresNothing) {
    const Parsed p = Parse({"ns1:cancelApprovalListResponse", "", {{"msg6Vos", "", {}}}});
    EXPECT_EQ(p.records, 0);
    EXPECT_TRUE(p.results.Empty());
}

TEST(ResponseRecords, AResponseWithoutContentFails) {
    EXPECT_EQ(Parse({"ns1:requestApprovalResponse", "", {}}).records, std::nullopt);
}

TEST(ResponseRecords, TheLocalNameIsWhatFollowsTheFirstColon) {
    EXPECT_EQ(LocalNameAfterPrefix("ns1:a:b"), "a:b");
    EXPECT_EQ(LocalNameAfterPrefix("plain"), "");
}

}  // namespace
}  // namespace gondalet
