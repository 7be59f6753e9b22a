// The machine settings of the suite's libraries that the installer writes with their
// shipped values under HKLM\Software\Brennic\Pelorin: KorvanSession's default key and
// the key text and passphrase of Spindra's hex-form encryption. They are settings, not
// constants of the libraries, so a site can change them without a new build.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string_view>

inline constexpr std::array<uint8_t, 16> kDefaultSessionKey = {0x64, 0x6F, 0x72, 0x76, 0x54, 0x61, 0x6C, 0x65,
                                                               0x20, 0x68, 0x69, 0x6E, 0x6B, 0x6F, 0x20, 0x3F};
inline constexpr std::string_view kDefaultHexFormKeyText = "$Qmtv@Pardolesk$";
// Six Hangul syllables in the Korean code page (949), stored as their bytes.
inline constexpr std::array<uint8_t, 12> kDefaultHexFormPassphrase = {0xB9, 0xD9, 0xB6, 0xF7, 0xB0, 0xB3,
                                                                      0xBA, 0xF1, 0xB3, 0xEB, 0xC0, 0xBB};

// Writes the three settings under root\subkey (created when missing); true when all
// three were written.
bool WriteSharedSettings(HKEY root, const char *subkey);
