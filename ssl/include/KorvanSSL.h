/* KorvanSSL: SSL 3.0 client and server over a caller-owned transport.
 *
 * Every handshake and data call is resumable: when it returns KVL_SSL_ERR_READ_WAIT (39013)
 * or KVL_SSL_ERR_WRITE_WAIT (39014) it has kept its position in the context, and the caller
 * repeats the same call with the same arguments once the socket is ready. Every other
 * non-zero result is an SSL error code (KVL_SSL_GetErrorReason gives its text).
 *
 * Memory that crosses this interface (BIN records, BLIST nodes, their byte blocks) comes from
 * KorvanIO_v20, so either side may release what the other allocated. */
#ifndef KORVAN_SSL_H
#define KORVAN_SSL_H

#include "KorvanIO.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && defined(KORVANSSL_BUILD)
#define KVLSSL_API __declspec(dllexport)
#else
#define KVLSSL_API
#endif

/* One node of a certificate chain (end-entity certificate first) or of a CA name list. */
typedef struct BLIST {
    BIN *bin;
    struct BLIST *next;
} BLIST;

/* The caller's services. An empty (NULL) entry means the service is not offered.
 * Entries 5 to 9 and 15 serve only a server. */
typedef struct SslCallbacks {
    /* 0 accepts the chain; 39142..39146 fail the handshake with that code; other values 39201. */
    int (*certcb_verifycertificate)(unsigned char format, BLIST *peerChain);
    /* Fills ownChain (one empty node; more may be linked). caNames: names the server asked for, or NULL. */
    int (*certcb_getselfcertificate)(unsigned char *format, BLIST *ownChain, BLIST *caNames);
    /* use 1 CertificateVerify, 0 ServerKeyExchange; PKCS#1 v1.5 type 1 over the digest bytes themselves. */
    int (*certcb_computesignature)(BIN *signature, int use, BIN *digest);
    /* use 0 ServerKeyExchange, 1 CertificateVerify. */
    int (*certcb_verifysignature)(BIN *signature, int use, BIN *digest, unsigned char format, BIN *peerCertificate);
    /* out = RSA PKCS#1 v1.5 encryption of the 48-byte pre-master secret under the certificate's key. */
    int (*certcb_encryptmessage)(BIN *out, int kind, BIN *preMaster, unsigned char format, BIN *peerCertificate);
    /* out = the decrypted pre-master secret. */
    int (*certcb_decryptmessage)(BIN *out, int kind, BIN *encrypted);
    /* Fills the CA names sent in CertificateRequest (one empty node; more may be linked). */
    int (*certcb_getcadnlist)(BLIST *names);
    /* Fills sessionId with a new session id of the given length. */
    int (*sessioncb_createsession)(BIN *sessionId, int length);
    /* 0 when the offered session is known; then every out argument is filled. */
    int (*sessioncb_readsession)(unsigned char *version, unsigned char *suite, unsigned char *compression,
                                 unsigned char *peerFormat, BIN *peerCertificate, BIN *masterSecret, unsigned char *tag,
                                 BIN *offeredId);
    int (*sessioncb_writesession)(const unsigned char *version, BIN *sessionId, const unsigned char *suite,
                                  unsigned char compression, unsigned char peerFormat, BIN *peerCertificate,
                                  BIN *masterSecret, unsigned char tag);
    int (*sessioncb_deletesession)(BIN *sessionId); /* never called */
    void (*debugcb_print)(const char *text);
    void (*debugcb_hexdump)(const unsigned char *bytes, int length);
    void (*debugcb_record)(unsigned char type, const unsigned char *version, const unsigned char *length,
                           BIN *fragment);
    /* Client random, server random, then seven entries that are always empty. */
    void (*debugcb_keys)(BIN *clientRandom, BIN *serverRandom, BIN *unused1, BIN *unused2, BIN *unused3, BIN *unused4,
                         BIN *unused5, BIN *unused6, BIN *unused7);
    /* Above 0: success (DER RSAPrivateKey and RSAPublicKey). */
    int (*tempkeycb_getkeypair)(BIN *privateKey, BIN *publicKey, int reserved, unsigned char keyType);
    /* Fills length (32 or 48) random bytes; the result is not used. */
    int (*tempkeycb_getrandom)(unsigned char *buffer, int length);
    /* Bytes received (above 0); 0 the peer closed; -105 would block; other negative an error. */
    int (*iocb_recv)(int user, unsigned char *buffer, int length);
    /* Bytes sent (0 or more); -105 would block; other negative an error. */
    int (*iocb_send)(int user, const unsigned char *bytes, int length);
} SslCallbacks;

