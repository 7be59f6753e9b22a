#include "session_store.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>

namespace ssltest {
namespace {

using Bytes = std::vector<uint8_t>;

std::mutex g_lock;
std::map<Bytes, Bytes> g_sessions;  // id -> version, suite, master secret

Bytes bytes_of(const BIN *b) {
    return b && b->data ? Bytes(b->data, b->data + b->len) : Bytes{};
}

int create_session(BIN *id, int length) {
    id->data = static_cast<unsigned char *>(KVL_calloc(length, 1));
    if (!id->data) return -1;
    std::random_device random;
    for (int i = 0; i < length; ++i) id->data[i] = static_cast<unsigned char>(random());
    id->len = length;
    return 0;
}

int read_session(unsigned char *version, unsigned char *suite, unsigned char *compression, unsigned char *format, BIN *,
                 BIN *master, unsigned char *tag, BIN *offered) {
    Bytes s;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        auto it = g_sessions.find(bytes_of(offered));
        if (it == g_sessions.end()) return -1;
        s = it->second;
    }
    version[0] = s[0], version[1] = s[1], suite[0] = s[2], suite[1] = s[3], *compression = 0, *format = 0, *tag = 0;
    master->data = static_cast<unsigned char *>(KVL_calloc(48, 1));
    if (!master->data) return -1;
    std::copy(s.begin() + 4, s.end(), master->data);
    master->len = 48;
    return 0;
}

int write_session(const unsigned char *version, BIN *id, const unsigned char *suite, unsigned char, unsigned char,
                  BIN *, BIN *master, unsigned char) {
    Bytes s{version[0], version[1], suite[0], suite[1]};
    const Bytes m = bytes_of(master);
    s.insert(s.end(), m.begin(), m.end());
    std::lock_guard<std::mutex> hold(g_lock);
    g_sessions[bytes_of(id)] = s;
    return 0;
}

}  // namespace

void use_session_store(SslCallbacks &callbacks) {
    callbacks.sessioncb_createsession = create_session;
    callbacks.sessioncb_readsession = read_session;
    callbacks.sessioncb_writesession = write_session;
}

std::vector<uint8_t> cipher_codes(const std::string &list) {
    std::vector<uint8_t> codes;
    for (size_t at = 0; at < list.size();) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        codes.push_back(static_cast<uint8_t>(std::strtoul(list.substr(at, end - at).c_str(), nullptr, 16)));
        at = end + 1;
    }
    return codes;
}

}  // namespace ssltest
