// Storage server exports that put, delete and change certificates and keys: each packs its
// arguments and calls the IUAC method of the same name (see HexmireServers.idl for the order).
#include "Hexmire.h"
#include "request_records.h"
#include "uac_call.h"

using namespace hexmire;

namespace {

constexpr long kOne = 1, kZero = 0;

}  // namespace

extern "C" int WINAPI BNKW_PutCertKeyToHard4Vista(const char *a1, int, const unsigned char *a3, int a4,
                                                  const unsigned char *a5, int a6, const unsigned char *a7, int a8,
                                                  const unsigned char *a9, int a10, const unsigned char *a11, int a12,
                                                  int a13, const char *a14, int a15, int a16, char *out17) {
    return call_uac_text(TextCopy::WhenReturned, out17, [&](IUAC &uac, BSTR *text, long *r) {
        InText t1(a1), t14(a14);
        InBytes b3(a3, a4), b5(a5, a6), b7(a7, a8), b9(a9, a10), b11(a11, a12);
        if (!all_ok(t1, t14, b3, b5, b7, b9, b11)) return E_OUTOFMEMORY;
        return uac.BNKW_PutCertKeyToHard4Vista(t1.get(), b3.get(), b5.get(), b7.get(), b9.get(), b11.get(), a13,
                                               t14.get(), a15, text, a16, r);
    });
}

extern "C" int WINAPI BNKW_PutCertKeyToHard_PRI4Vista(const char *a1, const unsigned char *a2, int a3,
                                                      const unsigned char *a4, int a5, const unsigned char *a6, int a7,
                                                      const unsigned char *a8, int a9, const unsigned char *a10,
                                                      int a11, int, int a13, char *out14) {
    return call_uac_text(TextCopy::WhenResultNonZero, out14, [&](IUAC &uac, BSTR *text, long *r) {
        InText t1(a1);
        InBytes b2(a2, a3), b4(a4, a5), b6(a6, a7), b8(a8, a9), b10(a10, a11);
        if (!all_ok(t1, b2, b4, b6, b8, b10)) return E_OUTOFMEMORY;
        return uac.BNKW_PutCertKeyToHard_PRI4Vista(t1.get(), b2.get(), b4.get(), b6.get(), b8.get(), b10.get(), kOne,
                                                   text, a13, r);
    });
}

extern "C" int WINAPI BNKW_DeleteCertKeyFromHard4Vista(const char *a1, const wchar_t *a2, int a3, char *out4) {
    return call_uac_text(TextCopy::WhenResultNonZero, out4, [&](IUAC &uac, BSTR *text, long *r) {
        InText t1(a1);
        InBytes w2 = InBytes::of_wide(a2);
        if (!all_ok(t1, w2)) return E_OUTOFMEMORY;
        return uac.BNKW_DeleteCertKeyFromHard4Vista(t1.get(), w2.get(), text, a3, r);
    });
}

extern "C" int WINAPI BNKW_DeleteCertKeyFromHard_PRI4Vista(const char *a1, int a2, char *out3) {
    return call_uac_text(TextCopy::WhenResultNonZero, out3, [&](IUAC &uac, BSTR *text, long *r) {
        InText t1(a1);
        if (!t1.ok()) return E_OUTOFMEMORY;
        return uac.BNKW_DeleteCertKeyFromHard_PRI4Vista(t1.get(), text, a2, r);
    });
}

extern "C" int WINAPI BNKW30_DeleteCertKeyFromHard4Vista(int a1, const char *a2, int a3, char *out4) {
    return call_uac_text(TextCopy::WhenResultNonZero, out4, [&](IUAC &uac, BSTR *text, long *r) {
        InText t2(a2);
        if (!t2.ok()) return E_OUTOFMEMORY;
        return uac.BNKW30_DeleteCertKeyFromHard4Vista(a1, t2.get(), text, a3, r);
    });
}

extern "C" int WINAPI KVL_PutCertificateToStorage4Vista(const char *a1, const char *a2, int a3, const BIN *a4) {
    return call_uac([&](IUAC &uac, long *r) {
        InText t1(a1), t2(a2);
        InBytes b4 = InBytes::of_bin(a4);
        if (!all_ok(t1, t2, b4)) return E_OUTOFMEMORY;
        return uac.KVL_PutCertificateToStorage4Vista(t1.get(), t2.get(), a3, b4.get(), r);
    });
}

