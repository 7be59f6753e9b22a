// Handshake flights cut into records in every way SSL 3.0 lets a sender cut them: a record per
// message, several messages in one record, a message that spans records and ends inside one with
// the next packed behind it, records of one to three bytes. Every layout must complete the
// handshake, in both directions.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>

#include "key_schedule.h"
#include "support/memory_link.h"

namespace ssltest {
namespace {

using CtxPtr = std::unique_ptr<CTX, CtxDeleter>;
constexpr size_t kMaxRecord = 16384;

struct Msg {
    uint8_t type;
    Bytes body;
};

void append24(Bytes &out, size_t n) {
    out.insert(out.end(), {static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
}

Bytes encode(const std::vector<Msg> &messages) {
    Bytes out;
    for (const Msg &m : messages) {
        out.push_back(m.type);
        append24(out, m.body.size());
        out.insert(out.end(), m.body.begin(), m.body.end());
    }
    return out;
}

// The test's own reading of a stream our side built: always whole messages.
std::vector<Msg> decode(const Bytes &stream) {
    std::vector<Msg> out;
    for (size_t at = 0; at + 4 <= stream.size();) {
        const size_t length = size_t{stream[at + 1]} << 16 | size_t{stream[at + 2]} << 8 | stream[at + 3];
        const auto body = stream.begin() + static_cast<long>(at + 4);
        out.push_back({stream[at], Bytes(body, body + static_cast<long>(length))});
        at += 4 + length;
    }
    return out;
}

// Record payload sizes for a flight whose encoded messages have these sizes; nullopt where the
// layout cannot hold the flight.
using Layout = std::function<std::optional<std::vector<size_t>>(const std::vector<size_t> &)>;

size_t total_of(const std::vector<size_t> &sizes) {
    return std::accumulate(sizes.begin(), sizes.end(), size_t{0});
}

void add_pieces(std::vector<size_t> &out, size_t total, size_t piece) {
    for (size_t left = total; left > 0; left -= std::min(left, piece)) out.push_back(std::min(left, piece));
}

struct NamedLayout {
    const char *name;
    Layout cut;
};

const NamedLayout kLayouts[] = {
    {"each message in records of its own",
     [](const std::vector<size_t> &sizes) {
         std::vector<size_t> out;
         for (size_t s : sizes) add_pieces(out, s, kMaxRecord);
         return std::optional(out);
     }},
    {"all messages in one record",
     [](const std::vector<size_t> &sizes) -> std::optional<std::vector<size_t>> {
         if (total_of(sizes) > kMaxRecord) return std::nullopt;
         return std::vector<size_t>{total_of(sizes)};
     }},
    {"the flight cut every 16,384 bytes",
     [](const std::vector<size_t> &sizes) {
         std::vector<size_t> out;
         add_pieces(out, total_of(sizes), kMaxRecord);
         return std::optional(out);
     }},
    {"records of 1, 2 and 3 bytes",
     [](const std::vector<size_t> &sizes) {
         std::vector<size_t> out;
         for (size_t left = total_of(sizes), n = 1; left > 0; n = n % 3 + 1) {
             out.push_back(std::min(left, n));
             left -= out.back();
         }
         return std::optional(out);
     }},
};

// Two records, the first of `first` bytes; `cut` tells whether the flight was long enough to cut.
Layout cut_at(size_t first, std::shared_ptr<bool> cut) {
    return [first, cut](const std::vector<size_t> &sizes) {
        const size_t total = total_of(sizes);
        if (first >= total) return std::optional(std::vector<size_t>{total});
        *cut = true;
        return std::optional(std::vector<size_t>{first, total - first});
    };
}

// Re-frames what one side sends before its ChangeCipherSpec: the handshake payload of each send
// is read as messages, changed when asked, and cut into records again by the layout (kept as it
// came without one). `sent` sees every payload as it finally went out.
struct Reframer {
    Layout layout;
    std::function<void(std::vector<Msg> &)> change;
    std::function<void(const Bytes &)> sent;
    bool ciphered = false;

    void operator()(Bytes &chunk) {
        Bytes out, payload;
        auto flush = [&] {
            if (payload.empty()) return;
            std::vector<Msg> messages = decode(payload);
            if (change) payload = encode((change(messages), messages));
            std::vector<size_t> sizes;
            for (const Msg &m : messages) sizes.push_back(4 + m.body.size());
            const auto cuts = layout ? layout(sizes) : std::optional(std::vector<size_t>{payload.size()});
            if (!cuts) ADD_FAILURE() << "the layout cannot hold this flight";
            size_t at = 0;
            for (size_t n : cuts.value_or(std::vector<size_t>{})) {
                EXPECT_LE(n, kMaxRecord);
                const Bytes r = record(22, Bytes(payload.begin() + static_cast<long>(at),
                                                 payload.begin() + static_cast<long>(at + n)));
                out.insert(out.end(), r.begin(), r.end());
                at += n;
            }
            EXPECT_EQ(at, payload.size());
            if (sent) sent(payload);
            payload.clear();
        };
        for (size_t at = 0; at + 5 <= chunk.size();) {
            const uint8_t type = chunk[at];
            const size_t length = size_t{chunk[at + 3]} << 8 | chunk[at + 4];
            const auto fragment = chunk.begin() + static_cast<long>(at + 5);
            if (type == 22 && !ciphered) {
                payload.insert(payload.end(), fragment, fragment + static_cast<long>(length));
            } else {
                flush();
                out.insert(out.end(), chunk.begin() + static_cast<long>(at), fragment + static_cast<long>(length));
                ciphered = ciphered || type == 20;
            }
            at += 5 + length;
        }
        flush();
        chunk = out;
    }
};

Bytes long_name(size_t size, uint8_t fill) {
    Bytes name{0x30, 0x82, static_cast<uint8_t>((size - 4) >> 8), static_cast<uint8_t>(size - 4)};
    name.resize(size, fill);
    return name;
}

// A CertificateRequest for RSA certificates naming `count` CAs of `size` bytes each.
std::function<void(std::vector<Msg> &)> ca_names(size_t count, size_t size) {
    return [count, size](std::vector<Msg> &flight) {
        for (Msg &m : flight) {
            if (m.type != 13) continue;
            Bytes names;
            for (size_t i = 0; i < count; ++i) {
                const Bytes name = long_name(size, static_cast<uint8_t>(i));
                names.insert(names.end(), {static_cast<uint8_t>(name.size() >> 8), static_cast<uint8_t>(name.size())});
                names.insert(names.end(), name.begin(), name.end());
            }
            m.body = {1, 1, static_cast<uint8_t>(names.size() >> 8), static_cast<uint8_t>(names.size())};
            m.body.insert(m.body.end(), names.begin(), names.end());
        }
    };
}

// The server's Certificate grows a second certificate of `size` bytes behind its own.
std::function<void(std::vector<Msg> &)> long_chain(size_t size) {
    return [size](std::vector<Msg> &flight) {
        for (Msg &m : flight) {
            if (m.type != 11) continue;
            Bytes list;
            for (const Bytes &certificate : {kServerCertificate, long_name(size, 0x77)}) {
                append24(list, certificate.size());
                list.insert(list.end(), certificate.begin(), certificate.end());
            }
            m.body.clear();
            append24(m.body, list.size());
            m.body.insert(m.body.end(), list.begin(), list.end());
        }
    };
}

struct Flight {
    const char *name;
    std::function<void(std::vector<Msg> &)> change;
    bool fitsOneRecord;
    size_t caNames;  // names the client's certificate entry is then given
    size_t peerCertificates;
};

const Flight kServerFlights[] = {
    {"as the server built it", nullptr, true, 1, 1},
    {"a CertificateRequest of 40 long names", ca_names(40, 500), false, 30, 1},
    {"a CertificateRequest of 200 names", ca_names(200, 100), false, 30, 1},
    {"a Certificate over 16 KB", long_chain(17000), false, 1, 2},
};

// A full handshake with a client certificate between our client and our server, the server's
// flight (or the client's sends) re-framed on the way. A changed server flight gets the server's
// running hashes set to what it really sent, so the Finished messages agree only when the client
// read every byte of it as sent.
struct LayoutRun {
    Link link;
    CtxPtr client{make_client({0x0A})}, server{make_server({0x0A}, true)};
    Bytes clientHello;

    void reframe_server(Layout layout, std::function<void(std::vector<Msg> &)> change) {
        link.clientEnd().mutateOutgoing = Reframer{nullptr, nullptr, [this](const Bytes &payload) {
                                                       if (clientHello.empty()) clientHello = payload;
                                                   }};
        const bool changed = static_cast<bool>(change);
        link.serverEnd().mutateOutgoing =
            Reframer{std::move(layout), std::move(change), [this, changed](const Bytes &flight) {
                         if (!changed) return;
                         SslConnection &s = *server->connection;
                         EXPECT_EQ(kssl::start_running_hashes(s), 0);
                         kssl::add_bytes_to_running_hashes(s, clientHello);
                         kssl::add_bytes_to_running_hashes(s, flight);
                     }};
    }
    void reframe_client(Layout layout) { link.clientEnd().mutateOutgoing = Reframer{std::move(layout), nullptr, nullptr}; }

    // Completes the handshake with the client certificate sent and application data flowing.
    void expect_complete(const std::string &what, size_t caNames = 1, size_t peerCertificates = 1) {
        ASSERT_EQ(link.handshake(client.get(), server.get()), std::make_pair(0, 0)) << what;
        EXPECT_EQ(services().selfCertificateCalls, 1) << what;
        EXPECT_EQ(services().caNamesAsked, caNames) << what;
        const BLIST *sent = server->peerChain;
        ASSERT_TRUE(sent && sent->bin) << what;
        EXPECT_EQ(Bytes(sent->bin->data, sent->bin->data + sent->bin->len), kClientCertificate) << what;
        size_t chain = 0;
        for (const BLIST *node = client->peerChain; node; node = node->next) ++chain;
        EXPECT_EQ(chain, peerCertificates) << what;
        EXPECT_TRUE(transfer(client.get(), server.get(), Bytes(300, 0x5A))) << what;
        EXPECT_TRUE(transfer(server.get(), client.get(), Bytes(300, 0xA5))) << what;
    }
};

TEST(HandshakeLayouts, ServerFlightsInEveryLayoutComplete) {
    for (const Flight &flight : kServerFlights)
        for (const NamedLayout &layout : kLayouts) {
            if (!flight.fitsOneRecord && !layout.cut({kMaxRecord + 1})) continue;
            LayoutRun run;
            run.reframe_server(layout.cut, flight.change);
            run.expect_complete(std::string(flight.name) + ", " + layout.name, flight.caNames, flight.peerCertificates);
        }
}

TEST(HandshakeLayouts, ServerFlightCutAtEveryByteCompletes) {
    for (size_t first = 1;; ++first) {
        auto cut = std::make_shared<bool>(false);
        LayoutRun run;
        run.reframe_server(cut_at(first, cut), nullptr);
        run.expect_complete("first record of " + std::to_string(first) + " bytes");
        if (!*cut || HasFailure()) break;
    }
}

TEST(HandshakeLayouts, ClientSendsInEveryLayoutComplete) {
    for (const NamedLayout &layout : kLayouts) {
        LayoutRun run;
        run.reframe_client(layout.cut);
        run.expect_complete(layout.name);
    }
}

// The same cut applies to the ClientHello and to the client's flight.
TEST(HandshakeLayouts, ClientSendsCutAtEveryByteComplete) {
    for (size_t first = 1;; ++first) {
        auto cut = std::make_shared<bool>(false);
        LayoutRun run;
        run.reframe_client(cut_at(first, cut));
        run.expect_complete("first record of " + std::to_string(first) + " bytes");
        if (!*cut || HasFailure()) break;
    }
}

}  // namespace
}  // namespace ssltest
