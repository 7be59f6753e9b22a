/* KorvanSession: SEED in CBC mode with PKCS#7 padding, as raw bytes or as
 * base64 or upper-case hex text. Every function takes (out, in, length, iv,
 * key); length counts bytes for raw input and characters for text input. The
 * 16-byte iv is updated to the last ciphertext block processed, so calls
 * chain. All exports use the C calling convention (caller removes arguments).
 *
 * A null key in the text (EX) functions selects the shared default key: the
 * 16-byte REG_BINARY value KORVANSESSION_KEY_VALUE under HKEY_LOCAL_MACHINE
 * KORVANSESSION_KEY_SUBKEY, written by the installer. When that setting is
 * missing or not 16 bytes, keyless calls fail. */
#ifndef KORVAN_SESSION_H
#define KORVAN_SESSION_H

#ifdef __cplusplus
extern "C" {
#endif

#define KORVANSESSION_KEY_SUBKEY "Software\\Brennic\\Pelorin"
#define KORVANSESSION_KEY_VALUE "SessionKey"

/* Result for a missing out, in or iv (or key, for the raw pair). */
#define KORVANSESSION_NULL_ARGUMENT (-101)

/* Writes 16 x (length / 16 + 1) bytes; returns that count. A negative length
 * writes nothing and is returned as it is. */
int SEED_CBC_Encrypt(unsigned char *out, const unsigned char *in, int length, unsigned char *iv,
                     const unsigned char *key);
/* Decrypts length bytes, which must be a positive multiple of 16, keeping the
 * padding; returns length, or -1 for any other length. */
int SEED_CBC_Decrypt(unsigned char *out, const unsigned char *in, int length, unsigned char *iv,
                     const unsigned char *key);

/* Encrypt at most 63 bytes and write the ciphertext as zero-terminated text
 * (out: 89 bytes for base64, 129 for hex at that limit); return the number of
 * characters, or 1 on error (too long, no default key) with out left empty. */
int SEED_CBC_Base64_EncryptEX(char *out, const unsigned char *in, int length, unsigned char *iv,
                              const unsigned char *key);
int SEED_CBC_HEX_EncryptEX(char *out, const unsigned char *in, int length, unsigned char *iv, const unsigned char *key);

/* Decode the text (base64: at most 88 characters after trimming; hex: at most
 * 128 characters, any non-digit counting as zero, an odd last character
 * ignored), decrypt it with the padding kept into out (64 bytes suffice) and
 * return the decrypted length; -1 when the decoded length is not a positive
 * multiple of 16, the text is too long or undecodable, or no default key is
 * set. The underscore names and the plain names behave the same. */
int SEED_CBC_Base64_DecryptEX(unsigned char *out, const char *in, int length, unsigned char *iv,
                              const unsigned char *key);
int _SEED_CBC_Base64_DecryptEX(unsigned char *out, const char *in, int length, unsigned char *iv,
                               const unsigned char *key);
int SEED_CBC_HEX_DecryptEX(unsigned char *out, const char *in, int length, unsigned char *iv, const unsigned char *key);
int _SEED_CBC_HEX_DecryptEX(unsigned char *out, const char *in, int length, unsigned char *iv,
                            const unsigned char *key);

#ifdef __cplusplus
}
#endif

#endif
