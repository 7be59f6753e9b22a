/* KorvanASN_v20: the exported API of the ASN.1 library. Decoded values are
 * the runtime's and are released only with KVL_ASN_FreePDU; buffers and texts
 * handed out are KVL_calloc blocks that the caller releases with KVL_free. */
#ifndef KORVAN_ASN_API_H
#define KORVAN_ASN_API_H

#include <stdint.h>

#include "KorvanIO.h"

#ifdef __cplusplus
extern "C" {
#endif

struct AsnContext;
struct AsnOid;
struct AsnTime;

/* API results besides 0. */
enum {
    KVL_ASN_ERR_NULL_ARGUMENT = 1001,
    KVL_ASN_ERR_NO_CONTEXT = 1002,
    KVL_ASN_ERR_NO_MEMORY = 1003,
    KVL_ASN_ERR_RUNTIME = 1020,
    KVL_ASN_ERR_ENCODE = 1021,
    KVL_ASN_ERR_DECODE = 1022,
    KVL_ASN_ERR_COPY = 1023,
    KVL_ASN_ERR_FREE = 1024,
    KVL_ASN_ERR_LOCK = 1030,
};

/* PDU numbers of the callers' values. */
enum { KVL_ASN_PDU_OID = 122, KVL_ASN_PDU_CERTIFICATE = 136, KVL_ASN_PDU_CERTIFICATE_LIST = 146 };

int KVL_ASN_CheckVersion(const char *required);
const char *KVL_ASN_GetVersion(void);
const char *KVL_ASN_GetErrorText(int code, int language);

int KVL_ASN_EncodePDU(BIN *out, const void *value, int pdu);
int KVL_ASN_DecodePDU(void **valueOut, const BIN *in, int pdu);
int KVL_ASN_ComparePDU(const void *a, const void *b, int pdu);
int KVL_ASN_CopyPDU(void **copyOut, const void *value, int pdu);
int KVL_ASN_FreePDU(void *value, int pdu);

int KVL_ASN_EncodePDUEx(struct AsnContext *ctx, int pdu, const void *value, BIN *out);
int KVL_ASN_DecodePDUEx(struct AsnContext *ctx, int pdu, const BIN *in, void **valueOut);
int KVL_ASN_ComparePDUEx(struct AsnContext *ctx, int pdu, const void *a, const void *b);
int KVL_ASN_CopyPDUEx(struct AsnContext *ctx, int pdu, const void *value, void **copyOut);
int KVL_ASN_FreePDUEx(struct AsnContext *ctx, int pdu, void *value);

/* Bytes of storage that KVL_ASN_InitContext needs. */
int KVL_ASN_GetContextSize(void);
int KVL_ASN_InitContext(struct AsnContext *ctx);
int KVL_ASN_TermContext(struct AsnContext *ctx);
int KVL_ASN_CopyContext(struct AsnContext *from, struct AsnContext *to);
int KVL_ASN_SetFlags(int flags);
/* 0; nothing is done when either argument is NULL. */
int KVL_ASN_FreeBuffer(struct AsnContext *ctx, void *p);

int KVL_ASN_TextToOID(struct AsnOid *out, const char *dotted);
int KVL_ASN_OIDToText(char **textOut, const struct AsnOid *oid);
int KVL_ASN_TextToOIDEx(struct AsnContext *ctx, const char *dotted, struct AsnOid *out);
int KVL_ASN_OIDToTextEx(struct AsnContext *ctx, const struct AsnOid *oid, BIN *out);
const struct AsnOid *KVL_ASN_GetOID(unsigned index);
const struct AsnOid *KVL_ASN_GetConstant(unsigned index);
int KVL_ASN_CompareOID(const struct AsnOid *a, const struct AsnOid *b);
int KVL_ASN_CopyOID(struct AsnOid *to, const struct AsnOid *from);
/* 0; the OID becomes {0, NULL} (a NULL OID is allowed). */
int KVL_ASN_FreeOID(struct AsnOid *oid);
int KVL_ASN_OIDClass1(struct AsnContext *ctx, const struct AsnOid *oid);
int KVL_ASN_OIDClass2(struct AsnContext *ctx, const struct AsnOid *oid);
int KVL_ASN_OIDClass3(struct AsnContext *ctx, const struct AsnOid *oid);

/* Seconds since 1970-01-01 UTC in a long: 32 bits on Windows, where a time
 * past the range is given as LONG_MAX (or LONG_MIN). A two-digit UTCTime
 * year of 70 or less is 20xx. */
long KVL_ASN_UTCTimeToTime(const struct AsnTime *utc);
int KVL_ASN_TimeToUTCTime(long seconds, struct AsnTime *out);
long KVL_ASN_GenTimeToTime(const struct AsnTime *gen);
int KVL_ASN_TimeToGenTime(long seconds, struct AsnTime *out);
/* Each text: the record's moment in the machine's local time. */
int KVL_ASN_UTCTimesToText(const struct AsnTime *a, const struct AsnTime *b, char **textA, char **textB);

#ifdef __cplusplus
}
#endif

#endif
