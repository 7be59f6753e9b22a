#include "thread_slot.h"

#include <pthread.h>

#include <new>

ThreadSlot::ThreadSlot(Destroy destroy) : destroy_(destroy), index_(0) {
    pthread_key_t key;
    if (pthread_key_create(&key, destroy) != 0) throw std::bad_alloc();
    index_ = static_cast<unsigned long>(key);
}

void *ThreadSlot::Get() const {
    return pthread_getspecific(static_cast<pthread_key_t>(index_));
}

void ThreadSlot::Set(void *value) {
    void *previous = Get();
    if (pthread_setspecific(static_cast<pthread_key_t>(index_), value) != 0) throw std::bad_alloc();
    if (previous && previous != value) destroy_(previous);
}
