// Montgomery multiplication with MULX, ADCX and ADOX (x86-64). Operand scanning: for each
// limb b[i], the row t += a*b[i], then u = t[0]*n0 and the row t += n*u, which clears t[0],
// and t moves down one limb. In a row each product's low half goes into t[j] on the CF
// chain and its high half into t[j+1] on the OF chain, so the two chains never wait on each
// other.
//
// Eight limbs (the primes of RSA-1024) keep all of t in registers, the rows written out for
// every limb, and have a squaring of their own. Sixteen and thirty-two limbs (the primes and
// modulus of RSA-2048) keep t in memory and write a row out whole; other multiples of four go
// round a loop of four limbs that leaves the flags alone (lea and jrcxz). Each row adds into
// t[0..k] and hands back the carry out of t[k]. Squarings in memory add each cross product
// once, double the sum and add the squares, then reduce with the same rows. (Sixteen limbs
// square by columns instead, bigint_column_sqr.cpp.)
#include "bigint_mulx.h"

#include "bigint_montgomery.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)

namespace korvan::bn {
namespace {

// ---- eight limbs, t in ten registers r0..r9 whose roles move down one each step ----

// clang-format off
// t[j] += lo(src[j] * rdx) on CF, t[j+1] += hi on OF.
#define MX_ACC(off, src, tj, tj1)                        \
    "mulxq " #off "+%[" #src "], %[lo], %[hi]\n\t"       \
    "adcxq %[lo], %[" #tj "]\n\t"                        \
    "adoxq %[hi], %[" #tj1 "]\n\t"
// A whole row over t0..t8, then both chains' carries into t9 (zero at the start of a step).
#define MX_ROW8(src, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9)                            \
    "xorl %k[lo], %k[lo]\n\t"                                                          \
    MX_ACC(0, src, t0, t1) MX_ACC(8, src, t1, t2) MX_ACC(16, src, t2, t3)               \
    MX_ACC(24, src, t3, t4) MX_ACC(32, src, t4, t5) MX_ACC(40, src, t5, t6)             \
    MX_ACC(48, src, t6, t7) MX_ACC(56, src, t7, t8)                                     \
    "movl $0, %k[lo]\n\t"                                                              \
    "adcxq %[lo], %[" #t8 "]\n\t"                                                      \
    "adcxq %[lo], %[" #t9 "]\n\t"                                                      \
    "adoxq %[lo], %[" #t9 "]\n\t"
// t += n*u with u = t0*n0: t0 becomes zero, and t1..t9 are the new t0..t8.
#define MX_REDUCE8(t0, t1, t2, t3, t4, t5, t6, t7, t8, t9)   \
    "movq %[" #t0 "], %%rdx\n\t"                             \
    "imulq %[n0], %%rdx\n\t"                                 \
    MX_ROW8(n, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9)
// One step for limb b[boff / 8].
#define MX_STEP8(boff, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9)   \
    "movq " #boff "+%[b], %%rdx\n\t"                             \
    MX_ROW8(a, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9)           \
    MX_REDUCE8(t0, t1, t2, t3, t4, t5, t6, t7, t8, t9)
// d[m..8] from frame position m on, for the squaring's steps; p9 takes the last high half.
#define MX_D2(p2, p3, p4, p5, p6, p7, p8, p9) MX_ACC(16, d, p2, p3) MX_D3(p3, p4, p5, p6, p7, p8, p9)
#define MX_D3(p3, p4, p5, p6, p7, p8, p9) MX_ACC(24, d, p3, p4) MX_D4(p4, p5, p6, p7, p8, p9)
#define MX_D4(p4, p5, p6, p7, p8, p9) MX_ACC(32, d, p4, p5) MX_D5(p5, p6, p7, p8, p9)
#define MX_D5(p5, p6, p7, p8, p9) MX_ACC(40, d, p5, p6) MX_D6(p6, p7, p8, p9)
#define MX_D6(p6, p7, p8, p9) MX_ACC(48, d, p6, p7) MX_D7(p7, p8, p9)
#define MX_D7(p7, p8, p9) MX_ACC(56, d, p7, p8) MX_D8(p8, p9)
#define MX_D8(p8, p9) MX_ACC(64, d, p8, p9)
// The carry out of position 8 into position 9.
#define MX_SQ_TAIL(p9) "movl $0, %k[lo]\n\t" "adcxq %[lo], %[" #p9 "]\n\t"
// res = t - n limb by limb on the borrow chain; the borrow out of t8 then says t < n, and
// where it is clear cmovnc takes each limb of res over t: the same instructions either way,
// and the result is left in t0..t7, so the caller stores it eight bytes at a time.
#define MX_SUB(off, tj, op) "movq %[" #tj "], %[lo]\n\t" #op " " #off "+%[n], %[lo]\n\t" "movq %[lo], " #off "+%[res]\n\t"
#define MX_KEEP(off, tj) "cmovncq " #off "+%[res], %[" #tj "]\n\t"
#define MX_FINAL8(t0, t1, t2, t3, t4, t5, t6, t7, t8)                                              \
    MX_SUB(0, t0, subq) MX_SUB(8, t1, sbbq) MX_SUB(16, t2, sbbq) MX_SUB(24, t3, sbbq)             \
    MX_SUB(32, t4, sbbq) MX_SUB(40, t5, sbbq) MX_SUB(48, t6, sbbq) MX_SUB(56, t7, sbbq)           \
    "sbbq $0, %[" #t8 "]\n\t"                                                                     \
    MX_KEEP(0, t0) MX_KEEP(8, t1) MX_KEEP(16, t2) MX_KEEP(24, t3)                                 \
    MX_KEEP(32, t4) MX_KEEP(40, t5) MX_KEEP(48, t6) MX_KEEP(56, t7)
// clang-format on

// Eight limbs through general registers, eight bytes at a time. The limbs were stored that
// way (the kernels' results, the table's entries), and a wider load of them would wait for
// the stores to retire instead of taking the values forwarded.
inline void CopyLimbs8(uint64_t *dst, const uint64_t *src) {
    for (int j = 0; j < 8; ++j) {
        uint64_t v = src[j];
        __asm__("" : "+r"(v));  // keeps the compiler from merging the moves into vector ones
        dst[j] = v;
    }
}

// The operands side by side on the stack, so the assembly reaches all of them from one base.
struct Operands8 {
    uint64_t a[8], b[8], n[8], n0, res[8];
};

__attribute__((target("bmi2,adx"))) void MontMul8(uint64_t *out, const uint64_t *a, const uint64_t *b,
                                                  const uint64_t *n, uint64_t n0, int, uint64_t *) {
    Operands8 in;
    CopyLimbs8(in.a, a);
    CopyLimbs8(in.b, b);
    CopyLimbs8(in.n, n);
    in.n0 = n0;
    uint64_t r0 = 0, r1 = 0, r2 = 0, r3 = 0, r4 = 0, r5 = 0, r6 = 0, r7 = 0, r8 = 0, r9 = 0, lo, hi;
    __asm__(MX_STEP8(0, r0, r1, r2, r3, r4, r5, r6, r7, r8, r9)   //
            MX_STEP8(8, r1, r2, r3, r4, r5, r6, r7, r8, r9, r0)   //
            MX_STEP8(16, r2, r3, r4, r5, r6, r7, r8, r9, r0, r1)  //
            MX_STEP8(24, r3, r4, r5, r6, r7, r8, r9, r0, r1, r2)  //
            MX_STEP8(32, r4, r5, r6, r7, r8, r9, r0, r1, r2, r3)  //
            MX_STEP8(40, r5, r6, r7, r8, r9, r0, r1, r2, r3, r4)  //
            MX_STEP8(48, r6, r7, r8, r9, r0, r1, r2, r3, r4, r5)  //
            MX_STEP8(56, r7, r8, r9, r0, r1, r2, r3, r4, r5, r6)  //
            // After eight steps t0..t8 are r8, r9, r0, ..., r6.
            MX_FINAL8(r8, r9, r0, r1, r2, r3, r4, r5, r6)
            : [r0] "+&r"(r0), [r1] "+&r"(r1), [r2] "+&r"(r2), [r3] "+&r"(r3), [r4] "+&r"(r4), [r5] "+&r"(r5),
              [r6] "+&r"(r6), [r7] "+&r"(r7), [r8] "+&r"(r8), [r9] "+&r"(r9), [lo] "=&r"(lo), [hi] "=&r"(hi),
              [res] "=m"(in.res)
            : [a] "m"(in.a), [b] "m"(in.b), [n] "m"(in.n), [n0] "m"(in.n0)
            : "rdx", "cc");
    const uint64_t result[8] = {r8, r9, r0, r1, r2, r3, r4, r5};
    CopyLimbs8(out, result);
}

// Squaring in the same frame: limb i's step adds a_i * (a_i + 2 * (a >> 64(i + 1)) * 2^64) at
// frame position i instead of a * a_i at 0, which gathers each cross product a_i*a_j
// (i < j) once, doubled, so the steps shorten from nine limbs to two. The doubled part is
// (a_{i+1} << 1) and then d = 2a from limb i + 2 on (limb i + 1 of d would carry a_i's top
// bit, which belongs to a_i's own step). The running sum still fits ten limbs.
struct Square8 {
    uint64_t a[8], s[8], d[9], n[8], n0, res[8];
};

// `count` squarings in a row in one frame: n is copied in once, and each result goes
// from the registers straight into the next square's operands.
__attribute__((target("bmi2,adx"))) void MontSqr8(uint64_t *out, const uint64_t *a, const uint64_t *n, uint64_t n0, int,
                                                  int count, uint64_t *) {
    Square8 in;
    CopyLimbs8(in.n, n);
    in.n0 = n0;
    uint64_t x[8];
    CopyLimbs8(x, a);
    for (int round = 0; round < count; ++round) {
        for (int i = 0; i < 8; ++i) in.a[i] = x[i];
        for (int i = 0; i < 8; ++i) in.s[i] = i < 7 ? x[i + 1] << 1 : 0;
        in.d[0] = x[0] << 1;
        for (int i = 1; i < 8; ++i) in.d[i] = x[i] << 1 | x[i - 1] >> 63;
        in.d[8] = x[7] >> 63;
        uint64_t r0 = 0, r1 = 0, r2 = 0, r3 = 0, r4 = 0, r5 = 0, r6 = 0, r7 = 0, r8 = 0, r9 = 0, lo, hi;
        // clang-format off
        __asm__(
            "movq 0+%[a], %%rdx\n\t" "xorl %k[lo], %k[lo]\n\t" MX_ACC(0, a, r0, r1)
            MX_ACC(0, s, r1, r2) MX_D2(r2, r3, r4, r5, r6, r7, r8, r9) MX_SQ_TAIL(r9)
            MX_REDUCE8(r0, r1, r2, r3, r4, r5, r6, r7, r8, r9)
            "movq 8+%[a], %%rdx\n\t" "xorl %k[lo], %k[lo]\n\t" MX_ACC(8, a, r2, r3)
            MX_ACC(8, s, r3, r4) MX_D3(r4, r5, r6, r7, r8, r9, r0) MX_SQ_TAIL(r0)
            MX_REDUCE8(r1, r2, r3, r4, r5, r6, r7, r8, r9, r0)
            "movq 16+%[a], %%rdx\n\t" "xorl %k[lo], %k[lo]\n\t" MX_ACC(16, a, r4, r5)
            MX_ACC(16, s, r5, r6) MX_D4(r6, r7, r8, r9, r0, r1) MX_SQ_TAIL(r1)
            MX_REDUCE8(r2, r3, r4, r5, r6, r7, r8, r9, r0, r1)
            "movq 24+%[a], %%rdx\n\t" "xorl %k[lo], %k[lo]\n\t" MX_ACC(24, a, r6, r7)
            MX_ACC(24, s, r7, r8) MX_D5(r8, r9, r0, r1, r2) MX_SQ_TAIL(r2)
            MX_REDUCE8(r3, r4, r5, r6, r7, r8, r9, r0, r1, r2)
            "movq 32+%[a], %%rdx\n\t" "xorl %k[lo], %k[lo]\n\t" MX_ACC(32, a, r8, r9)
            MX_ACC(32, s, r9, r0) MX_D6(r0, r1, r2, r3) MX_SQ_TAIL(r3)
            MX_REDUCE8(r4, r5, r6, r7, r8, r9, r0, r1, r2, r3)
            "movq 40+%[a], %%rdx\n\t" "xorl %k[lo], %k[lo]\n\t" MX_ACC(40, a, r0, r1)
            MX_ACC(40, s, r1, r2) MX_D7(r2, r3, r4) MX_SQ_TAIL(r4)
            MX_REDUCE8(r5, r6, r7, r8, r9, r0, r1, r2, r3, r4)
            "movq 48+%[a], %%rdx\n\t" "xorl %k[lo], %k[lo]\n\t" MX_ACC(48, a, r2, r3)
            MX_ACC(48, s, r3, r4) MX_D8(r4, r5) MX_SQ_TAIL(r5)
            MX_REDUCE8(r6, r7, r8, r9, r0, r1, r2, r3, r4, r5)
            "movq 56+%[a], %%rdx\n\t" "xorl %k[lo], %k[lo]\n\t" MX_ACC(56, a, r4, r5)
            MX_ACC(56, s, r5, r6) MX_SQ_TAIL(r6)
            MX_REDUCE8(r7, r8, r9, r0, r1, r2, r3, r4, r5, r6)
            MX_FINAL8(r8, r9, r0, r1, r2, r3, r4, r5, r6)
            : [r0] "+&r"(r0), [r1] "+&r"(r1), [r2] "+&r"(r2), [r3] "+&r"(r3), [r4] "+&r"(r4), [r5] "+&r"(r5),
              [r6] "+&r"(r6), [r7] "+&r"(r7), [r8] "+&r"(r8), [r9] "+&r"(r9), [lo] "=&r"(lo), [hi] "=&r"(hi),
              [res] "=m"(in.res)
            : [a] "m"(in.a), [s] "m"(in.s), [d] "m"(in.d), [n] "m"(in.n), [n0] "m"(in.n0)
            : "rdx", "cc");
        // clang-format on
        x[0] = r8, x[1] = r9, x[2] = r0, x[3] = r1, x[4] = r2, x[5] = r3, x[6] = r4, x[7] = r5;
    }
    CopyLimbs8(out, x);
}

#undef MX_FINAL8
#undef MX_KEEP
#undef MX_SUB
#undef MX_SQ_TAIL
#undef MX_D2
#undef MX_D3
#undef MX_D4
#undef MX_D5
#undef MX_D6
#undef MX_D7
#undef MX_D8
#undef MX_STEP8
#undef MX_REDUCE8
#undef MX_ROW8
#undef MX_ACC

// ---- t in memory ----

// clang-format off
// t[off/8] += lo(src[off/8] * rdx) on CF and the previous limb's high half (hin) on OF.
#define MX_LIMB(off, hin, hout)                              \
    "movq " #off "(%[t]), %[x]\n\t"                          \
    "mulxq " #off "(%[src]), %[lo], %[" #hout "]\n\t"        \
    "adcxq %[lo], %[x]\n\t"                                  \
    "adoxq %[" #hin "], %[x]\n\t"                            \
    "movq %[x], " #off "(%[t])\n\t"
#define MX_QUAD(o0, o1, o2, o3) MX_LIMB(o0, h1, h0) MX_LIMB(o1, h0, h1) MX_LIMB(o2, h1, h0) MX_LIMB(o3, h0, h1)
// t[k] += the last high half and both carries; the carry out of t[k] into h0.
#define MX_TAIL(off)                      \
    "movq " #off "(%[t]), %[x]\n\t"       \
    "movl $0, %k[lo]\n\t"                 \
    "adcxq %[lo], %[x]\n\t"               \
    "adoxq %[h1], %[x]\n\t"               \
    "movq %[x], " #off "(%[t])\n\t"       \
    "movl $0, %k[h0]\n\t"                 \
    "adcxq %[lo], %[h0]\n\t"              \
    "adoxq %[lo], %[h0]\n\t"
// clang-format on
#define MX_ROW_OPERANDS                                                                                 \
    : [lo] "=&r"(lo), [h0] "=&r"(h0), [h1] "=&r"(h1), [x] "=&r"(x) : [t] "r"(t), [src] "r"(src), "d"(m) \
    : "cc", "memory"

// t[0..16] += src[0..16) * m; returns the carry out of t[16]. (k is for the loop form.)
__attribute__((target("bmi2,adx"))) inline uint64_t Row16(uint64_t *t, const uint64_t *src, uint64_t m, int64_t) {
    uint64_t lo, h0, h1, x;
    __asm__ volatile("xorl %k[h1], %k[h1]\n\t"  // both flags clear, no high half yet
                     MX_QUAD(0, 8, 16, 24) MX_QUAD(32, 40, 48, 56) MX_QUAD(64, 72, 80, 88) MX_QUAD(96, 104, 112, 120)
                         MX_TAIL(128) MX_ROW_OPERANDS);
    return h0;
}

__attribute__((target("bmi2,adx"))) inline uint64_t Row32(uint64_t *t, const uint64_t *src, uint64_t m, int64_t) {
    uint64_t lo, h0, h1, x;
    __asm__ volatile("xorl %k[h1], %k[h1]\n\t" MX_QUAD(0, 8, 16, 24) MX_QUAD(32, 40, 48, 56) MX_QUAD(64, 72, 80, 88)
                         MX_QUAD(96, 104, 112, 120) MX_QUAD(128, 136, 144, 152) MX_QUAD(160, 168, 176, 184)
                             MX_QUAD(192, 200, 208, 216) MX_QUAD(224, 232, 240, 248) MX_TAIL(256) MX_ROW_OPERANDS);
    return h0;
}

// Any multiple of four limbs: a loop of four whose counter moves by lea and is tested by
// jrcxz, so the carry chains run through.
__attribute__((target("bmi2,adx"))) inline uint64_t RowLoop(uint64_t *t, const uint64_t *src, uint64_t m, int64_t k) {
    uint64_t lo, h0, h1, x;
    int64_t groups = k / 4;
    __asm__ volatile(
        "xorl %k[h1], %k[h1]\n\t"
        "1:\n\t" MX_QUAD(0, 8, 16, 24)
        "leaq 32(%[t]), %[t]\n\t"
        "leaq 32(%[src]), %[src]\n\t"
        "leaq -1(%[groups]), %[groups]\n\t"
        "jrcxz 2f\n\t"
        "jmp 1b\n"
        "2:\n\t" MX_TAIL(0)
        : [lo] "=&r"(lo), [h0] "=&r"(h0), [h1] "=&r"(h1), [x] "=&r"(x), [t] "+&r"(t), [src] "+&r"(src),
          [groups] "+&c"(groups)
        : "d"(m)
        : "cc", "memory");
    return h0;
}

// Any length from one limb up: the limbs beyond a multiple of four one at a time, then the
// quads; the squaring's cross-product rows, which shorten by one limb a row.
__attribute__((target("bmi2,adx"))) inline uint64_t RowAny(uint64_t *t, const uint64_t *src, uint64_t m, int64_t len) {
    uint64_t lo, h0, h1, x;
    int64_t count = len & 3, quads = len >> 2;
    // clang-format off
    __asm__ volatile(
        "xorl %k[h1], %k[h1]\n\t"
        "jrcxz 2f\n"
        "1:\n\t" MX_LIMB(0, h1, h0)
        "movq %[h0], %[h1]\n\t"
        "leaq 8(%[t]), %[t]\n\t"
        "leaq 8(%[src]), %[src]\n\t"
        "leaq -1(%[count]), %[count]\n\t"
        "jrcxz 2f\n\t"
        "jmp 1b\n"
        "2:\n\t"
        "movq %[quads], %[count]\n\t"
        "jrcxz 4f\n"
        "3:\n\t" MX_QUAD(0, 8, 16, 24)
        "leaq 32(%[t]), %[t]\n\t"
        "leaq 32(%[src]), %[src]\n\t"
        "leaq -1(%[count]), %[count]\n\t"
        "jrcxz 4f\n\t"
        "jmp 3b\n"
        "4:\n\t" MX_TAIL(0)
        : [lo] "=&r"(lo), [h0] "=&r"(h0), [h1] "=&r"(h1), [x] "=&r"(x), [t] "+&r"(t), [src] "+&r"(src),
          [count] "+&c"(count)
        : "d"(m), [quads] "r"(quads)
        : "cc", "memory");
    // clang-format on
    return h0;
}

#undef MX_ROW_OPERANDS
#undef MX_TAIL
#undef MX_QUAD
#undef MX_LIMB

template <uint64_t (*Row)(uint64_t *, const uint64_t *, uint64_t, int64_t)>
__attribute__((target("bmi2,adx"))) void MontMulRows(uint64_t *out, const uint64_t *a, const uint64_t *b,
                                                     const uint64_t *n, uint64_t n0, int k, uint64_t *t) {
    std::memset(t, 0, sizeof(uint64_t) * static_cast<std::size_t>(2 * k + 2));
    for (int i = 0; i < k; ++i) {
        uint64_t *r = t + i;  // the running sum moves up one limb per step
        r[k + 1] += Row(r, a, b[i], k);
        r[k + 1] += Row(r, n, r[0] * n0, k);
    }
    subtract_if_not_below<uint64_t, unsigned __int128>(out, t + k, t[2 * k], n, t, k);
}

// t[0..2k) = 2t + the squares a[i]^2 at limbs 2i and 2i+1: the doubling's carries on CF,
// the squares' on OF. The whole is a square below 2^(128k), so neither chain carries out.
__attribute__((target("bmi2,adx"))) inline void DoubleAddSquares(uint64_t *t, const uint64_t *a, int64_t k) {
    uint64_t lo, hi, x;
    // clang-format off
    __asm__ volatile(
        "xorl %k[x], %k[x]\n"
        "1:\n\t"
        "movq (%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[lo], %[hi]\n\t"
        "movq (%[t]), %[x]\n\t"
        "adcxq %[x], %[x]\n\t"
        "adoxq %[lo], %[x]\n\t"
        "movq %[x], (%[t])\n\t"
        "movq 8(%[t]), %[x]\n\t"
        "adcxq %[x], %[x]\n\t"
        "adoxq %[hi], %[x]\n\t"
        "movq %[x], 8(%[t])\n\t"
        "leaq 8(%[a]), %[a]\n\t"
        "leaq 16(%[t]), %[t]\n\t"
        "leaq -1(%[count]), %[count]\n\t"
        "jrcxz 2f\n\t"
        "jmp 1b\n"
        "2:"
        : [lo] "=&r"(lo), [hi] "=&r"(hi), [x] "=&r"(x), [t] "+&r"(t), [a] "+&r"(a), [count] "+&c"(k)
        :
        : "rdx", "cc", "memory");
    // clang-format on
}

// Squaring with t in memory: each cross product a[i]*a[j] (i < j) once, the sum doubled
// with the squares a[i]^2 added on the diagonal, then the reduction rows, whose carries out
// of the top run on into the row above.
template <uint64_t (*Row)(uint64_t *, const uint64_t *, uint64_t, int64_t)>
__attribute__((target("bmi2,adx"))) void MontSqrRow(uint64_t *out, const uint64_t *a, const uint64_t *n, uint64_t n0,
                                                    int k, uint64_t *t) {
    std::memset(t, 0, sizeof(uint64_t) * static_cast<std::size_t>(2 * k + 2));
    // Row i fills t[2i+1 .. i+k]; t[i+k] was still zero, so no carry leaves it.
    for (int i = 0; i + 1 < k; ++i) RowAny(t + 2 * i + 1, a + i + 1, a[i], k - 1 - i);
    DoubleAddSquares(t, a, k);
    uint64_t carry = 0;
    for (int i = 0; i < k; ++i) {
        // The previous row's carry belongs to this row's top limb t[i+k].
        const unsigned __int128 top = static_cast<unsigned __int128>(t[i + k]) + carry;
        t[i + k] = static_cast<uint64_t>(top);
        carry = static_cast<uint64_t>(top >> 64) + Row(t + i, n, t[i] * n0, k);
    }
    subtract_if_not_below<uint64_t, unsigned __int128>(out, t + k, carry, n, t, k);
}

template <uint64_t (*Row)(uint64_t *, const uint64_t *, uint64_t, int64_t)>
void MontSqrRows(uint64_t *out, const uint64_t *a, const uint64_t *n, uint64_t n0, int k, int count, uint64_t *t) {
    MontSqrRow<Row>(out, a, n, n0, k, t);
    for (int i = 1; i < count; ++i) MontSqrRow<Row>(out, out, n, n0, k, t);
}

}  // namespace

MulxMulKernel MulxMontMulFor(int k) {
    if (k < 4 || k % 4) return nullptr;
    switch (k) {
    case 8:
        return MontMul8;
    case 16:
        return MontMulRows<Row16>;
    case 32:
        return MontMulRows<Row32>;
    default:
        return MontMulRows<RowLoop>;
    }
}

MulxSqrKernel MulxMontSqrFor(int k) {
    if (k < 4 || k % 4) return nullptr;
    switch (k) {
    case 8:
        return MontSqr8;
    case 32:
        return MontSqrRows<Row32>;
    default:
        return MontSqrRows<RowLoop>;
    }
}

}  // namespace korvan::bn

#else

namespace korvan::bn {
MulxMulKernel MulxMontMulFor(int) {
    return nullptr;
}
MulxSqrKernel MulxMontSqrFor(int) {
    return nullptr;
}
}  // namespace korvan::bn

#endif
