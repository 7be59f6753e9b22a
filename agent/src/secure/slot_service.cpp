#include "slot_service.h"

#include "KorvanSSL.h"
#include "agent_config.h"
#include "critical_count.h"
#include "log.h"
#include "secure_slots.h"

void (*g_slotAutoCloseAction)() = nullptr;

std::mutex &SessionUpdateMutex() {
    static std::mutex lock;
    return lock;
}

int InitSlot() {
    return SecureSlots().Init(SecureSlotCount(g_agentConfig), KVL_SSL_DestroyCTX) ? 0 : -1;
}

void sman_garbage_collect() {
    if (SecureSlots().CollectIdle(g_agentConfig.IdleTime, g_agentConfig.auto_close_time) && g_slotAutoCloseAction) {
        log_write(2, "auto close after the last secure session");
        g_slotAutoCloseAction();
    }
}

void sman_close_owner(int32_t owner) {
    SecureSlots().CloseOwner(owner);
}
void sman_release_all() {
    SecureSlots().ReleaseAll();
}
void NoteSlotsListenerStart() {
    SecureSlots().NoteListenerStart();
}

int32_t IssueSlotCriticalCount(int32_t slot) {
    int32_t count = NewCriticalCount();
    SecureSlotTable &table = SecureSlots();
    std::lock_guard<std::mutex> guard(table.Lock());
    if (table.InRange(slot)) table.At(slot).criticalCount = count;
    return count;
}

uint64_t SessionMarkOfSlot(int32_t slot) {
    return SecureSlots().SessionMark(slot);
}
