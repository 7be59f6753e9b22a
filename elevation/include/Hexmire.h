/* Hexmire: certificate, key, file and provider operations carried to the elevated storage
 * server (IUAC, created through the elevation moniker) and the provider server (ICSPSvr).
 * Each operation export packs its plain arguments into COM types and calls one method of one
 * server. Open a session on the calling thread first (kwUACInitialize, CSPVistaSvrInitialize)
 * and call the operations on that thread. Text buffers named "out" hold 1,024 bytes. */
#ifndef HEXMIRE_H
#define HEXMIRE_H

#include <windows.h>

#include "KorvanIO.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Library frame */
int WINAPI CheckVista(int mode);
HRESULT WINAPI CoCreateInstanceAsAdmin(HWND hwnd, const CLSID *clsid, const IID *iid, void **object);
int WINAPI CheckVistaWritablePath(const char *path);
int kwUACInitialize(void);
int kwUACUnInitialize(void);
void *GetpIUAC(void);
int WINAPI kwSHGetFolderPath(HWND hwnd, int folder, HANDLE token, DWORD flags, char *path);
int CSPVistaSvrInitialize(void);
int CSPVistaSvrUnInitialize(void);
void *GetpICSPSvr(void);

/* Storage server operations: the server's long result, or -1 without a session or when the
 * call fails. Certificate blocks hold HEXMIRE_CERT_BLOCK bytes, key blocks HEXMIRE_KEY_BLOCK. */
enum { HEXMIRE_CERT_BLOCK = 5250, HEXMIRE_KEY_BLOCK = 2217, HEXMIRE_TEXT = 1024 };

int WINAPI BNKW_PutCertKeyToHard4Vista(const char *a1, int a2, const unsigned char *a3, int a4, const unsigned char *a5,
                                       int a6, const unsigned char *a7, int a8, const unsigned char *a9, int a10,
                                       const unsigned char *a11, int a12, int a13, const char *a14, int a15, int a16,
                                       char *out17);
int WINAPI BNKW_PutCertKeyToHard_PRI4Vista(const char *a1, const unsigned char *a2, int a3, const unsigned char *a4,
                                           int a5, const unsigned char *a6, int a7, const unsigned char *a8, int a9,
                                           const unsigned char *a10, int a11, int a12, int a13, char *out14);
int WINAPI BNKW_DeleteCertKeyFromHard4Vista(const char *a1, const wchar_t *a2, int a3, char *out4);
int WINAPI BNKW_DeleteCertKeyFromHard_PRI4Vista(const char *a1, int a2, char *out3);
int WINAPI BNKW30_DeleteCertKeyFromHard4Vista(int a1, const char *a2, int a3, char *out4);
int WINAPI KVL_PutCertificateToStorage4Vista(const char *a1, const char *a2, int a3, const BIN *a4);
int WINAPI KVL_PutCertificateToStorageEx4Vista(const char *a1, const char *a2, int a3, const char *a4, const BIN *a5);
/* a5 and a6: texts sent in the request and replaced by the two texts that come back. */
int WINAPI Do_GetFilePath4Vista(int a1, int a2, int a3, int a4, char *inout5, char *inout6);
int WINAPI KVL_File_Create4Vista(const char *a1);
int WINAPI KVL_File_Open4Vista(const char *a1, int a2);
int WINAPI KVL_File_Write4Vista(int a1, const unsigned char *a2, int a3);
/* Up to `length` bytes arrive in `buffer`; 0 on success. */
int WINAPI KVL_File_Read4Vista(int a1, unsigned char *buffer, int length);
/* The call's HRESULT when it is not negative; 0 without a session. */
int WINAPI KVL_File_Close4Vista(int a1);
int WINAPI KVL_SeekFilePos4Vista(int a1, int a2, int a3);
int WINAPI KVL_File_Delete4Vista(const char *a1);
int WINAPI BNKW30_Delete_Cert4Vista(int a1, const char *a2, int a3, int a4, char *out5);
int WINAPI BNKW30_Delete_Key4Vista(const char *a1, int a2, int a3, char *out4);
int WINAPI BNKW_ChangePwd_Hard4Vista(int a1, const char *a2, const char *a3, const char *a4, const wchar_t *a5,
                                     const char *a6, const char *a7, int a8, char *out9);
