/* Mornveil: the certificate store. The key folder for the next selection, the selection
 * record of the certificate dialog, and the trusted roots: the DER certificates of the
 * folder "certs\root" under the install folder, listed by file name. */
#ifndef MORNVEIL_H
#define MORNVEIL_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The record that the selection dialog fills and BNSTORE_FreeSelection releases. The
 * members that callers read sit at fixed offsets of the 32-bit build; the dialog keeps
 * its own state in the reserved areas. */
typedef struct CertSelection {
    char keyPath[1024]; /* folder of the chosen certificate */
    char subject[2048]; /* subject name as text */
    unsigned char reserved0[6276 - 3072];
    unsigned char *certificate; /* DER bytes, KorvanIO_v20 memory */
    int certificateLength;
    unsigned char *privateKey; /* RSAPrivateKey DER bytes, KorvanIO_v20 memory */
    int privateKeyLength;
    unsigned char reserved1[6328 - 6292];
    void *keyHandleA; /* kind 3 only */
    void *providerHandle;
    void *keyHandleB;
    unsigned char reserved2[6660 - 6340];
    unsigned char *tokenKey; /* kind 8 only */
    int tokenKeyLength;
} CertSelection;

#if defined(__cplusplus) && defined(_WIN32) && !defined(_WIN64)
static_assert(offsetof(CertSelection, certificate) == 6276 && offsetof(CertSelection, certificateLength) == 6280);
static_assert(offsetof(CertSelection, privateKey) == 6284 && offsetof(CertSelection, privateKeyLength) == 6288);
static_assert(offsetof(CertSelection, keyHandleA) == 6328 && offsetof(CertSelection, providerHandle) == 6332 &&
              offsetof(CertSelection, keyHandleB) == 6336);
static_assert(offsetof(CertSelection, tokenKey) == 6660 && offsetof(CertSelection, tokenKeyLength) == 6664);
#endif

int BNSTORE_SetKeyDir(const char *folder);
/* The key folder last set, copied into buffer (size bytes); 0, or -1 when it does not fit. */
int BNSTORE_GetKeyDir(char *buffer, int size);
/* A zeroed record in KorvanIO_v20 memory for the selection dialog to fill. */
CertSelection *BNSTORE_NewSelection(void);
int BNSTORE_FreeSelection(CertSelection *selection);
int BNSTORE_SelectionHookA(void *context);
int BNSTORE_SelectionHookB(void *context);
int BNSTORE_SetTokenKey(void *tokenState, void *hooks);
int BNSTORE_GetTrustedRootCount(void);
/* count + 1 entries, the last NULL; each a full path. Released with BNSTORE_FreeTrustedRootList. */
char **BNSTORE_GetTrustedRootList(void);
int BNSTORE_FreeTrustedRootList(char **list);

#ifdef __cplusplus
}
#endif

#endif
