// The stand-in IUAC and ICSPSvr objects: every custom method records its call and answers from
// the script, under the slot number it has in the servers' tables.
#include "servers.h"

#include "HexmireServers.h"
#include "com_unknown.h"
#include "recorded_call.h"

namespace hexmire::stand_in {
namespace {

LONG g_objects = 0;
DWORD g_mainThread = 0;

// Slots 3 to 6: these servers are reached through their dual interfaces only.
template <typename Interface>
class Dispatch : public RefCounted<Interface> {
public:
    Dispatch() { InterlockedIncrement(&g_objects); }
    ~Dispatch() override {
        if (InterlockedDecrement(&g_objects) == 0) PostThreadMessageW(g_mainThread, WM_QUIT, 0, 0);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *,
                                     UINT *) override {
        return E_NOTIMPL;
    }
};

class UacStandIn : public Dispatch<IUAC> {
public:
    explicit UacStandIn(const std::string &folder) : server_(folder, "UAC") {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **object) override {
        return answer_query(id, object, {&IID_IDispatch, &IID_IUAC});
    }
    HRESULT STDMETHODCALLTYPE BNKW_PutCertKeyToHard4Vista(BSTR a1, VARIANT a3, VARIANT a5, VARIANT a7, VARIANT a9,
                                                          VARIANT a11, LONG a13, BSTR a14, LONG a15, BSTR *text17,
                                                          LONG a16, LONG *result) override {
        return server_.answer(7, result, a1, a3, a5, a7, a9, a11, a13, a14, a15, text17, a16);
    }
    HRESULT STDMETHODCALLTYPE BNKW_PutCertKeyToHard_PRI4Vista(BSTR a1, VARIANT a2, VARIANT a4, VARIANT a6, VARIANT a8,
                                                              VARIANT a10, LONG one, BSTR *text14, LONG a13,
                                                              LONG *result) override {
        return server_.answer(8, result, a1, a2, a4, a6, a8, a10, one, text14, a13);
    }
    HRESULT STDMETHODCALLTYPE BNKW_DeleteCertKeyFromHard4Vista(BSTR a1, VARIANT a2, BSTR *text4, LONG a3,
                                                               LONG *result) override {
        return server_.answer(9, result, a1, a2, text4, a3);
    }
    HRESULT STDMETHODCALLTYPE BNKW_DeleteCertKeyFromHard_PRI4Vista(BSTR a1, BSTR *text3, LONG a2,
                                                                   LONG *result) override {
        return server_.answer(10, result, a1, text3, a2);
    }
    HRESULT STDMETHODCALLTYPE Do_GetFilePath4Vista(VARIANT filePathRequest, BSTR *text5, BSTR *text6,
                                                   LONG *result) override {
        return server_.answer(11, result, filePathRequest, text5, text6);
    }
    HRESULT STDMETHODCALLTYPE KVL_File_Create4Vista(BSTR a1, LONG *result) override {
        return server_.answer(12, result, a1);
    }
    HRESULT STDMETHODCALLTYPE KVL_File_Open4Vista(BSTR a1, LONG a2, LONG *result) override {
        return server_.answer(13, result, a1, a2);
    }
    HRESULT STDMETHODCALLTYPE KVL_File_Write4Vista(LONG a1, VARIANT a2, LONG *result) override {
        return server_.answer(14, result, a1, a2);
    }
    HRESULT STDMETHODCALLTYPE KVL_File_Read4Vista(LONG a1, LONG a3, VARIANT *bytes2, LONG *result) override {
        return server_.answer(15, result, a1, a3, bytes2);
    }
    HRESULT STDMETHODCALLTYPE KVL_File_Close4Vista(LONG a1, LONG *result) override {
        return server_.answer(16, result, a1);
    }
    HRESULT STDMETHODCALLTYPE KVL_SeekFilePos4Vista(LONG a1, LONG a2, LONG a3, LONG *result) override {
        return server_.answer(17, result, a1, a2, a3);
    }
    HRESULT STDMETHODCALLTYPE KVL_File_Delete4Vista(BSTR a1, LONG *result) override {
        return server_.answer(18, result, a1);
    }
    HRESULT STDMETHODCALLTYPE KVL_PutCertificateToStorage4Vista(BSTR a1, BSTR a2, LONG a3, VARIANT a4,
                                                                LONG *result) override {
        return server_.answer(19, result, a1, a2, a3, a4);
    }
    HRESULT STDMETHODCALLTYPE KVL_PutCertificateToStorageEx4Vista(BSTR a1, BSTR a2, LONG a3, BSTR a4, VARIANT a5,
                                                                  LONG *result) override {
        return server_.answer(20, result, a1, a2, a3, a4, a5);
    }
    HRESULT STDMETHODCALLTYPE BNKW30_DeleteCertKeyFromHard4Vista(LONG a1, BSTR a2, BSTR *text4, LONG a3,
                                                                 LONG *result) override {
        return server_.answer(21, result, a1, a2, text4, a3);
    }
    HRESULT STDMETHODCALLTYPE BNKW30_Delete_Cert4Vista(LONG a1, BSTR a2, LONG a3, BSTR *text5, LONG a4,
                                                       LONG *result) override {
        return server_.answer(22, result, a1, a2, a3, text5, a4);
    }
    HRESULT STDMETHODCALLTYPE BNKW30_Delete_Key4Vista(BSTR a1, LONG a2, BSTR *text4, LONG a3, LONG *result) override {
        return server_.answer(23, result, a1, a2, text4, a3);
    }
    HRESULT STDMETHODCALLTYPE BNKW_ChangePwd_Hard4Vista(LONG a1, BSTR a2, BSTR a3, BSTR a4, VARIANT a5, BSTR a6,
                                                        BSTR a7, BSTR *text9, LONG a8, LONG *result) override {
        return server_.answer(24, result, a1, a2, a3, a4, a5, a6, a7, text9, a8);
    }
    HRESULT STDMETHODCALLTYPE KVL_File_WriteBin4Vista(BSTR a1, VARIANT a2, LONG *result) override {
        return server_.answer(25, result, a1, a2);
    }
    HRESULT STDMETHODCALLTYPE BNKW30_Write_Cert_Block4Vista(LONG a1, VARIANT a2, LONG a3, BSTR *text5, LONG a4,
                                                            LONG *result) override {
        return server_.answer(26, result, a1, a2, a3, text5, a4);
    }
    HRESULT STDMETHODCALLTYPE BNKW30_Write_Key_Block4Vista(VARIANT a1, LONG a2, BSTR *text4, LONG a3,
                                                           LONG *result) override {
        return server_.answer(27, result, a1, a2, text4, a3);
    }
    HRESULT STDMETHODCALLTYPE KVL_DeleteCertificateFromStorageEx4Vista(BSTR a1, LONG a2, BSTR a3, BSTR a4,
                                                                       LONG *result) override {
        return server_.answer(28, result, a1, a2, a3, a4);
    }
    HRESULT STDMETHODCALLTYPE BNKW_PutCertKeyToFile_PRI_Drv4Vista(BSTR a1, BSTR a2, VARIANT a3, VARIANT a5, VARIANT a7,
                                                                  VARIANT a9, VARIANT a11, LONG one, BSTR *text15,
                                                                  LONG a14, LONG *result) override {
        return server_.answer(29, result, a1, a2, a3, a5, a7, a9, a11, one, text15, a14);
    }
    HRESULT STDMETHODCALLTYPE BNKW_PutCertKeyToFile_Drv4Vista(BSTR a1, BSTR a2, VARIANT a4, VARIANT a6, VARIANT a8,
                                                              VARIANT a10, VARIANT a12, LONG a14, LONG one,
                                                              BSTR *text17, LONG a16, LONG *result) override {
        return server_.answer(30, result, a1, a2, a4, a6, a8, a10, a12, a14, one, text17, a16);
    }
    HRESULT STDMETHODCALLTYPE BNKW_DeleteCertKeyFromFile_Drv4Vista(BSTR a1, BSTR a2, BSTR *text5, LONG a4,
                                                                   LONG *result) override {
        return server_.answer(31, result, a1, a2, text5, a4);
    }
    HRESULT STDMETHODCALLTYPE BNKW30_DeleteCertKeyFromFile4Vista(BSTR a1, BSTR a2, BSTR *text4, LONG a3,
                                                                 LONG *result) override {
        return server_.answer(32, result, a1, a2, text4, a3);
    }
    HRESULT STDMETHODCALLTYPE BNKW_DeleteCertKeyFromFile_PRI_Drv4Vista(BSTR a1, BSTR a2, BSTR *text4, LONG a3,
                                                                       LONG *result) override {
        return server_.answer(33, result, a1, a2, text4, a3);
    }
    HRESULT STDMETHODCALLTYPE BNKW_ChangePwd_File_Drv_BNCA4Vista(BSTR a1, VARIANT a2, VARIANT a3,
                                                                 LONG *result) override {
        return server_.answer(34, result, a1, a2, a3);
    }
    HRESULT STDMETHODCALLTYPE RequestCertificateForUAC4Vista(VARIANT certificateRequest, LONG a4, BSTR a5, BSTR a6,
                                                             BSTR a7, LONG a8, LONG a9, BSTR a10, BSTR a11, LONG a12,
                                                             BSTR *text14, LONG a13, LONG *result) override {
        return server_.answer(35, result, certificateRequest, a4, a5, a6, a7, a8, a9, a10, a11, a12, text14, a13);
    }
    HRESULT STDMETHODCALLTYPE BNKW30_PutCertKeyToFile4Vista2(BSTR a1, VARIANT a2, VARIANT a3, BSTR a4, LONG zero,
                                                             LONG a6, BSTR *text7, LONG *result) override {
        return server_.answer(36, result, a1, a2, a3, a4, zero, a6, text7);
    }
    HRESULT STDMETHODCALLTYPE BNKW30_PutCertKeyToHard4Vista(VARIANT a1, VARIANT a2, BSTR a3, LONG zero, LONG a5,
                                                            BSTR *text6, LONG *result) override {
        return server_.answer(37, result, a1, a2, a3, zero, a5, text6);
    }
    HRESULT STDMETHODCALLTYPE CreateWebPopup4Vista(BSTR a1, LONG *result) override {
        return server_.answer(38, result, a1);
    }
    HRESULT STDMETHODCALLTYPE BNKW30_Write_Key4Vista(VARIANT a1, VARIANT a2, BSTR a3, LONG a4, BSTR *text6, LONG a5,
                                                     LONG *result) override {
        return server_.answer(39, result, a1, a2, a3, a4, text6, a5);
    }
    HRESULT STDMETHODCALLTYPE BNKW30_Write_Cert4Vista(LONG a1, BSTR a2, VARIANT a3, LONG a4, BSTR a5, LONG a6,
                                                      BSTR *text8, LONG a7, LONG *result) override {
        return server_.answer(40, result, a1, a2, a3, a4, a5, a6, text8, a7);
    }
    HRESULT STDMETHODCALLTYPE BNKW30_Link_Key_Cert4Vista(VARIANT a1, BSTR a2, LONG a3, BSTR *text5, LONG a4,
                                                         LONG *result) override {
        return server_.answer(41, result, a1, a2, a3, text5, a4);
    }
    HRESULT STDMETHODCALLTYPE UnzipFile4Vista(BSTR a1, BSTR a2, LONG a3, LONG *result) override {
        return server_.answer(42, result, a1, a2, a3);
    }

private:
    ScriptedServer server_;
};

class CspStandIn : public Dispatch<ICSPSvr> {
public:
    explicit CspStandIn(const std::string &folder) : server_(folder, "CSP") {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **object) override {
        return answer_query(id, object, {&IID_IDispatch, &IID_ICSPSvr});
    }
    HRESULT STDMETHODCALLTYPE OpenProvider(BSTR name, BSTR second, LONG zero, LONG *result) override {
        return server_.answer(7, result, name, second, zero);
    }
    HRESULT STDMETHODCALLTYPE NextItem(LONG one, VARIANT *item, LONG *value, LONG first, LONG *result) override {
        return server_.answer(8, result, one, item, value, first);
    }
    HRESULT STDMETHODCALLTYPE EndEnumeration(LONG *result) override { return server_.answer(9, result); }
    HRESULT STDMETHODCALLTYPE GetCertificate(VARIANT *certificate, LONG *value, LONG *result) override {
        return server_.answer(10, result, certificate, value);
    }
    HRESULT STDMETHODCALLTYPE GetRandom(VARIANT *bytes, LONG *length, LONG *result) override {
        return server_.answer(11, result, bytes, length);
    }
    HRESULT STDMETHODCALLTYPE HashAndSign(LONG a1, VARIANT *bytes, LONG *length, VARIANT data, LONG *result) override {
        return server_.answer(12, result, a1, bytes, length, data);
    }

private:
    ScriptedServer server_;
};

class Factory : public RefCounted<IClassFactory> {
public:
    Factory(ServerKind kind, std::string folder) : kind_(kind), folder_(std::move(folder)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **object) override {
        return answer_query(id, object, {&IID_IClassFactory});
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID id, void **object) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        IUnknown *created = kind_ == ServerKind::Uac ? static_cast<IUnknown *>(new UacStandIn(folder_))
                                                     : static_cast<IUnknown *>(new CspStandIn(folder_));
        const HRESULT hr = created->QueryInterface(id, object);
        created->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    ServerKind kind_;
    std::string folder_;
};

}  // namespace

int ServeUntilReleased(ServerKind kind, const std::string &folder) {
    g_mainThread = GetCurrentThreadId();
    if (FAILED(CoInitialize(nullptr))) return 1;
    const CLSID &clsid = kind == ServerKind::Uac ? CLSID_UAC : CLSID_CSPSvr;
    auto *factory = new Factory(kind, folder);
    DWORD cookie = 0;
    HRESULT hr = CoRegisterClassObject(clsid, factory, CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE, &cookie);
    factory->Release();
    if (FAILED(hr)) {
        CoUninitialize();
        return 2;
    }
    // Ends when the last object goes, or after a minute without one.
    const UINT_PTR idle = SetTimer(nullptr, 0, 60000, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.wParam == idle && g_objects == 0) break;
        DispatchMessageW(&message);
    }
    CoRevokeClassObject(cookie);
    CoUninitialize();
    return 0;
}

}  // namespace hexmire::stand_in
