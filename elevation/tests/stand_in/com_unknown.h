// Reference counting for the test's small COM objects: one interface, deleted at zero.
#pragma once

#include <windows.h>
#include <objbase.h>

namespace hexmire::stand_in {

template <typename Interface>
class RefCounted : public Interface {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    virtual ~RefCounted() = default;

protected:
    // Answers IUnknown and each of the given interface ids with this object.
    HRESULT answer_query(REFIID asked, void **object, std::initializer_list<const IID *> ids) {
        if (!object) return E_POINTER;
        *object = nullptr;
        bool known = IsEqualIID(asked, IID_IUnknown);
        for (const IID *id : ids) known = known || IsEqualIID(asked, *id);
        if (!known) return E_NOINTERFACE;
        *object = static_cast<Interface *>(this);
        AddRef();
        return S_OK;
    }

private:
    LONG refs_ = 1;
};

}  // namespace hexmire::stand_in
