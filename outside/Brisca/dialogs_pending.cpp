// The dialogs, until the viewer and the selection are in: no certificate shown or chosen.
#include "Brisca.h"

extern "C" int BNDLG_ShowCertificate(unsigned short, void *, BIN *, int, const char *) { return -1; }

extern "C" int BNDLG_SelectCertificate(unsigned short, void *, struct BLIST *, int, int, const char *, const char *,
                                       int *, int *, char *, CertSelection **, char *, int *, int, int, int, char *,
                                       char *, int, char *, void *, char *, int, int, int, int)
{
    return -1;
}
