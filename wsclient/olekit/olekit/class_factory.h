// DllGetClassObject from a table of the module's creatable classes.
#pragma once

#include <unknwn.h>

#include <span>

namespace olekit {

// Makes a new object and asks it for iid.
using CreateObject = HRESULT (*)(REFIID iid, void **out);

struct CreatableClass {
    const CLSID *clsid;
    CreateObject create;
};

// A class factory for the class clsid names; CLASS_E_CLASSNOTAVAILABLE for any other.
HRESULT GetClassObject(std::span<const CreatableClass> classes, REFCLSID clsid, REFIID iid, void **out);

// The usual tail of a CreateObject: hands out iid of a new object and drops the
// construction reference.
template <class T>
HRESULT HandOut(T *object, REFIID iid, void **out) {
    if (!object) return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
}

}  // namespace olekit
