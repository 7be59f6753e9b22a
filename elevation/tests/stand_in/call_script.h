// What the stand-in servers and the elevation class answer and what they record. Both live
// in one folder: "script.txt" holds the answers, one line each, "<server> <slot> key=value...";
// the n-th call of a slot in one server process takes the n-th line for that slot, later calls
// the default answer (S_OK, result 0, nothing returned). "calls.log" gets one line per call:
// "<server> <slot>" and one word per parameter: T=<hex of the ANSI text> or T=null for a BSTR,
// V<vt>=<hex of the bytes> (or V<vt> when not a byte array) for a VARIANT, N=<value> for a
// long, OUT, OUTV and OUTN for BSTR*, VARIANT* and long* outputs, and R for the result.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hexmire::stand_in {

using Bytes = std::vector<uint8_t>;

struct Answer {
    HRESULT hr = S_OK;
    long result = 0;
    std::optional<std::string> text, text2;  // ANSI texts for the first and second BSTR* output
    std::optional<Bytes> bytes;              // for the VARIANT* output
    VARTYPE vt = VT_ARRAY | VT_UI1;          // the type the bytes travel as
    long value = 0;                          // for the long* outputs
};

std::string hex(const void *data, std::size_t size);
inline std::string hex(std::string_view text) {
    return hex(text.data(), text.size());
}
Bytes unhex(std::string_view text);

// One script line.
std::string script_line(std::string_view server, int slot, const Answer &answer);
// The answer for the call-th call (from 0) of a slot.
Answer find_answer(const std::string &folder, std::string_view server, int slot, int call);

void append_log(const std::string &folder, const std::string &line);
std::vector<std::string> read_log(const std::string &folder);

}  // namespace hexmire::stand_in
