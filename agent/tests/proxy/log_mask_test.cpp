#include "log_mask.h"

#include <gtest/gtest.h>

namespace {

TEST(MaskedForLog, HidesPasswordsAndCredentials) {
    const struct {
        const char *text;
        const char *shown;
    } cases[] = {
        {"GET http://user:secret@host:81/a HTTP/1.1", "GET http://user:***@host:81/a HTTP/1.1"},
        {"GET http://user:se:cr@et@host/ HTTP/1.1", "GET http://user:***@host/ HTTP/1.1"},
        {"GET http://user@host/ HTTP/1.1", "GET http://user@host/ HTTP/1.1"},
        {"GET http://host/a?next=http://u:p@other/ HTTP/1.1", "GET http://host/a?next=http://u:***@other/ HTTP/1.1"},
        {"GET http://u:p@host HTTP/1.0", "GET http://u:***@host HTTP/1.0"},
        {"GET http://host:8080/a@b HTTP/1.1", "GET http://host:8080/a@b HTTP/1.1"},
        {"GET /a HTTP/1.1", "GET /a HTTP/1.1"},
        // A target without a scheme has its authority at its beginning.
        {"GET user:secret@host:81/a HTTP/1.1", "GET user:***@host:81/a HTTP/1.1"},
        {"GET user:secret@host HTTP/1.1", "GET user:***@host HTTP/1.1"},
        {"GET u:p@host/a?next=http://v:q@other/ HTTP/1.1", "GET u:***@host/a?next=http://v:***@other/ HTTP/1.1"},
        {"CONNECT host:443 HTTP/1.1", "CONNECT host:443 HTTP/1.1"},
        {"GET /a@b:c HTTP/1.1", "GET /a@b:c HTTP/1.1"},
        {"Authorization: Basic dXNlcjpzZWNyZXQ=", "Authorization: ***"},
        {"proxy-authorization: Basic Zm9v", "proxy-authorization: ***"},
        {"Cookie: sid=42; KORVANCRITICAL_COUNT=7", "Cookie: ***"},
        {"X-Cookie: visible", "X-Cookie: visible"},
        {"GET http://h/ HTTP/1.1\r\nCookie: a=1\r\nHost: h\r\n\r\n",
         "GET http://h/ HTTP/1.1\r\nCookie: ***\r\nHost: h\r\n\r\n"},
        {"", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(MaskedForLog(c.text), c.shown) << c.text;
}

}  // namespace