extern "C" int WINAPI KVL_PutCertificateToStorageEx4Vista(const char *a1, const char *a2, int a3, const char *a4,
                                                          const BIN *a5) {
    return call_uac([&](IUAC &uac, long *r) {
        InText t1(a1), t2(a2), t4(a4);
        InBytes b5 = InBytes::of_bin(a5);
        if (!all_ok(t1, t2, t4, b5)) return E_OUTOFMEMORY;
        return uac.KVL_PutCertificateToStorageEx4Vista(t1.get(), t2.get(), a3, t4.get(), b5.get(), r);
    });
}

extern "C" int WINAPI BNKW30_Delete_Cert4Vista(int a1, const char *a2, int a3, int a4, char *out5) {
    return call_uac_text(TextCopy::WhenResultNonZero, out5, [&](IUAC &uac, BSTR *text, long *r) {
        InText t2(a2);
        if (!t2.ok()) return E_OUTOFMEMORY;
        return uac.BNKW30_Delete_Cert4Vista(a1, t2.get(), a3, text, a4, r);
    });
}

extern "C" int WINAPI BNKW30_Delete_Key4Vista(const char *a1, int a2, int a3, char *out4) {
    return call_uac_text(TextCopy::WhenResultNonZero, out4, [&](IUAC &uac, BSTR *text, long *r) {
        InText t1(a1);
        if (!t1.ok()) return E_OUTOFMEMORY;
        return uac.BNKW30_Delete_Key4Vista(t1.get(), a2, text, a3, r);
    });
}

extern "C" int WINAPI BNKW_ChangePwd_Hard4Vista(int a1, const char *a2, const char *a3, const char *a4,
                                                const wchar_t *a5, const char *a6, const char *a7, int a8, char *out9) {
    return call_uac_text(TextCopy::WhenResultNonZero, out9, [&](IUAC &uac, BSTR *text, long *r) {
        InText t2(a2), t3(a3), t4(a4), t6(a6), t7(a7);
        InBytes w5 = InBytes::of_wide(a5);
        if (!all_ok(t2, t3, t4, w5, t6, t7)) return E_OUTOFMEMORY;
        return uac.BNKW_ChangePwd_Hard4Vista(a1, t2.get(), t3.get(), t4.get(), w5.get(), t6.get(), t7.get(), text, a8,
                                             r);
    });
}

extern "C" int WINAPI BNKW30_Write_Cert_Block4Vista(int a1, const unsigned char *certBlock2, int a3, int a4,
                                                    char *out5) {
    return call_uac_text(TextCopy::WhenResultNonZero, out5, [&](IUAC &uac, BSTR *text, long *r) {
        InBytes block(certBlock2, HEXMIRE_CERT_BLOCK);
        if (!block.ok()) return E_OUTOFMEMORY;
        return uac.BNKW30_Write_Cert_Block4Vista(a1, block.get(), a3, text, a4, r);
    });
}

extern "C" int WINAPI BNKW30_Write_Key_Block4Vista(const unsigned char *keyBlock1, int a2, int a3, char *out4) {
    return call_uac_text(TextCopy::WhenResultNonZero, out4, [&](IUAC &uac, BSTR *text, long *r) {
        InBytes block(keyBlock1, HEXMIRE_KEY_BLOCK);
        if (!block.ok()) return E_OUTOFMEMORY;
        return uac.BNKW30_Write_Key_Block4Vista(block.get(), a2, text, a3, r);
    });
}

extern "C" int WINAPI KVL_DeleteCertificateFromStorageEx4Vista(const char *a1, int a2, const char *a3, const char *a4) {
    return call_uac([&](IUAC &uac, long *r) {
        InText t1(a1), t3(a3), t4(a4);
        if (!all_ok(t1, t3, t4)) return E_OUTOFMEMORY;
        return uac.KVL_DeleteCertificateFromStorageEx4Vista(t1.get(), a2, t3.get(), t4.get(), r);
    });
}

