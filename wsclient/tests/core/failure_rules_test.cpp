#include "failure_rules.h"

#include <gtest/gtest.h>

namespace gondalet {
namespace {

TEST(FaultNumber, ReadsTheDigitsAfterTheFirstColon) {
    const std::pair<const char *, int> cases[] = {
        {"40001", 40001}, {"SOAP-ENV:39141", 39141}, {"soap:Server", 0},  {"", 0},
        {"a:b:40003", 0}, {"x: 39150 tail", 39150},  {"40012abc", 40012},
    };
    for (const auto &[text, number] : cases) EXPECT_EQ(FaultNumber(text), number) << text;
    EXPECT_EQ(FaultText("40001", " Disconnect Host :h"), "(40001) Disconnect Host :h");
}

TEST(ClassifyComFailure, ServerStatusesWinOverTheDescription) {
    for (int status : {404, 500, 503}) {
        const auto found = ClassifyComFailure("HTTP/1.1 " + std::to_string(status) + " X\r\nServer: s\r\n",
                                              "Connector:x. HRESULT=0x800A1527");
        EXPECT_EQ(found.number, status);
        ASSERT_EQ(found.logLines.size(), 2u);
        EXPECT_EQ(found.logLines[1], "(FATAL) Response HTTP ErrorCode=[HTTP/1.1 " + std::to_string(status) + " X]");
    }
}

TEST(ClassifyComFailure, OtherFailuresGoByTheirHresult) {
    const std::pair<const char *, int> cases[] = {
        {"Connector:Connection refused. HRESULT=0x800A151E", 2001},
        {"Connector:Malformed URL. HRESULT=0x800A151C", 2002},
        {"HRESULT=0x800A1521", 2003},
        {"Connector:Connection time out. HRESULT=0x800A1527", 20031},
        {"HRESULT=0x800A1526 certificate", 4002},
        {"Class not registered HRESULT=0x80040154", 4001},
        {"Connector:error status. HRESULT=0x800A1529", 9999},
        {"no code at all", 9999},
        {"HRESULT=0x800a151e", 9999},
    };
    for (const auto &[description, number] : cases) {
        const auto found = ClassifyComFailure(std::string(), description);
        EXPECT_EQ(found.number, number) << description;
        EXPECT_EQ(found.logLines.back(), std::string("(FATAL) com_error=[") + description + "]");
    }
}

TEST(ClassifyComFailure, ABadGatewayGoesByItsHresult) {
    const auto found = ClassifyComFailure("HTTP/1.1 502 Bad Gateway\r\n", "HRESULT=0x800A1521");
    EXPECT_EQ(found.number, 2003);
    EXPECT_EQ(found.logLines.size(), 3u);
}

TEST(ClassifyComFailure, AnUnreadableHeaderIsUnknown) {
    const auto found = ClassifyComFailure(std::nullopt, "HRESULT=0x800A151E");
    EXPECT_EQ(found.number, 9999);
    EXPECT_TRUE(found.logLines.empty());
}

}  // namespace
}  // namespace gondalet
