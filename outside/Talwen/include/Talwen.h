/* Talwen: string and path helpers, the issuer classes and the texts of path-check errors.
 * Texts it hands out are KorvanIO_v20 memory, released with BNKW_MemFree. */
#ifndef TALWEN_H
#define TALWEN_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef _WIN32
#define TALWEN_STDCALL __stdcall
#else
#define TALWEN_STDCALL
#endif

/* buffer: at least 1,024 bytes. The Program Files folder without a trailing separator;
 * the buffer stays as it was when the folder cannot be found. Returns 0 or -1. */
int BNKW_GetProgramFilesDir(char *buffer);
/* Blanks (space, tab, CR, LF) removed in place at the end, at the start. */
char *BNKW_TrimRight(char *text);
char *BNKW_TrimLeft(char *text);
/* The class of an issuer from "conf\IssuerClass.cfg" under the install folder: lines of
 * a class number, one blank and the issuer name as text; "#" starts a comment. Issuers
 * not listed, and a missing table, give class 0. */
int BNKW_ClassifyIssuer(const char *issuerName, const unsigned char *certificate, int certificateLength, int reserved);
void BNKW_MemFree(void *block);
/* Whether a certificate may be offered to the user: its DER parses, its issuer has the class
 * issuerClass (BNKW_ClassifyIssuer; 0 accepts every issuer) and, when checkValidity is not 0,
 * the present time lies within its validity. reserved: 0. Returns 1 or 0. stdcall. */
int TALWEN_STDCALL BNKW_IsAcceptableCert(int issuerClass, int checkValidity, int reserved,
                                         const unsigned char *certificate, int length);
/* A new text: "certs\verify.pem" under the install folder, the intermediates of path checks. */
char *BNKW_GetVerifyFilePath(void);
/* The message of a path-check result (message: 4,096 bytes) and, for validity errors, the
 * PC's time (pcTime: 1,024 bytes; empty otherwise). Korean when the system's default
 * language is Korean, else English. Returns 0. */
int BNKW_GetVerifyErrorText(int code, char *message, char *pcTime);

#ifdef __cplusplus
}
#endif

#endif
