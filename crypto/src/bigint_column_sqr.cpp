// Montgomery squaring by columns: column i of the result gathers every product whose limb
// indices add up to i into a three-limb accumulator held in registers, so no partial sum
// goes through memory. A column takes its cross products a[j]*a[i-j] (j < i-j) once and
// doubles them, adds the square a[i/2]^2 when i is even, then the reduction products
// m[j]*n[i-j]; in the low k columns the new reduction limb m[i] = acc*n0 clears the
// accumulator's low limb, in the high k columns that limb is the result's limb i-k. Against
// the rows of a multiplication this takes 136 instead of 256 products for the square and
// each product costs one multiply and three adds. All loops run over constants and unroll
// whole.
#include "bigint_column_sqr.h"

#include "bigint_montgomery.h"

#if defined(__SIZEOF_INT128__)

namespace korvan::bn {
namespace {

constexpr int kLimbs = 16;

struct Accumulator {
    uint64_t lo = 0, mid = 0, hi = 0;

    // += x*y
    __attribute__((always_inline)) void add_product(uint64_t x, uint64_t y) {
#if defined(__x86_64__) && defined(__GNUC__)
        uint64_t high;
        __asm__(
            "mulq %[y]\n\t"
            "addq %%rax, %[lo]\n\t"
            "adcq %%rdx, %[mid]\n\t"
            "adcq $0, %[hi]"
            : "+a"(x), "=&d"(high), [lo] "+r"(lo), [mid] "+r"(mid), [hi] "+r"(hi)
            : [y] "rm"(y)
            : "cc");
#else
        const unsigned __int128 p = static_cast<unsigned __int128>(x) * y;
        const unsigned __int128 low = static_cast<unsigned __int128>(lo) + static_cast<uint64_t>(p);
        lo = static_cast<uint64_t>(low);
        const unsigned __int128 middle =
            static_cast<unsigned __int128>(mid) + static_cast<uint64_t>(p >> 64) + static_cast<uint64_t>(low >> 64);
        mid = static_cast<uint64_t>(middle);
        hi += static_cast<uint64_t>(middle >> 64);
#endif
    }
    // += 2*d (d below 2^191, so the double fits)
    __attribute__((always_inline)) void add_doubled(const Accumulator &d) {
        const uint64_t d0 = d.lo << 1, d1 = d.mid << 1 | d.lo >> 63, d2 = d.hi << 1 | d.mid >> 63;
        const unsigned __int128 low = static_cast<unsigned __int128>(lo) + d0;
        lo = static_cast<uint64_t>(low);
        const unsigned __int128 middle = static_cast<unsigned __int128>(mid) + d1 + static_cast<uint64_t>(low >> 64);
        mid = static_cast<uint64_t>(middle);
        hi += d2 + static_cast<uint64_t>(middle >> 64);
    }
    // Moves down one limb; returns the limb that leaves.
    __attribute__((always_inline)) uint64_t shift() {
        const uint64_t out = lo;
        lo = mid;
        mid = hi;
        hi = 0;
        return out;
    }
};

}  // namespace

__attribute__((flatten)) void ColumnMontSqr16(uint64_t *out, const uint64_t *a, const uint64_t *n, uint64_t n0) {
    constexpr int k = kLimbs;
    uint64_t m[k], r[k], diff[k];
    Accumulator acc;
#pragma GCC unroll 32
    for (int i = 0; i < 2 * k; ++i) {
        const int first = i < k ? 0 : i - k + 1;  // limb indices of column i: first .. i - first
        const int reductions = i < k ? i : k;     // m[first .. reductions) are known
        Accumulator cross;
#pragma GCC unroll 16
        for (int j = first; j < i - j; ++j) cross.add_product(a[j], a[i - j]);
        acc.add_doubled(cross);
        if (i % 2 == 0) acc.add_product(a[i / 2], a[i / 2]);
#pragma GCC unroll 16
        for (int j = first; j < reductions; ++j) acc.add_product(m[j], n[i - j]);
        if (i < k) {
            m[i] = acc.lo * n0;
            acc.add_product(m[i], n[0]);  // clears the low limb
            acc.shift();
        } else {
            r[i - k] = acc.shift();
        }
    }
    subtract_if_not_below<uint64_t, unsigned __int128>(out, r, acc.lo, n, diff, k);
}

}  // namespace korvan::bn

#endif
