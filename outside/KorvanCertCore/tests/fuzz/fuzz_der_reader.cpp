// libFuzzer target: the strict DER reader walks any input element by element, into every
// constructed element, and each element it hands out lies inside its input, its contents at
// the end of its whole encoding.
#include <cstdint>

#include "der_reader.h"
#include "fuzz_span.h"

using namespace korvan::cert;

namespace {

void walk(Bytes data, Bytes input, int depth) {
    DerReader reader(data);
    while (!reader.empty()) {
        auto element = reader.next();
        if (!element) return;
        certfuzz::check_inside(element->whole, data);
        certfuzz::check_inside(element->contents, element->whole);
        if (element->whole.size() < 2 ||
            element->contents.data() + element->contents.size() != element->whole.data() + element->whole.size())
            __builtin_trap();
        if (element->whole[0] != element->tag) __builtin_trap();
        if (auto bits = bit_string_bytes(*element)) certfuzz::check_inside(*bits, element->contents);
        if ((element->tag & 0x20) && depth < 64) walk(element->contents, input, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const Bytes input(data, size);
    walk(input, input, 0);
    DerReader reader(input);
    if (input.size() > 0) {
        const uint8_t tag = input[0];
        auto taken = reader.next_if(tag);
        DerReader again(input);
        auto plain = again.next();
        if (taken.has_value() != plain.has_value()) __builtin_trap();
    }
    return 0;
}
