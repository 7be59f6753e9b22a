/* Spindra: base64, hex and PEM codecs, the owned DATA / DATALIST buffers and keyed
 * encryption of short texts.
 * Every DATA and DATALIST handed out here lives on Spindra's own heap and is
 * released only through BNSSL_Free_Data / BNSSL_Free_DataList. */
#ifndef SPINDRA_H
#define SPINDRA_H

#ifdef __cplusplus
extern "C" {
#endif

/* An owned byte buffer; one built by Spindra always has length > 0 and bytes. */
typedef struct DATA {
    int length;
    unsigned char *bytes;
} DATA;

/* A list node; it owns its DATA (may be NULL) and the rest of the list. */
typedef struct DATALIST {
    DATA *data;
    struct DATALIST *next;
} DATALIST;

/* A copy of length bytes; NULL when length <= 0, source is NULL or memory runs out. */
DATA *BNSSL_New_Data(int length, const unsigned char *source);
/* A copy of d; NULL when d is NULL or empty, or memory runs out. */
DATA *BNSSL_Duplicate_Data(const DATA *d);
/* Frees d and its bytes; NULL allowed; always 1. */
int BNSSL_Free_Data(DATA *d);

/* A node {d, NULL} that takes ownership of d; NULL when memory runs out. */
DATALIST *BNSSL_New_DataList(DATA *d);
/* Deep copy; it ends just before the first node whose DATA cannot be duplicated. */
DATALIST *BNSSL_Copy_DataList(const DATALIST *l);
/* Frees every node, its DATA and the tail; NULL allowed; always 1. */
int BNSSL_Free_DataList(DATALIST *l);

/* Writes 2 x length upper-case hex characters and a zero; returns 2 x length,
 * or -1 when out is NULL, or in is NULL with a positive length. */
int BNSSL_Encode_Hex(char *out, const unsigned char *in, int length);
/* Writes length / 2 bytes ("0"-"9", "A"-"F"; any other character is a zero
 * nibble); returns that count, or -1 when out or in is NULL. */
int BNSSL_Decode_Hex(unsigned char *out, const char *in, int length);

/* a's bytes followed by b's; with one side NULL a duplicate of the other;
 * NULL when both are NULL or memory runs out. */
DATA *BNSSL_Merge_Data(const DATA *a, const DATA *b);

/* The decoded contents of a PEM text (zero-terminated); NULL on any failure. */
DATA *BNSSL_Read_DATA_From_PEM(const char *pem);
/* Writes the PEM text of d under label into out (LF line ends, 64-character
 * lines) and returns its length; -1 when an argument is NULL, the label is
 * longer than 50 characters, or d claims bytes it does not have.
 * out needs (19 + L) + 65 per full 48-byte chunk + (4 x ceil(r / 3) + 1)
 * + (17 + L) + 1 bytes for a label of L characters and a rest of r bytes. */
int BNSSL_Write_PEM_String(const char *label, const DATA *d, char *out);

/* ---- keyed encryption ------------------------------------------------------------ */
/* Cipher types: 21 triple DES with a 16-byte key (K1, K2, K1), 31 SEED, 32 external
 * cipher A, 33 ARIA with a 16-byte key, 34 ARIA with a 32-byte key (all with a 16-byte
 * IV), 35 external cipher B (32-byte key and IV). Digest types: 1 MD5, 11 SHA-1,
 * 21 HAS-160, each with a key as long as its digest. */
typedef struct KwCryptContext {
    unsigned char cipherType;
    unsigned char digestType;
    const unsigned char *digestKey;
    const unsigned char *cipherKey;
    const unsigned char *iv;
} KwCryptContext;

#define BNKW_ERR_INPUT (-1)         /* bad argument, unknown digest type (encryption), no memory */
#define BNKW_ERR_CIPHER (-2)        /* unknown cipher type, or the cipher is not available */
#define BNKW_ERR_DECODE (-3)        /* undecodable ciphertext part, unknown digest type (decryption) */
#define BNKW_ERR_NOT_AUTHENTIC (-4) /* the ciphertext does not decrypt to the plaintext its digest names */

/* The base64 form: base64 of the CBC ciphertext, ";", base64 of the keyed digest of the
 * plaintext, zero-terminated. The text comes from KVL_malloc; the caller frees it with
 * KVL_free. Nothing is written on failure. */
int BNKW_Encrypt_Base64(const KwCryptContext *ctx, char **text, int *textLength, const unsigned char *plain,
                        int plainLength);
/* The plaintext (from KVL_malloc, zero-terminated) and its length. Padding and digest
 * failures give the same BNKW_ERR_NOT_AUTHENTIC. */
int BNKW_Decrypt_Base64(const KwCryptContext *ctx, unsigned char **plain, int *plainLength, const char *text,
                        int textLength);
/* As BNKW_Decrypt_Base64 with the cipher key's bytes swapped pairwise (0 with 1, 2 with 3, ...). */
int BNKW_Decrypt_Base64_Rev_XOR(const KwCryptContext *ctx, unsigned char **plain, int *plainLength, const char *text,
                                int textLength);
/* Always -1. */
int BNKW_Decrypt_Base64_REP(const KwCryptContext *ctx, unsigned char **plain, int *plainLength, const char *text,
                            int textLength);

/* The hex form, under the key text and passphrase settings of this library (-1 when
 * either is absent). With out NULL: the length of the result; with a buffer: the result
 * copied into it without a terminating zero, and 0. -1 on any failure. */
int BNKW_Encryption_Hex(char *out, const unsigned char *plain, int plainLength);
int BNKW_Decryption_Hex(unsigned char *out, const char *hex, int hexLength);

#ifdef __cplusplus
}
#endif

#endif
