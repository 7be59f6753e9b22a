// hexmire_version_probe.exe <file>: writes "CheckVista(0) CheckVista(1)" to the file for the
// Windows version and Internet Explorer library that Wine gives this program (set per
// program by the tests).
#include <cstdio>

#include "Hexmire.h"

int main(int argc, char **argv) {
    if (argc < 2) return 64;
    FILE *out = std::fopen(argv[1], "w");
    if (!out) return 1;
    std::fprintf(out, "%d %d\n", CheckVista(0), CheckVista(1));
    std::fclose(out);
    return 0;
}
