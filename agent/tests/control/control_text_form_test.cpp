// Only a text in the senders' own form, from its first byte, is a control message:
// whatever else reaches the port (a web page's form post, say) relays nothing.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "control_message.h"

namespace {

struct FormCase {
    const char *name;
    std::string text;
    bool parsed;
};

const FormCase kCases[] = {
    {"sender's form", "SENDMESSAGE MSG=2 PARAM=0 COPYDATA=NONE LPARAM=0", true},
    {"negative numbers", "SENDMESSAGE MSG=1036 PARAM=-5 COPYDATA=NONE LPARAM=-6", true},
    {"data holding the last key's name", "SENDMESSAGE MSG=74 PARAM=0 COPYDATA=100$9$a LPARAM=b LPARAM=0", true},
    {"form post through a proxy",
     "POST / HTTP/1.1\r\nHost: 127.0.0.1:8988\r\nContent-Type: text/plain\r\nContent-Length: 48\r\n\r\n"
     "SENDMESSAGE MSG=2 PARAM=0 COPYDATA=NONE LPARAM=0",
     false},
    {"form post body alone", "MSG=2 PARAM=0 COPYDATA=NONE LPARAM=0", false},
    {"keys inside a form field", "x=SENDMESSAGE MSG=2 PARAM=0 COPYDATA=NONE LPARAM=0", false},
    {"leading blank", " SENDMESSAGE MSG=2 PARAM=0 COPYDATA=NONE LPARAM=0", false},
    {"small letters", "sendmessage MSG=2 PARAM=0 COPYDATA=NONE LPARAM=0", false},
    {"text behind the last number", "SENDMESSAGE MSG=2 PARAM=0 COPYDATA=NONE LPARAM=0\r\nHost: x", false},
    {"letters after a number", "SENDMESSAGE MSG=1035x PARAM=1 COPYDATA=NONE LPARAM=2", false},
    {"empty number", "SENDMESSAGE MSG= PARAM=1 COPYDATA=NONE LPARAM=2", false},
    {"keys out of order", "SENDMESSAGE MSG=2 COPYDATA=NONE PARAM=0 LPARAM=0", false},
};

class ControlTextForm : public testing::TestWithParam<FormCase> {};

TEST_P(ControlTextForm, OnlyTheSendersOwnFormIsAMessage) {
    EXPECT_EQ(ParseControlText(GetParam().text).has_value(), GetParam().parsed);
}

INSTANTIATE_TEST_SUITE_P(Texts, ControlTextForm, testing::ValuesIn(kCases), [](const auto &info) {
    std::string name;
    for (char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

}  // namespace