extern "C" int WINAPI BNKW_PutCertKeyToFile_Drv4Vista(const char *a1, const char *a2, int, const unsigned char *a4,
                                                      int a5, const unsigned char *a6, int a7, const unsigned char *a8,
                                                      int a9, const unsigned char *a10, int a11,
                                                      const unsigned char *a12, int a13, int a14, int, int a16,
                                                      char *out17) {
    return call_uac_text(TextCopy::WhenResultNonZero, out17, [&](IUAC &uac, BSTR *text, long *r) {
        InText t1(a1), t2(a2);
        InBytes b4(a4, a5), b6(a6, a7), b8(a8, a9), b10(a10, a11), b12(a12, a13);
        if (!all_ok(t1, t2, b4, b6, b8, b10, b12)) return E_OUTOFMEMORY;
        return uac.BNKW_PutCertKeyToFile_Drv4Vista(t1.get(), t2.get(), b4.get(), b6.get(), b8.get(), b10.get(),
                                                   b12.get(), a14, kOne, text, a16, r);
    });
}

extern "C" int WINAPI BNKW_PutCertKeyToFile_PRI_Drv4Vista(const char *a1, const char *a2, const unsigned char *a3,
                                                          int a4, const unsigned char *a5, int a6,
                                                          const unsigned char *a7, int a8, const unsigned char *a9,
                                                          int a10, const unsigned char *a11, int a12, int, int a14,
                                                          char *out15) {
    return call_uac_text(TextCopy::WhenResultNonZero, out15, [&](IUAC &uac, BSTR *text, long *r) {
        InText t1(a1), t2(a2);
        InBytes b3(a3, a4), b5(a5, a6), b7(a7, a8), b9(a9, a10), b11(a11, a12);
        if (!all_ok(t1, t2, b3, b5, b7, b9, b11)) return E_OUTOFMEMORY;
        return uac.BNKW_PutCertKeyToFile_PRI_Drv4Vista(t1.get(), t2.get(), b3.get(), b5.get(), b7.get(), b9.get(),
                                                       b11.get(), kOne, text, a14, r);
    });
}

extern "C" int WINAPI BNKW_DeleteCertKeyFromFile_PRI_Drv4Vista(const char *a1, const char *a2, int a3, char *out4) {
    return call_uac_text(TextCopy::WhenResultNonZero, out4, [&](IUAC &uac, BSTR *text, long *r) {
        InText t1(a1), t2(a2);
        if (!all_ok(t1, t2)) return E_OUTOFMEMORY;
        return uac.BNKW_DeleteCertKeyFromFile_PRI_Drv4Vista(t1.get(), t2.get(), text, a3, r);
    });
}

extern "C" int WINAPI BNKW30_DeleteCertKeyFromFile4Vista(const char *a1, const char *a2, int a3, char *out4) {
    return call_uac_text(TextCopy::WhenResultNonZero, out4, [&](IUAC &uac, BSTR *text, long *r) {
        InText t1(a1), t2(a2);
        if (!all_ok(t1, t2)) return E_OUTOFMEMORY;
        return uac.BNKW30_DeleteCertKeyFromFile4Vista(t1.get(), t2.get(), text, a3, r);
    });
}

extern "C" int WINAPI BNKW_DeleteCertKeyFromFile_Drv4Vista(const char *a1, const char *a2, int, int a4, char *out5) {
    return call_uac_text(TextCopy::WhenResultNonZero, out5, [&](IUAC &uac, BSTR *text, long *r) {
        InText t1(a1), t2(a2);
        if (!all_ok(t1, t2)) return E_OUTOFMEMORY;
        return uac.BNKW_DeleteCertKeyFromFile_Drv4Vista(t1.get(), t2.get(), text, a4, r);
    });
}

extern "C" int WINAPI BNKW_ChangePwd_File_Drv_BNCA4Vista(const char *a1, const unsigned char *certBlock2,
                                                         const unsigned char *keyBlock3) {
    return call_uac([&](IUAC &uac, long *r) {
        InText t1(a1);
        InBytes certificate(certBlock2, HEXMIRE_CERT_BLOCK), key(keyBlock3, HEXMIRE_KEY_BLOCK);
        if (!all_ok(t1, certificate, key)) return E_OUTOFMEMORY;
        return uac.BNKW_ChangePwd_File_Drv_BNCA4Vista(t1.get(), certificate.get(), key.get(), r);
    });
}

