// An owning interface pointer: Release on destruction, AddRef on copy.
#pragma once

#include <unknwn.h>

#include <utility>

namespace olekit {

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a reference the caller already holds.
    static ComPtr Adopt(T *pointer) {
        ComPtr out;
        out.pointer_ = pointer;
        return out;
    }
    // Adds a reference of its own.
    static ComPtr Share(T *pointer) {
        if (pointer) pointer->AddRef();
        return Adopt(pointer);
    }
    ComPtr(const ComPtr &other) : pointer_(other.pointer_) {
        if (pointer_) pointer_->AddRef();
    }
    ComPtr(ComPtr &&other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComPtr &operator=(ComPtr other) noexcept {
        std::swap(pointer_, other.pointer_);
        return *this;
    }
    ~ComPtr() { reset(); }

    void reset() {
        if (pointer_) std::exchange(pointer_, nullptr)->Release();
    }
    T *get() const { return pointer_; }
    T *operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }
    // For out-parameters: releases what is held first.
    T **receive() {
        reset();
        return &pointer_;
    }
    void **receive_void() { return reinterpret_cast<void **>(receive()); }
    T *release() { return std::exchange(pointer_, nullptr); }

    // The interface iid of what this holds, or an empty pointer.
    template <class U>
    ComPtr<U> As(REFIID iid) const {
        ComPtr<U> out;
        if (pointer_) pointer_->QueryInterface(iid, out.receive_void());
        return out;
    }

private:
    T *pointer_ = nullptr;
};

}  // namespace olekit
