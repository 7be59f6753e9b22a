// The storage exports as the servers' tables give them: ordinal, name, argument count, IUAC
// slot and the method's parameters in order, one word each:
//   T<k> text of argument k          X<k> ANSI text of argument k as bytes
//   W<k> wide text of argument k as bytes
//   B<k>,<l> bytes at argument k, their count in argument l
//   I<k> the BIN that argument k points to
//   L<k>:<n> the block of n bytes that argument k points to
//   F the file-path request record of arguments 1 to 6
//   Q the certificate request record of arguments 1 to 3
//   N<k> integer argument k          C<n> the constant n
//   O<k> text returned into argument k (a 1,024-byte buffer)
//   V<k> bytes returned into argument k
// The method's result comes last. Arguments that no word names are ignored by the export.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KorvanIO.h"

namespace hexmire::testing {

enum class TextRule { None, WhenReturned, WhenResultNonZero };

struct UacExport {
    int ordinal;
    const char *name;
    int arguments;
    int slot;
    const char *parameters;
    TextRule text;
};

extern const std::vector<UacExport> kUacExports;

// The arguments that the driver passes to one export, their storage, and what the stand-in
// must record for them.
class DriverArguments {
public:
    explicit DriverArguments(const UacExport &row);
    const std::array<intptr_t, 18> &values() const { return values_; }
    // "UAC <slot> <words> R" as the stand-in records the call.
    const std::string &expected_call() const { return expectedCall_; }
    // The text buffer of argument k, and what it held before the call.
    const char *out_text(int k) const { return texts_[k].data(); }
    const std::string &initial_text(int k) const { return initialTexts_[k]; }
    const std::vector<uint8_t> &read_buffer() const { return readBuffer_; }
    // The output arguments in order of the method's parameters (O and V words).
    const std::vector<int> &outputs() const { return outputs_; }

private:
    std::array<intptr_t, 18> values_{};
    std::string expectedCall_;
    std::array<std::vector<char>, 18> texts_;
    std::array<std::string, 18> initialTexts_;
    std::array<std::wstring, 18> wideTexts_;
    std::array<std::vector<uint8_t>, 18> bytes_;
    std::array<BIN, 18> bins_{};
    std::vector<uint8_t> readBuffer_;
    std::vector<int> outputs_;
};

// Calls an export with `count` pointer-sized arguments under the Windows calling convention.
int call_export(FARPROC function, int count, const std::array<intptr_t, 18> &arguments);

}  // namespace hexmire::testing
