// Writes the given number of BN_GetRandom bytes to standard output, for statistical
// test tools such as rngtest.
#include "KorvanCrypto.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv) {
    long total = argc > 1 ? std::atol(argv[1]) : 1000000;
    std::vector<unsigned char> chunk(4096);
    while (total > 0) {
        int n = int(total < long(chunk.size()) ? total : long(chunk.size()));
        if (BN_GetRandom(chunk.data(), n) != 0) return 1;
        if (std::fwrite(chunk.data(), 1, size_t(n), stdout) != size_t(n)) return 1;
        total -= n;
    }
    return 0;
}
