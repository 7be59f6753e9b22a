// One pointer per thread, whose value is destroyed when its thread ends.
//
// The connection threads keep a little state of their own (the handshake under way, the
// signing key). mingw-w64's thread_local frees an object's storage before it runs the
// object's destructor, so a destructor that frees memory frees whatever another thread
// has put there since. A Win32 TLS slot emptied by the image's thread-end callback
// (a pthread key on the host) has no such order.
#pragma once

class ThreadSlot {
public:
    using Destroy = void (*)(void *value);
    // destroy runs, on the ending thread, for a value that is not null.
    explicit ThreadSlot(Destroy destroy);
    ThreadSlot(const ThreadSlot &) = delete;
    ThreadSlot &operator=(const ThreadSlot &) = delete;

    void *Get() const;
    // Replaces the calling thread's value; the one it had is destroyed at once.
    void Set(void *value);

private:
    Destroy destroy_;
    unsigned long index_;
};

// The calling thread's T, made on first use and destroyed when the thread ends.
template <typename T>
T &ThreadInstance() {
    static ThreadSlot slot([](void *value) { delete static_cast<T *>(value); });
    auto *instance = static_cast<T *>(slot.Get());
    if (!instance) {
        instance = new T();
        slot.Set(instance);
    }
    return *instance;
}
