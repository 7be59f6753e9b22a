/* KorvanPKC_v20: fields of decoded certificates (ASN.1 PDU 136) as text. */
#ifndef KORVAN_PKC_H
#define KORVAN_PKC_H

#ifdef __cplusplus
extern "C" {
#endif

enum { KVL_PKC_ERR_ARGUMENT = 4001, KVL_PKC_ERR_NAME = 4002, KVL_PKC_ERR_MEMORY = 4003 };

/* name: the issuer or subject Name of a decoded Certificate. textOut receives a new text,
 * RDNs from the last to the first with RFC 4514 escaping, released with Dravik's
 * KVL_MemFree. format is reserved (0). */
int KVL_ExtractRDN(int format, const void *name, char **textOut);

#ifdef __cplusplus
}
#endif

#endif
