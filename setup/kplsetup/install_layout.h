// What an install puts where: the files taken from the source folder and the folders
// they go to.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// Copied into the install folder in this order; every one must be in the source folder
// before anything is done.
inline constexpr std::array<const char *, 36> kInstallFiles = {
    "Tamsel.dll",          "Pelorin.exe",          "Quenlow.dll",          "Spindra.dll",       "Tirrel.dll",
    "Brisca.dll",          "Talwen.dll",           "Mornveil.dll",         "Dravik_v4.dll",     "Hexmire.dll",
    "Marrick.dll",         "KorvanSSL.dll",        "nsldap32v50.dll",      "KorvanASN_v20.dll", "KorvanCodec_v20.dll",
    "KorvanCRL_v20.dll",   "KorvanCrypto_v20.dll", "KorvanCSP_v20.dll",    "KorvanCTL_v20.dll", "KorvanIO_v20.dll",
    "KorvanLDAP_v20.dll",  "KorvanNEAT_v20.dll",   "KorvanOCSP_v20.dll",   "KorvanPKC_v20.dll", "KorvanPKCS5_v20.dll",
    "KorvanPKCS7_v20.dll", "KorvanPKCS8_v20.dll",  "KorvanPKCS12_v20.dll", "KorvanPVD_v20.dll", "KorvanTSP_v20.dll",
    "KorvanCMP_v20.dll",   "Torvick.exe",          "msvcrt.dll",           "Proxy_big.bmp",     "autoconfig",
    "KorvanSession.dll",
};
// Kept when the install folder already has it.
inline constexpr std::string_view kKeptIfPresent = "msvcrt.dll";

inline constexpr char kSourceConfig[] = "Pelorin.cfg";
inline constexpr char kSetupProgram[] = "KPLSetup.exe";
inline constexpr char kErrorPageConfig[] = "errpage.cfg";
// Placed in conf only when it has none of its own.
inline constexpr std::array<const char *, 4> kConfigTables = {"policy_en.tbl", "policy.tbl", "issuer.tbl",
                                                              "enc_deny.ini"};
inline constexpr char kCaStoreFolder[] = "CertStorage";
inline constexpr char kCaList[] = "calist.ini";
inline constexpr char kNpkiFolder[] = "NPKI";
inline constexpr std::array<const char *, 3> kPluginFiles = {"NPKorvanPLS.dll", "ProxyPlugin.class", "kplproxy.dll"};
// The browser control registered from the install folder.
inline constexpr char kControlFile[] = "tamsel.dll";
// The installer's own settings, set by whoever deploys the suite: read from the source
// folder when it has the file.
inline constexpr char kSetupSettings[] = "KPLSetup.ini";

struct SetupFolders {
    std::string programFiles;  // Program Files
    std::string maker;         // Program Files\Brennic: KPLSetup.exe and the CA store
    std::string install;       // Program Files\Brennic\Pelorin
    std::string conf;
    std::string log;
    std::string caStore;  // maker\CertStorage
    std::string npki;     // the system folder's drive \Program Files\NPKI
};

// The folders for a Program Files folder and the system folder; nullopt when the system
// folder names no drive.
std::optional<SetupFolders> MakeSetupFolders(std::string_view programFiles, std::string_view systemDir);

// True when the command line's argument text selects the uninstall: exactly "-ui".
bool IsUninstallCommand(std::string_view arguments);
