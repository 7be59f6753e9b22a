// Reference counting shared by the module's COM objects; every live object keeps the
// module loaded (DllCanUnloadNow). Derived names the class whose object is deleted.
#pragma once

#include <unknwn.h>

#include <atomic>

#include "olekit/module.h"

namespace olekit {

template <class Derived>
class ComObject {
public:
    ComObject(const ComObject &) = delete;
    ComObject &operator=(const ComObject &) = delete;

protected:
    ComObject() { ObjectCreated(); }
    virtual ~ComObject() { ObjectDestroyed(); }

    ULONG AddReference() { return ++references_; }
    ULONG ReleaseReference() {
        const ULONG left = --references_;
        if (left == 0) delete static_cast<Derived *>(this);
        return left;
    }

private:
    std::atomic<ULONG> references_{1};
};

// QueryInterface helper: when iid names I, hands out self as I with a reference.
template <class I, class T>
bool Offer(REFIID iid, REFIID offered, T *self, void **out) {
    if (!IsEqualIID(iid, offered)) return false;
    I *as = static_cast<I *>(self);
    as->AddRef();
    *out = as;
    return true;
}

}  // namespace olekit
