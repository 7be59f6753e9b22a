#include "slot_resume.h"

#include <mutex>

#include "KorvanSSL.h"
#include "critical_count.h"
#include "log.h"
#include "slot_service.h"
#include "ssl_client.h"

std::string SessionIdText(const CTX &ctx) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    const BIN *id = ctx.sessionId;
    if (id == nullptr || id->data == nullptr) return text;
    for (int i = 0; i < id->len; ++i) {
        text.push_back(kDigits[id->data[i] >> 4]);
        text.push_back(kDigits[id->data[i] & 15]);
    }
    return text;
}

SlotCheck CheckSlot(SecureSlotTable &table, int slot, int32_t presentedCount, CTX **copy) {
    std::lock_guard<std::mutex> update(SessionUpdateMutex());
    std::lock_guard<std::mutex> slots(table.Lock());
    SecureSlot &s = table.At(slot);
    if (s.free == 1) return SlotCheck::NewSession;
    // A stale count is refused but leaves the slot alone: the page's other connections
    // still present the count they were given and resume with it.
    if (!CriticalCountMatches(presentedCount, s.criticalCount)) return SlotCheck::Mismatch;
    if (s.context == nullptr) return SlotCheck::NoContext;
    debug_trace("Alreay exist Session ID= %s", SessionIdText(*s.context).c_str());
    *copy = BNSSL_CTX_Copy(s.context);
    if (*copy == nullptr) {
        log_write(0, "Resum BNSSL_CTX_Copy Error at %s (line:%d)\n", __FILE__, __LINE__);
        return SlotCheck::CopyFailed;
    }
    return SlotCheck::Resume;
}

void FreeFailedResumption(SecureSlotTable &table, int slot, const std::string &key) {
    std::lock_guard<std::mutex> update(SessionUpdateMutex());
    std::lock_guard<std::mutex> slots(table.Lock());
    if (table.At(slot).key == key) table.FreeLocked(slot);
    table.At(slot).criticalCount = 0;
}

int KeepSession(SecureSlotTable &table, const NegotiatedSession &session) {
    std::lock_guard<std::mutex> update(SessionUpdateMutex());
    int slot = session.slot;
    if (slot < 0) {
        slot = table.Insert(session.key);
        if (slot < 0) return kSessionUsedOnce;
        std::lock_guard<std::mutex> slots(table.Lock());
        table.At(slot).criticalCount = 0;
        // A slot taken anew serves another client: its session cookies from before are dead.
        // The same client that gets a new SSL session in its own slot keeps its cookies.
        table.At(slot).sessionSerial = table.NewSessionSerialLocked();
    } else if (!table.Exists(session.key)) {
        table.Delete(session.key);
        return kSessionSlotLost;
    }
    std::lock_guard<std::mutex> slots(table.Lock());
    SecureSlot &s = table.At(slot);
    s.owner = session.owner;
    if (session.context->sessionState != KVL_SSL_SESSION_NEW) return slot;
    if (s.context) KVL_SSL_DestroyCTX(s.context);
    s.context = BNSSL_CTX_Copy(session.context);
    s.created = table.Now();
    s.lastUse = s.created;
    s.host = session.host;
    s.port = session.port;
    s.key = session.key;
    s.free = 0;
    return slot;
}
