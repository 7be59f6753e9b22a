/*
 * Tests how a request header is prepared for forwarding. IsHopByHopField decides, from a field
 * name and the tokens named by a connection field, whether that field stays with this connection.
 * HostFieldValue builds a Host value from a host and a port. ForwardedHeader uses both: it writes
 * one Host field with that value and drops the hop-by-hop fields.
 */
#include "forwarded_fields.h"

#include <gtest/gtest.h>

namespace {

// Keep-Alive, TE and Upgrade are hop-by-hop whatever the tokens say. Any other name is hop-by-hop
// only when it matches a whole token, ignoring case, so "x-secret-more" does not match X-Secret.
// Framing fields, Host and Proxy-Authorization are never dropped.
TEST(IsHopByHopField, ConnectionFieldsStayWithTheirConnection) {
    const struct {
        const char *name;
        const char *tokens;
        bool hop;
    } cases[] = {
        {"Keep-Alive", "", true},
        {"te", "", true},
        {"Upgrade", "", true},
        {"X-Secret", "keep-alive, x-secret", true},
        {"X-Secret", "x-secret-more", false},
        {"X-Other", "keep-alive, x-secret", false},
        {"Cookie", "", false},
        {"Upgrade-Insecure-Requests", "", false},
        // The framing and the agent's own fields stay, whatever Connection names.
        {"Content-Length", "Content-Length", false},
        {"Transfer-Encoding", "transfer-encoding", false},
        {"Host", "host", false},
        {"Proxy-Authorization", "Proxy-Authorization", false},
    };
    for (const auto &c : cases) EXPECT_EQ(IsHopByHopField(c.name, c.tokens), c.hop) << c.name << " / " << c.tokens;
}

// The port is left out when it is "80" or empty.
TEST(HostFieldValue, NamesThePortUnlessItIs80) {
    EXPECT_EQ(HostFieldValue("server", "1443"), "server:1443");
    EXPECT_EQ(HostFieldValue("server", "80"), "server");
    EXPECT_EQ(HostFieldValue("server", ""), "server");
}

// When a host is known, the first Host field is rewritten in place and later ones are dropped. If
// there is none, a Host field goes right after the request line. An empty host leaves the Host
// fields untouched. Connection and Proxy-Connection are kept themselves. A field named by either
// is dropped even when it comes before them, so every token is gathered before any line is judged.
TEST(ForwardedHeader, RewritesHostAndDropsHopByHopFields) {
    const struct {
        const char *name;
        const char *header;
        const char *host;
        const char *port;
        const char *forwarded;
    } cases[] = {
        {"host replaced", "GET / HTTP/1.1\r\nHost: evil\r\nA: 1\r\n\r\n", "b", "80",
         "GET / HTTP/1.1\r\nHost: b\r\nA: 1\r\n\r\n"},
        {"two hosts become one", "GET / HTTP/1.1\r\nHost: b\r\nA: 1\r\nhost: evil\r\n\r\n", "b", "8080",
         "GET / HTTP/1.1\r\nHost: b:8080\r\nA: 1\r\n\r\n"},
        {"host added", "GET / HTTP/1.1\r\nA: 1\r\n\r\n", "b", "80", "GET / HTTP/1.1\r\nHost: b\r\nA: 1\r\n\r\n"},
        {"no host known", "GET / HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", "", "",
         "GET / HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n"},
        {"hop-by-hop dropped",
         "GET / HTTP/1.1\r\nHost: b\r\nConnection: keep-alive, X-Hop\r\nX-Hop: 1\r\nKeep-Alive: 300\r\nTE: "
         "trailers\r\nUpgrade: websocket\r\nX-Stay: 2\r\n\r\n",
         "b", "80", "GET / HTTP/1.1\r\nHost: b\r\nConnection: keep-alive, X-Hop\r\nX-Stay: 2\r\n\r\n"},
        {"named before its Connection field",
         "GET / HTTP/1.1\r\nX-Hop: 1\r\nProxy-Connection: X-Hop\r\nHost: b\r\n\r\n", "b", "80",
         "GET / HTTP/1.1\r\nProxy-Connection: X-Hop\r\nHost: b\r\n\r\n"},
        {"framing kept", "POST / HTTP/1.1\r\nConnection: Content-Length\r\nContent-Length: 3\r\nHost: b\r\n\r\n", "b",
         "80", "POST / HTTP/1.1\r\nConnection: Content-Length\r\nContent-Length: 3\r\nHost: b\r\n\r\n"},
    };
    for (const auto &c : cases) EXPECT_EQ(ForwardedHeader(c.header, c.host, c.port), c.forwarded) << c.name;
}

}  // namespace
