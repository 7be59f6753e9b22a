#include "memory_link.h"

#include "fill_bin.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace ssltest {
namespace {

std::array<Endpoint, 16> g_endpoints;
int g_nextUser = 0;
Services g_services;

bool is_wait(int rc) {
    return rc == KVL_SSL_ERR_READ_WAIT || rc == KVL_SSL_ERR_WRITE_WAIT;
}

int recv_cb(int user, unsigned char *buffer, int length) {
    Endpoint &e = g_endpoints.at(static_cast<size_t>(user));
    if (e.oneBytePerCall && (e.blockNext = !e.blockNext)) return KVL_SSL_WOULD_BLOCK;
    if (e.in->bytes.empty()) return e.in->closed ? 0 : KVL_SSL_WOULD_BLOCK;
    const size_t n = std::min<size_t>(e.oneBytePerCall ? 1 : static_cast<size_t>(length), e.in->bytes.size());
    std::copy_n(e.in->bytes.begin(), n, buffer);
    e.in->bytes.erase(e.in->bytes.begin(), e.in->bytes.begin() + static_cast<long>(n));
    return static_cast<int>(n);
}

int send_cb(int user, const unsigned char *bytes, int length) {
    Endpoint &e = g_endpoints.at(static_cast<size_t>(user));
    if (e.sendBlocked) return KVL_SSL_WOULD_BLOCK;
    if (e.oneBytePerCall && (e.blockNext = !e.blockNext)) return KVL_SSL_WOULD_BLOCK;
    const size_t n = e.oneBytePerCall ? std::min(1, length) : static_cast<size_t>(length);
    Bytes chunk(bytes, bytes + n);
    if (e.mutateOutgoing && !e.oneBytePerCall) e.mutateOutgoing(chunk);
    e.out->bytes.insert(e.out->bytes.end(), chunk.begin(), chunk.end());
    return static_cast<int>(n);
}

bool fill(BIN *bin, const Bytes &bytes) {
    return fill_bin(bin, bytes);
}

Bytes bytes_of(const BIN *bin) {
    return bin && bin->data ? Bytes(bin->data, bin->data + bin->len) : Bytes{};
}

// The test's stand-in for RSA: a reversible scrambling that both test callbacks know.
Bytes scramble(Bytes b) {
    for (auto &x : b) x ^= 0xA5;
    std::reverse(b.begin(), b.end());
    return b;
}

int verify_certificate(unsigned char, BLIST *chain) {
    ++g_services.verifyCalls;
    return chain && chain->bin ? g_services.verifyVerdict : -1;
}

int self_certificate(unsigned char *format, BLIST *own, BLIST *caNames) {
    ++g_services.selfCertificateCalls;
    g_services.caNamesAsked = 0;
    for (const BLIST *node = caNames; node; node = node->next) ++g_services.caNamesAsked;
    *format = 1;
    return g_services.clientHasCertificate && fill(own->bin = KVL_BIN_New(), kClientCertificate) ? 0 : -1;
}

int server_certificate(unsigned char *format, BLIST *own, BLIST *) {
    *format = 1;
    if (g_services.serverCertificateFails) return -1;
    Bytes certificate = kServerCertificate;
    if (g_services.serverCertificateSize) certificate.resize(g_services.serverCertificateSize, 0x55);
    return fill(own->bin = KVL_BIN_New(), certificate) ? 0 : -1;
}

int compute_signature(BIN *signature, int, BIN *digest) {
    return fill(signature, scramble(bytes_of(digest))) ? 0 : -1;
}
int verify_signature(BIN *signature, int, BIN *digest, unsigned char, BIN *) {
    return bytes_of(signature) == scramble(bytes_of(digest)) ? 0 : -1;
}
int encrypt_message(BIN *out, int, BIN *preMaster, unsigned char, BIN *) {
    g_services.lastPreMaster = bytes_of(preMaster);
    return fill(out, scramble(bytes_of(preMaster))) ? 0 : -1;
}
int decrypt_message(BIN *out, int, BIN *encrypted) {
    Bytes b = bytes_of(encrypted);
    std::reverse(b.begin(), b.end());
    for (auto &x : b) x ^= 0xA5;
    return fill(out, b) ? 0 : -1;
}
int ca_names(BLIST *names) {
    return fill(names->bin = KVL_BIN_New(),
                Bytes{0x30, 0x0b, 0x31, 0x09, 0x30, 0x07, 0x06, 0x03, 0x55, 0x04, 0x03, 0x0c, 0x00})
               ? 0
               : -1;
}
int create_session(BIN *id, int length) {
    static uint8_t serial = 0;  // every id differs, even across stores
    ++serial;
    Bytes b(static_cast<size_t>(length));
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(serial + i * 7);
    return fill(id, b) ? 0 : -1;
}
int read_session(unsigned char *version, unsigned char *suite, unsigned char *compression, unsigned char *format,
                 BIN *peer, BIN *master, unsigned char *tag, BIN *offered) {
    auto it = g_services.sessions.find(bytes_of(offered));
    if (it == g_services.sessions.end()) return -1;
    const Bytes &s = it->second;  // version(2) suite(2) master(48)
    version[0] = s[0], version[1] = s[1], suite[0] = s[2], suite[1] = s[3];
    *compression = 0, *format = 0, *tag = 0;
    (void)peer;
    return fill(master, Bytes(s.begin() + 4, s.end())) ? 0 : -1;
}
int write_session(const unsigned char *version, BIN *id, const unsigned char *suite, unsigned char, unsigned char,
                  BIN *, BIN *master, unsigned char) {
    Bytes s{version[0], version[1], suite[0], suite[1]};
    const Bytes m = bytes_of(master);
    s.insert(s.end(), m.begin(), m.end());
    g_services.sessions[bytes_of(id)] = s;
    g_services.lastSessionWritten = bytes_of(id);
    return 0;
}
void print(const char *text) {
    g_services.debugText += text;
}
void hexdump(const unsigned char *bytes, int length) {
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < length; ++i) {
        g_services.debugText += digits[bytes[i] >> 4];
        g_services.debugText += digits[bytes[i] & 15];
    }
    g_services.debugText += '\n';
}
void record(unsigned char, const unsigned char *, const unsigned char *, BIN *fragment) {
    hexdump(fragment->data, fragment->len);
}

}  // namespace