#define KVL_SSL_WOULD_BLOCK (-105)

typedef struct SslClientConfig {
    unsigned char cipherCodes[16]; /* one cipher code per offered suite, preferred first */
    int cipherCodeCount;
    unsigned char compressionCodes[4];
    int compressionCodeCount;
    unsigned char debugLevel; /* 3 message trace, 4 record dumps, 5 crypto dumps */
} SslClientConfig;

typedef struct SslServerConfig {
    unsigned char cipherCodes[16];
    int cipherCodeCount;
    unsigned char compressionCodes[4];
    int compressionCodeCount;
    unsigned char requestClientCertificate; /* 1 asks the client for a certificate */
    unsigned char certificateTypes[3];
    int certificateTypeCount;
    unsigned char debugLevel;
} SslServerConfig;

/* sessionState values */
#define KVL_SSL_SESSION_NEW 0
#define KVL_SSL_SESSION_RESUMED 1
#define KVL_SSL_SESSION_OFFERED 2

struct SslConnection;

/* The connection context. The caller reads lastError, sessionState, ownChain, peerChain and
 * sessionId, and sets user on a copied context before a resumed handshake; everything else is
 * private to the library. The library owns every chain placed into the context. */
typedef struct CTX {
    int user;                   /* the caller's transport word (the socket) */
    int lastError;              /* SSL error code of the last call, 0 after success */
    unsigned char sessionState; /* 0 new, 1 resumed, 2 offered */
    BLIST *ownChain;
    BLIST *peerChain; /* empty after a resumed handshake */
    BIN *sessionId;   /* at most 32 bytes */
    struct SslConnection *connection;
} CTX;

/* Results of the handshake and data calls (a few of the SSL error codes). */
#define KVL_SSL_ERR_INVALID_INPUT 39001
#define KVL_SSL_ERR_MALLOC 39003
#define KVL_SSL_ERR_READ_WAIT 39013
#define KVL_SSL_ERR_WRITE_WAIT 39014

KVLSSL_API int KVL_SSL_Accept(CTX *ctx, int user);
KVLSSL_API int KVL_SSL_BIN_Cat(BIN *bin, const unsigned char *bytes, int count);
KVLSSL_API BIN *KVL_SSL_BIN_Copy(const BIN *bin);
KVLSSL_API void KVL_SSL_BIN_Free(BIN *bin);
KVLSSL_API BIN *KVL_SSL_BIN_Merge(const BIN *first, const BIN *second);
KVLSSL_API BIN *KVL_SSL_BIN_New(void);
KVLSSL_API BIN *KVL_SSL_BIN_Set(int length, const unsigned char *bytes);
KVLSSL_API BLIST *KVL_SSL_BLIST_Copy(const BLIST *list);
KVLSSL_API void KVL_SSL_BLIST_Free(BLIST *list);
KVLSSL_API BLIST *KVL_SSL_BLIST_New(void);
KVLSSL_API int KVL_SSL_Close(CTX *ctx);
KVLSSL_API int KVL_SSL_Connect(CTX *ctx, int user);
KVLSSL_API CTX *KVL_SSL_CopyCTX(const CTX *ctx);
KVLSSL_API CTX *KVL_SSL_CreateCTX(void);
KVLSSL_API void KVL_SSL_DestroyCTX(CTX *ctx);
/* table 1: the error texts; table 0 is empty; unknown codes give "UnDefined Error Reason". */
KVLSSL_API const char *KVL_SSL_GetErrorReason(int code, int table);
KVLSSL_API const char *KVL_SSL_GetVersion(void);
KVLSSL_API int KVL_SSL_InitClient(CTX *ctx, const SslCallbacks *callbacks, const SslClientConfig *config);
KVLSSL_API int KVL_SSL_InitServer(CTX *ctx, const SslCallbacks *callbacks, const SslServerConfig *config);
/* Copies up to size bytes of application data; *count 0 with result 0 means the peer's close_notify. */
KVLSSL_API int KVL_SSL_Read(CTX *ctx, unsigned char *buffer, int *count, int size);
/* Sends count bytes as application data, 16,347 bytes at most per record; a count of 0 sends
 * nothing. After KVL_SSL_ERR_WRITE_WAIT the next call with the same arguments finishes it: the
 * same bytes pointer and count, the bytes unchanged until then. A call with other arguments
 * gives KVL_SSL_ERR_INVALID_INPUT and the write keeps waiting for its own. */
KVLSSL_API int KVL_SSL_Write(CTX *ctx, const unsigned char *bytes, int count);

#ifdef __cplusplus
}
#endif

#endif
