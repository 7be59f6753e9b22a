/* Brisca: the certificate dialogs and language-aware texts. Bound by ordinal:
 * BNDLG_ShowCertificate 11, BNDLG_SelectCertificate 29, BNDLG_LoadStringLang 61,
 * BNDLG_GetLanguage 62. */
#ifndef BRISCA_H
#define BRISCA_H

#include "KorvanIO.h"
#include "Mornveil.h"

#ifdef __cplusplus
extern "C" {
#endif

struct BLIST;

/* The result of BNDLG_SelectCertificate when the user cancelled or closed the dialog, or it
 * was ended from another thread (EndDialog with any result, WM_CLOSE); -1 for a failure. */
#define BRISCA_SELECTION_CANCELLED 1

/* Controls of the selection dialog, for programs that drive it: the certificate list (a list
 * view, first certificate selected when it opens), "View Certificate", the password field
 * and the line where it reports a wrong password or an unusable key. OK is 1, Cancel 2. */
#define BRISCA_ID_CERTIFICATE_LIST 1001
#define BRISCA_ID_VIEW_CERTIFICATE 1002
#define BRISCA_ID_PASSWORD 1003
#define BRISCA_ID_STATUS 1004

/* 1042 selects Korean dialogs and texts; any other value English. */
unsigned short BNDLG_GetLanguage(void);
/* String id of module in the given language (Korean at id n, English at n + 1 by the
 * suite's rule) into buffer; the length written, 0 when there is no such string. */
int BNDLG_LoadStringLang(unsigned short language, void *module, unsigned int id, char *buffer, int size);
/* Shows a DER certificate modally; the result is not used by callers. */
int BNDLG_ShowCertificate(unsigned short language, void *parent, BIN *certificate, int chkMode,
                          const char *ldapAddress);
/* The modal selection dialog (caption "로그온할 인증서 선택"). 0 when a certificate was
 * chosen, with *selection (released with BNSTORE_FreeSelection), keyPath and *certKind
 * filled; any other value when cancelled or closed. */
int BNDLG_SelectCertificate(unsigned short language, void *parent, struct BLIST *caNames, int three, int chkMode,
                            const char *ldapAddress, const char *bannerPath, int *showRemWin, int *remCertType,
                            char *textRecord384, CertSelection **selection, char *keyPath1024, int *certKind,
                            int mediaMask, int mediaCount, int fixedMask, char *text17, char *text18, int zero19,
                            char *policy20, void *hooks21, char *text22, int zero23, int zero24, int loginCache,
                            int cacheKWebRef);

#ifdef __cplusplus
}
#endif

#endif
