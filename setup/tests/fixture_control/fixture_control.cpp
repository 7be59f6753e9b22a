// TEST FIXTURE, never shipped: a browser control whose registration fails, for the
// installer's failure path. DllRegisterServer answers a failure code; DllUnregisterServer
// has nothing to remove.
#include <windows.h>
#include <olectl.h>

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    return SELFREG_E_CLASS;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    return S_OK;
}
