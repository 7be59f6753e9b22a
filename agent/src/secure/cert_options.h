// The media and policy settings handed to the certificate-selection dialog.
#pragma once

#include <string_view>

struct AgentConfig;

// Media the selection dialog offers: a mask of medium bits and the configured count.
struct CertMediaOptions {
    int mediaMask = 0;
    int mediaCount = 0;
};

// Medium bits of the SEC_OPTION names.
enum : int {
    kMediumHard = 0x10,
    kMediumRemovable = 0x20,
    kMediumIcCard = 0x40,
    kMediumUsbToken = 0x200,
    kMediumUsbTokenKb = 0x400,
    kMediumUsbTokenKiup = 0x800,
    kMediumPkcs11 = 0x1000,
    kMediumMobilePhone = 0x2000,
};
// The dialog's fixed media argument, and the media used when SEC_OPTION does not count.
constexpr int kSelectionFixedMask = 0x38F0;
constexpr int kDefaultMediaMask = kMediumHard | kMediumIcCard;

// Parses "count:NAME:NAME..." (names without regard to case, unknown ones ignored; a
// missing, non-numeric or negative count is 0) into options. text is only read. 0.
int sec_option_parse(CertMediaOptions *options, const char *text);

// The media of the next selection: from SEC_OPTION when CacheKWebRef is set, else
// hard disk and IC card with no count.
CertMediaOptions SelectionMedia(const AgentConfig &config);

// ForceOptionPolicy reaches the dialog only when it is longer than 10 characters.
bool PolicyReachesDialog(std::string_view policy);
