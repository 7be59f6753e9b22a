#include "sessions.h"

#include "Hexmire.h"

namespace {

IUAC *g_uac = nullptr;
ICSPSvr *g_csp = nullptr;

// CoInitialize, then the creation: -1 when either fails or no object comes back.
template <typename Interface, typename Create>
int open_session(Interface *&session, Create create) {
    if (FAILED(CoInitialize(nullptr))) return -1;
    void *object = nullptr;
    if (FAILED(create(&object)) || !object) return -1;
    session = static_cast<Interface *>(object);
    return 0;
}

// Releases the session's interface and balances its CoInitialize.
template <typename Interface>
int close_session(Interface *&session) {
    if (session) session->Release();
    session = nullptr;
    CoUninitialize();
    return 0;
}

}  // namespace

namespace hexmire {

IUAC *uac_session() {
    return g_uac;
}

ICSPSvr *csp_session() {
    return g_csp;
}

}  // namespace hexmire

extern "C" int kwUACInitialize(void) {
    return open_session(g_uac,
                        [](void **object) { return CoCreateInstanceAsAdmin(nullptr, &CLSID_UAC, &IID_IUAC, object); });
}

extern "C" int kwUACUnInitialize(void) {
    return close_session(g_uac);
}

extern "C" void *GetpIUAC(void) {
    return g_uac;
}

extern "C" int CSPVistaSvrInitialize(void) {
    return open_session(g_csp, [](void **object) {
        return CoCreateInstance(CLSID_CSPSvr, nullptr, CLSCTX_LOCAL_SERVER, IID_ICSPSvr, object);
    });
}

extern "C" int CSPVistaSvrUnInitialize(void) {
    return close_session(g_csp);
}

extern "C" void *GetpICSPSvr(void) {
    return g_csp;
}
