// Certificates from files: one or more PEM "CERTIFICATE" blocks, or DER encodings one after another.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "der_reader.h"

namespace korvan::cert {

using Blob = std::vector<uint8_t>;

std::optional<Blob> read_file(const char *path);
bool file_exists(const char *path);
// Each certificate's DER bytes; nullopt when the text holds none or is malformed.
std::optional<std::vector<Blob>> split_certificates(Bytes content);

}  // namespace korvan::cert
