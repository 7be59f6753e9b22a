/* KorvanPKC_v20: fields of decoded certificates (ASN.1 PDU 136) as text. */
#ifndef KORVAN_PKC_H
#define KORVAN_PKC_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
    KVL_PKC_ERR_ARGUMENT = 4001,
    KVL_PKC_ERR_NAME = 4002,
    KVL_PKC_ERR_MEMORY = 4003,
    KVL_PKC_ERR_CERTIFICATE = 4004
};

/* name: the issuer or subject Name of a decoded Certificate. textOut receives a new text,
 * RDNs from the last to the first with RFC 4514 escaping, released with Dravik's
 * KVL_MemFree. format is reserved (0). */
int KVL_ExtractRDN(int format, const void *name, char **textOut);

/* Details of a certificate as NUL-terminated texts at fixed offsets (11,832 bytes); a text
 * longer than its field is cut. Callers read the fields by offset. */
typedef struct KVL_CERT_INFO {
    int version;             /*     0: 1, 2 or 3 */
    int extensionCount;      /*     4 */
    int keyUsageBits;        /*     8: bit n set for KeyUsage bit n (0 digitalSignature .. 8 decipherOnly) */
    char serialNumber[1165]; /*    12: upper-case hexadecimal */
    char policies[3339];     /*  1177: certificate policy identifiers, dotted, one blank between them */
    char keyUsage[308];      /*  4516: key usage names ("digitalSignature, keyEncipherment") */
    char validity[1024];     /*  4824: "notBefore ~ notAfter", each "YYYY-MM-DD HH:MM:SS" UTC */
    char reserved[5984];     /*  5848: zero */
} KVL_CERT_INFO;

/* format: 0 (DER); reserved: 0; fields: 1 (every field). info is cleared, then filled.
 * Returns 0, KVL_PKC_ERR_ARGUMENT or KVL_PKC_ERR_CERTIFICATE (info stays cleared). */
int KVL_ExtractCertInfo(int format, int reserved, const unsigned char *certificate, int length, int fields,
                        KVL_CERT_INFO *info);

#ifdef __cplusplus
}
#endif

#endif