extern "C" int WINAPI RequestCertificateForUAC4Vista(int a1, const char *a2, const char *a3, int a4, const char *a5,
                                                     const char *a6, const char *a7, int a8, int a9, const char *a10,
                                                     const char *a11, int a12, int a13, char *out14) {
    return call_uac_text(TextCopy::WhenResultNonZero, out14, [&](IUAC &uac, BSTR *text, long *r) {
        const CertificateRequest request = MakeCertificateRequest(a1, a2, a3);
        InBytes record(&request, sizeof request);
        InText t5(a5), t6(a6), t7(a7), t10(a10), t11(a11);
        if (!all_ok(record, t5, t6, t7, t10, t11)) return E_OUTOFMEMORY;
        return uac.RequestCertificateForUAC4Vista(record.get(), a4, t5.get(), t6.get(), t7.get(), a8, a9, t10.get(),
                                                  t11.get(), a12, text, a13, r);
    });
}

extern "C" int WINAPI BNKW30_PutCertKeyToFile4Vista2(const char *a1, const BIN *a2, const BIN *a3, const char *a4, int,
                                                     int a6, char *out7) {
    return call_uac_text(TextCopy::WhenResultNonZero, out7, [&](IUAC &uac, BSTR *text, long *r) {
        InText t1(a1), t4(a4);
        InBytes b2 = InBytes::of_bin(a2), b3 = InBytes::of_bin(a3);
        if (!all_ok(t1, b2, b3, t4)) return E_OUTOFMEMORY;
        return uac.BNKW30_PutCertKeyToFile4Vista2(t1.get(), b2.get(), b3.get(), t4.get(), kZero, a6, text, r);
    });
}

extern "C" int WINAPI BNKW30_PutCertKeyToHard4Vista(const BIN *a1, const BIN *a2, const char *a3, int, int a5,
                                                    char *out6) {
    return call_uac_text(TextCopy::WhenResultNonZero, out6, [&](IUAC &uac, BSTR *text, long *r) {
        InBytes b1 = InBytes::of_bin(a1), b2 = InBytes::of_bin(a2);
        InText t3(a3);
        if (!all_ok(b1, b2, t3)) return E_OUTOFMEMORY;
        return uac.BNKW30_PutCertKeyToHard4Vista(b1.get(), b2.get(), t3.get(), kZero, a5, text, r);
    });
}

extern "C" int WINAPI BNKW30_Write_Key4Vista(const char *a1, const char *a2, const char *a3, int a4, int a5,
                                             char *out6) {
    return call_uac_text(TextCopy::WhenReturned, out6, [&](IUAC &uac, BSTR *text, long *r) {
        InBytes x1 = InBytes::of_ansi(a1), x2 = InBytes::of_ansi(a2);
        InText t3(a3);
        if (!all_ok(x1, x2, t3)) return E_OUTOFMEMORY;
        return uac.BNKW30_Write_Key4Vista(x1.get(), x2.get(), t3.get(), a4, text, a5, r);
    });
}

extern "C" int WINAPI BNKW30_Write_Cert4Vista(int a1, const char *a2, const char *a3, int a4, const char *a5, int a6,
                                              int a7, char *out8) {
    return call_uac_text(TextCopy::WhenReturned, out8, [&](IUAC &uac, BSTR *text, long *r) {
        InText t2(a2), t5(a5);
        InBytes x3 = InBytes::of_ansi(a3);
        if (!all_ok(t2, x3, t5)) return E_OUTOFMEMORY;
        return uac.BNKW30_Write_Cert4Vista(a1, t2.get(), x3.get(), a4, t5.get(), a6, text, a7, r);
    });
}

extern "C" int WINAPI BNKW30_Link_Key_Cert4Vista(const char *a1, const char *a2, int a3, int a4, char *out5) {
    return call_uac_text(TextCopy::WhenReturned, out5, [&](IUAC &uac, BSTR *text, long *r) {
        InBytes x1 = InBytes::of_ansi(a1);
        InText t2(a2);
        if (!all_ok(x1, t2)) return E_OUTOFMEMORY;
        return uac.BNKW30_Link_Key_Cert4Vista(x1.get(), t2.get(), a3, text, a4, r);
    });
}