int WINAPI KVL_File_WriteBin4Vista(const char *a1, const BIN *a2);
int WINAPI BNKW30_Write_Cert_Block4Vista(int a1, const unsigned char *certBlock2, int a3, int a4, char *out5);
int WINAPI BNKW30_Write_Key_Block4Vista(const unsigned char *keyBlock1, int a2, int a3, char *out4);
int WINAPI KVL_DeleteCertificateFromStorageEx4Vista(const char *a1, int a2, const char *a3, const char *a4);
int WINAPI BNKW_PutCertKeyToFile_Drv4Vista(const char *a1, const char *a2, int a3, const unsigned char *a4, int a5,
                                           const unsigned char *a6, int a7, const unsigned char *a8, int a9,
                                           const unsigned char *a10, int a11, const unsigned char *a12, int a13,
                                           int a14, int a15, int a16, char *out17);
int WINAPI BNKW_PutCertKeyToFile_PRI_Drv4Vista(const char *a1, const char *a2, const unsigned char *a3, int a4,
                                               const unsigned char *a5, int a6, const unsigned char *a7, int a8,
                                               const unsigned char *a9, int a10, const unsigned char *a11, int a12,
                                               int a13, int a14, char *out15);
int WINAPI BNKW_DeleteCertKeyFromFile_PRI_Drv4Vista(const char *a1, const char *a2, int a3, char *out4);
int WINAPI BNKW30_DeleteCertKeyFromFile4Vista(const char *a1, const char *a2, int a3, char *out4);
int WINAPI BNKW_DeleteCertKeyFromFile_Drv4Vista(const char *a1, const char *a2, int a3, int a4, char *out5);
int WINAPI BNKW_ChangePwd_File_Drv_BNCA4Vista(const char *a1, const unsigned char *certBlock2,
                                              const unsigned char *keyBlock3);
int WINAPI RequestCertificateForUAC4Vista(int a1, const char *a2, const char *a3, int a4, const char *a5,
                                          const char *a6, const char *a7, int a8, int a9, const char *a10,
                                          const char *a11, int a12, int a13, char *out14);
int WINAPI BNKW30_PutCertKeyToFile4Vista2(const char *a1, const BIN *a2, const BIN *a3, const char *a4, int a5, int a6,
                                          char *out7);
int WINAPI BNKW30_PutCertKeyToHard4Vista(const BIN *a1, const BIN *a2, const char *a3, int a4, int a5, char *out6);
int WINAPI CreateWebPopup4Vista(const char *a1);
int WINAPI BNKW30_Write_Key4Vista(const char *a1, const char *a2, const char *a3, int a4, int a5, char *out6);
int WINAPI BNKW30_Write_Cert4Vista(int a1, const char *a2, const char *a3, int a4, const char *a5, int a6, int a7,
                                   char *out8);
int WINAPI BNKW30_Link_Key_Cert4Vista(const char *a1, const char *a2, int a3, int a4, char *out5);
int WINAPI UnzipFile4Vista(const char *a1, const char *a2, int a3);

/* Provider server operations. The certificate list: *listPointer points at the caller's
 * record; the outcome is written at HEXMIRE_LIST_OUTCOME (1 signing, -1 encryption, 0 neither). */
enum { HEXMIRE_LIST_OUTCOME = 0x36180 };
int WINAPI BNKW_GetAcceptableCertPriKeyHandlesFromCSP4Vista(const char *providerName, int x1, int x2, int x3,
                                                            char **listPointer, int ignored6, int ignored7);
/* *bytes: a KVL_malloc buffer of *length + 1 bytes ending in a zero byte; free with KVL_free. */
int CSP_GetRandomNum4Vista(int ignored, unsigned char **bytes, int *length);
/* result->data: a KVL_calloc buffer; free with KVL_free. */
int CSP_HashNSign4Vista(int a1, BIN *result, const BIN *data);

#ifdef __cplusplus
}
#endif

#endif
