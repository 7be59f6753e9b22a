#include "key_folder.h"

#include <windows.h>

#include <algorithm>

#include "cert_files.h"

namespace brisca {

std::vector<CertificateFolder> list_certificate_folders(const std::string &keyFolder) {
    std::vector<CertificateFolder> found;
    if (keyFolder.empty()) return found;
    std::string base = keyFolder;
    if (base.back() != '\\' && base.back() != '/') base += '\\';
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((base + "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
        const std::string name = entry.cFileName;
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == "." || name == "..") continue;
        const std::string folder = base + name;
        if (!korvan::cert::file_exists((folder + "\\" + kPrivateKeyFile).c_str())) continue;
        auto certificate = korvan::cert::read_file((folder + "\\" + kCertificateFile).c_str());
        if (!certificate) continue;
        auto summary = summarize_certificate(*certificate);
        if (!summary) continue;
        found.push_back({folder, std::move(*certificate), std::move(*summary)});
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    std::sort(found.begin(), found.end(),
              [](const CertificateFolder &a, const CertificateFolder &b) { return a.folder < b.folder; });
    return found;
}

}  // namespace brisca
