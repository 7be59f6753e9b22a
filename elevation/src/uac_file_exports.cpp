// Storage server exports for files and the remaining requests: each packs its arguments and
// calls the IUAC method of the same name.
#include "Hexmire.h"
#include "request_records.h"
#include "uac_call.h"

using namespace hexmire;

extern "C" int WINAPI Do_GetFilePath4Vista(int a1, int a2, int a3, int a4, char *inout5, char *inout6) {
    IUAC *server = uac_session();
    if (!server) return -1;
    try {
        const FilePathRequest request = MakeFilePathRequest(a1, a2, a3, a4, inout5, inout6);
        InBytes record(&request, sizeof request);
        if (!record.ok()) return -1;
        OutText first, second;
        long result = 0;
        if (FAILED(server->Do_GetFilePath4Vista(record.get(), first.receiver(), second.receiver(), &result))) return -1;
        first.copy_to(inout5);
        second.copy_to(inout6);
        return static_cast<int>(result);
    } catch (...) { return -1; }
}

extern "C" int WINAPI KVL_File_Create4Vista(const char *a1) {
    return call_uac([&](IUAC &uac, long *r) {
        InText t1(a1);
        return t1.ok() ? uac.KVL_File_Create4Vista(t1.get(), r) : E_OUTOFMEMORY;
    });
}

extern "C" int WINAPI KVL_File_Open4Vista(const char *a1, int a2) {
    return call_uac([&](IUAC &uac, long *r) {
        InText t1(a1);
        return t1.ok() ? uac.KVL_File_Open4Vista(t1.get(), a2, r) : E_OUTOFMEMORY;
    });
}

extern "C" int WINAPI KVL_File_Write4Vista(int a1, const unsigned char *a2, int a3) {
    return call_uac([&](IUAC &uac, long *r) {
        InBytes b2(a2, a3);
        return b2.ok() ? uac.KVL_File_Write4Vista(a1, b2.get(), r) : E_OUTOFMEMORY;
    });
}

extern "C" int WINAPI KVL_File_Read4Vista(int a1, unsigned char *buffer, int length) {
    IUAC *server = uac_session();
    if (!server) return -1;
    try {
        OutBytes bytes;
        long result = 0;
        if (FAILED(server->KVL_File_Read4Vista(a1, length, bytes.receiver(), &result))) return -1;
        CopyVariantBytes(bytes.get(), buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
        return 0;  // the server's result is not passed on
    } catch (...) { return -1; }
}

extern "C" int WINAPI KVL_File_Close4Vista(int a1) {
    IUAC *server = uac_session();
    if (!server) return 0;
    try {
        long result = 0;
        const HRESULT hr = server->KVL_File_Close4Vista(a1, &result);
        return FAILED(hr) ? -1 : static_cast<int>(hr);
    } catch (...) { return -1; }
}

extern "C" int WINAPI KVL_SeekFilePos4Vista(int a1, int a2, int a3) {
    return call_uac([&](IUAC &uac, long *r) { return uac.KVL_SeekFilePos4Vista(a1, a2, a3, r); });
}

extern "C" int WINAPI KVL_File_Delete4Vista(const char *a1) {
    return call_uac([&](IUAC &uac, long *r) {
        InText t1(a1);
        return t1.ok() ? uac.KVL_File_Delete4Vista(t1.get(), r) : E_OUTOFMEMORY;
    });
}

extern "C" int WINAPI KVL_File_WriteBin4Vista(const char *a1, const BIN *a2) {
    return call_uac([&](IUAC &uac, long *r) {
        InText t1(a1);
        InBytes b2 = InBytes::of_bin(a2);
        return all_ok(t1, b2) ? uac.KVL_File_WriteBin4Vista(t1.get(), b2.get(), r) : E_OUTOFMEMORY;
    });
}

extern "C" int WINAPI CreateWebPopup4Vista(const char *a1) {
    return call_uac([&](IUAC &uac, long *r) {
        InText t1(a1);
        return t1.ok() ? uac.CreateWebPopup4Vista(t1.get(), r) : E_OUTOFMEMORY;
    });
}

extern "C" int WINAPI UnzipFile4Vista(const char *a1, const char *a2, int a3) {
    return call_uac([&](IUAC &uac, long *r) {
        InText t1(a1), t2(a2);
        return all_ok(t1, t2) ? uac.UnzipFile4Vista(t1.get(), t2.get(), a3, r) : E_OUTOFMEMORY;
    });
}