const Bytes kServerCertificate{0x30, 0x82, 0x00, 0x04, 'S', 'R', 'V', 'R'};
const Bytes kClientCertificate{0x30, 0x82, 0x00, 0x04, 'C', 'L', 'N', 'T'};

Services &services() {
    return g_services;
}

SslCallbacks full_callbacks() {
    SslCallbacks cb{};
    cb.certcb_verifycertificate = verify_certificate;
    cb.certcb_getselfcertificate = self_certificate;
    cb.certcb_computesignature = compute_signature;
    cb.certcb_verifysignature = verify_signature;
    cb.certcb_encryptmessage = encrypt_message;
    cb.certcb_decryptmessage = decrypt_message;
    cb.certcb_getcadnlist = ca_names;
    cb.sessioncb_createsession = create_session;
    cb.sessioncb_readsession = read_session;
    cb.sessioncb_writesession = write_session;
    cb.debugcb_print = print;
    cb.debugcb_hexdump = hexdump;
    cb.debugcb_record = record;
    cb.iocb_recv = recv_cb;
    cb.iocb_send = send_cb;
    return cb;
}

Endpoint &Link::endpoint(int user) {
    return g_endpoints.at(static_cast<size_t>(user));
}

Link::Link() {
    g_services = Services{};
    clientUser = g_nextUser++ % 16;
    serverUser = g_nextUser++ % 16;
    clientEnd() = Endpoint{};
    clientEnd().in = &toClient;
    clientEnd().out = &toServer;
    serverEnd() = Endpoint{};
    serverEnd().in = &toServer;
    serverEnd().out = &toClient;
}

Link::~Link() {
    clientEnd() = Endpoint{};
    serverEnd() = Endpoint{};
}

std::pair<int, int> Link::handshake(CTX *client, CTX *server, int rounds) {
    int rc = KVL_SSL_ERR_READ_WAIT, rs = KVL_SSL_ERR_READ_WAIT;
    bool clientDone = false, serverDone = false;
    while (rounds-- > 0 && !(clientDone && serverDone)) {
        if (!clientDone) {
            rc = KVL_SSL_Connect(client, clientUser);
            clientDone = !is_wait(rc);
        }
        if (!serverDone) {
            rs = KVL_SSL_Accept(server, serverUser);
            serverDone = !is_wait(rs);
        }
        if (clientDone && rc != 0 && !serverDone && toServer.bytes.empty()) toServer.closed = true;
        if (serverDone && rs != 0 && !clientDone && toClient.bytes.empty()) toClient.closed = true;
    }
    return {rc, rs};
}

bool transfer(CTX *from, CTX *to, const Bytes &data) {
    Bytes got;
    int wrc = KVL_SSL_ERR_WRITE_WAIT;
    std::vector<uint8_t> buffer(5000);
    for (int rounds = 0; rounds < 2000000; ++rounds) {
        if (is_wait(wrc)) wrc = KVL_SSL_Write(from, data.data(), static_cast<int>(data.size()));
        if (wrc != 0 && !is_wait(wrc)) return false;
        if (got.size() == data.size() && wrc == 0) return got == data;
        int count = 0;
        const int rrc = KVL_SSL_Read(to, buffer.data(), &count, static_cast<int>(buffer.size()));
        if (rrc == 0)
            got.insert(got.end(), buffer.begin(), buffer.begin() + count);
        else if (!is_wait(rrc))
            return false;
    }
    return false;
}

CTX *make_client(std::vector<uint8_t> codes, uint8_t debugLevel, SslCallbacks callbacks) {
    CTX *ctx = KVL_SSL_CreateCTX();
    SslClientConfig config{};
    std::copy(codes.begin(), codes.end(), config.cipherCodes);
    config.cipherCodeCount = static_cast<int>(codes.size());
    config.compressionCodeCount = 1;
    config.debugLevel = debugLevel;
    if (KVL_SSL_InitClient(ctx, &callbacks, &config) != 0) {
        KVL_SSL_DestroyCTX(ctx);
        return nullptr;
    }
    return ctx;
}

CTX *make_server(std::vector<uint8_t> codes, bool requestCertificate, uint8_t debugLevel, SslCallbacks callbacks) {
    callbacks.certcb_getselfcertificate = server_certificate;
    CTX *ctx = KVL_SSL_CreateCTX();
    SslServerConfig config{};
    std::copy(codes.begin(), codes.end(), config.cipherCodes);
    config.cipherCodeCount = static_cast<int>(codes.size());
    config.compressionCodeCount = 1;
    config.requestClientCertificate = requestCertificate ? 1 : 0;
    config.certificateTypes[0] = 1;
    config.certificateTypeCount = 1;
    config.debugLevel = debugLevel;
    if (KVL_SSL_InitServer(ctx, &callbacks, &config) != 0) {
        KVL_SSL_DestroyCTX(ctx);
        return nullptr;
    }
    return ctx;
}

}  // namespace ssltest
