// One call of the claim service through the SOAP toolkit and the agent.
#pragma once

#include <string>

namespace gondalet {

// The number of answer records, or -1 after a failure (the result store then holds
// messageCode1 and message1). Run under the call lock.
int SoapCallEngine(const std::string &url, const char *operation, const char *recordElement);

// Stores the ECS code and message of an internal error number (replacing what the call
// stored under those keys before) and logs them.
void ErrorTable(int number, const std::string &faultText);

// KORVANCRITICAL_ID's value for a count: KorvanSession's hexadecimal SEED-CBC form, empty
// when the library or its function is missing or the encryption fails.
std::string EncryptCriticalCount(std::string_view count);

}  // namespace gondalet
