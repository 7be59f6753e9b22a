#include "certificate_viewer.h"

#include <utility>

#include "Brisca.h"
#include "brisca_resources.h"
#include "brisca_texts.h"
#include "cert_summary.h"

namespace brisca {
namespace {

INT_PTR CALLBACK viewer_procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        const auto &summary = *reinterpret_cast<const CertificateSummary *>(lParam);
        const std::pair<int, const std::string &> fields[] = {
            {IDC_VIEW_SUBJECT, summary.subject},      {IDC_VIEW_ISSUER, summary.issuer},
            {IDC_VIEW_NOT_BEFORE, summary.notBefore}, {IDC_VIEW_NOT_AFTER, summary.notAfter},
            {IDC_VIEW_SERIAL, summary.serial},        {IDC_VIEW_SHA1, summary.sha1},
            {IDC_VIEW_SHA256, summary.sha256},
        };
        for (const auto &[id, text] : fields) SetDlgItemTextW(dialog, id, wide_from_utf8(text).c_str());
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

}  // namespace

int show_certificate(unsigned short language, HWND parent, std::span<const uint8_t> der) {
    const auto summary = summarize_certificate(der);
    if (!summary) return -1;
    const INT_PTR result =
        DialogBoxParamW(own_module(), MAKEINTRESOURCEW(pick_language_id(language, IDD_VIEW_CERTIFICATE)), parent,
                        viewer_procedure, reinterpret_cast<LPARAM>(&*summary));
    return result == -1 ? -1 : 0;
}

}  // namespace brisca

extern "C" int BNDLG_ShowCertificate(unsigned short language, void *parent, BIN *certificate, int, const char *) {
    if (!certificate || !certificate->data || certificate->len <= 0) return -1;
    try {
        return brisca::show_certificate(language, static_cast<HWND>(parent),
                                        {certificate->data, static_cast<size_t>(certificate->len)});
    } catch (...) { return -1; }
}
