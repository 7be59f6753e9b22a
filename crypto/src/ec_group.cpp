// EcGroup records: creation, deep copies, the curve and its generator, and the six built-in
// method tables.
#include "ec_internal.h"

#include <cstdlib>
#include <cstring>

namespace korvan::ec {
namespace {

using bn::valid;

// Prime field: the default table multiplies by the signed window and caches comb tables;
// the first alternative uses the addition-subtraction method, the second has no comb.
constexpr EcMethods kPrimeDefault = {
    BN_EC_METHODS_MARKER, prime_add,        prime_dbl,        prime_negate,        mul_window, mul_comb,
    BN_BigInt_Mod,        BN_BigInt_ModMul, BN_BigInt_ModSqr, BN_BigInt_ModInverse};
constexpr EcMethods kPrime1 = {
    BN_EC_METHODS_MARKER, prime_add,        prime_dbl,        prime_negate,        mul_add_sub, mul_comb,
    BN_BigInt_Mod,        BN_BigInt_ModMul, BN_BigInt_ModSqr, BN_BigInt_ModInverse};
constexpr EcMethods kPrime2 = {
    BN_EC_METHODS_MARKER, prime_add,        prime_dbl,        prime_negate,        mul_window, nullptr,
    BN_BigInt_Mod,        BN_BigInt_ModMul, BN_BigInt_ModSqr, BN_BigInt_ModInverse};
// Binary field: the default table reduces by the 163-bit pentanomial's fast reduction where
// it applies and inverts by the binary algorithm; the first alternative uses the general
// reduction throughout, the second the Euclidean inversion and no comb.
constexpr EcMethods kBinaryDefault = {BN_EC_METHODS_MARKER, binary_add,       binary_dbl,       binary_negate,
                                      mul_window,           mul_comb,         gf2m_reduce_fast, gf2m_mul_fast,
                                      gf2m_sqr_fast,        BN_GF2m_InvBinary};
constexpr EcMethods kBinary1 = {BN_EC_METHODS_MARKER, binary_add,  binary_dbl,  binary_negate,    mul_add_sub, mul_comb,
                                BN_GF2m_Reduce,       BN_GF2m_Mul, BN_GF2m_Sqr, BN_GF2m_InvBinary};
constexpr EcMethods kBinary2 = {BN_EC_METHODS_MARKER, binary_add,       binary_dbl,       binary_negate,
                                mul_window,           nullptr,          gf2m_reduce_fast, gf2m_mul_fast,
                                gf2m_sqr_fast,        BN_GF2m_InvEuclid};

// Replaces *slot with a copy of x (NULL x leaves it empty).
int replace(BigInt **slot, const BigInt *x) {
    BN_BigInt_Free(*slot);
    *slot = nullptr;
    if (!x) return kOk;
    *slot = BN_BigInt_Dup(x);
    return *slot ? kOk : kNoMemory;
}

void free_curve(EcGroup *g) {
    for (BigInt **slot : {&g->a, &g->b, &g->order, &g->cofactor, &g->modulus}) {
        BN_BigInt_Free(*slot);
        *slot = nullptr;
    }
    BN_EC_Point_Free(g->generator);
    g->generator = nullptr;
    clear_comb_cache(g);
}

// A new curve replaces everything of the old one, its cached tables included; a method
// table made for the other field type gives way to this type's default.
int set_curve(EcGroup *g, int type, const BigInt *modulus, const BigInt *a, const BigInt *b) {
    if (!g || !valid(modulus) || !valid(a) || !valid(b)) return kBadArgument;
    free_curve(g);
    g->curveId = 0;
    g->fieldType = type;
    if (g->methods.marker == BN_EC_METHODS_MARKER) {
        const int served = methods_field_type(g->methods);
        if (served && served != type) g->methods = EcMethods{};
    }
    if (g->methods.marker != BN_EC_METHODS_MARKER) g->methods = *default_methods(type);
    return replace(&g->modulus, modulus) | replace(&g->a, a) | replace(&g->b, b);
}

}  // namespace

const EcMethods *default_methods(int fieldType) {
    return fieldType == BN_EC_FIELD_BINARY ? &kBinaryDefault : &kPrimeDefault;
}

int methods_field_type(const EcMethods &m) {
    if (m.add == prime_add) return BN_EC_FIELD_PRIME;
    if (m.add == binary_add) return BN_EC_FIELD_BINARY;
    return 0;
}

void clear_comb_cache(EcGroup *g) {
    for (int t = 0; t < BN_EC_COMB_TABLES; ++t)
        for (EcPoint *&entry : g->combTables[t]) {
            if (entry) BN_EC_Point_Wipe(entry);
            BN_EC_Point_Free(entry);
            entry = nullptr;
        }
    std::memset(g->combLengths, 0, sizeof g->combLengths);
    g->combCount = 0;
}

}  // namespace korvan::ec

using namespace korvan::ec;
using korvan::bn::valid;

extern "C" {

EcGroup *BN_EC_Group_New(const EcMethods *methods) {
    auto *g = static_cast<EcGroup *>(std::calloc(1, sizeof(EcGroup)));
    if (g && methods) {
        g->methods = *methods;
        g->methods.marker = BN_EC_METHODS_MARKER;
    }
    return g;
}

int BN_EC_Group_Copy(EcGroup *dst, const EcGroup *src) {
    if (!src) return kOk;
    if (!dst) return kBadArgument;
    if (dst == src) return kOk;
    BN_EC_Group_Clear(dst);
    int status = replace(&dst->a, src->a) | replace(&dst->b, src->b) | replace(&dst->order, src->order) |
                 replace(&dst->cofactor, src->cofactor) | replace(&dst->modulus, src->modulus);
    if (src->generator && !(dst->generator = BN_EC_Point_Dup(src->generator))) status |= kNoMemory;
    dst->curveId = src->curveId;
    dst->fieldType = src->fieldType;
    dst->methods = src->methods;
    for (int t = 0; t < src->combCount && t < BN_EC_COMB_TABLES; ++t) {
        for (int i = 0; i < BN_EC_COMB_ENTRIES; ++i) {
            const EcPoint *entry = src->combTables[t][i];
            if (entry && !(dst->combTables[t][i] = BN_EC_Point_Dup(entry))) status |= kNoMemory;
        }
        dst->combLengths[t] = src->combLengths[t];
        dst->combCount = t + 1;
    }
    return status ? kNoMemory : kOk;
}

EcGroup *BN_EC_Group_Dup(const EcGroup *group) {
    if (!group) return nullptr;
    EcGroup *g = BN_EC_Group_New(nullptr);
    if (g && BN_EC_Group_Copy(g, group)) {
        BN_EC_Group_Free(g);
        return nullptr;
    }
    return g;
}

int BN_EC_Group_Clear(EcGroup *group) {
    if (!group) return kBadArgument;
    free_curve(group);
    group->methods = EcMethods{};
    group->curveId = 0;
    group->fieldType = 0;
    return kOk;
}

int BN_EC_Group_Free(EcGroup *group) {
    if (!group) return kOk;
    BN_EC_Group_Clear(group);
    std::free(group);
    return kOk;
}

int BN_EC_Group_SetGFpCurve(EcGroup *group, const BigInt *p, const BigInt *a, const BigInt *b) {
    return set_curve(group, BN_EC_FIELD_PRIME, p, a, b);
}

int BN_EC_Group_SetGF2mCurve(EcGroup *group, const BigInt *f, const BigInt *a, const BigInt *b) {
    return set_curve(group, BN_EC_FIELD_BINARY, f, a, b);
}

int BN_EC_Group_SetGenerator(EcGroup *group, const EcPoint *g, const BigInt *n, const BigInt *h) {
    if (!group || !usable(g) || !valid(n)) return kBadArgument;
    if (group->fieldType != BN_EC_FIELD_PRIME && group->fieldType != BN_EC_FIELD_BINARY) return BN_ERR_EC_FIELD_TYPE;
    // Tables built for another generator must not serve this one.
    clear_comb_cache(group);
    BN_EC_Point_Free(group->generator);
    group->generator = BN_EC_Point_Dup(g);
    int status = group->generator ? kOk : kNoMemory;
    if (!status) status = replace(&group->order, n);
    if (!status) status = replace(&group->cofactor, h);
    if (status) {
        BN_EC_Point_Free(group->generator);
        group->generator = nullptr;
        replace(&group->order, nullptr);
        replace(&group->cofactor, nullptr);
    }
    return status;
}

EcPoint *BN_EC_Group_Generator(const EcGroup *group) {
    return group ? group->generator : nullptr;
}

BigInt *BN_EC_Group_Order(const EcGroup *group) {
    return group ? group->order : nullptr;
}

int BN_EC_Group_GetOrder(const EcGroup *group, BigInt *r) {
    if (!group || !valid(group->order) || !r) return kBadArgument;
    return BN_BigInt_Copy(r, group->order);
}

int BN_EC_Group_GetCofactor(const EcGroup *group, BigInt *r) {
    if (!group || !valid(group->cofactor) || !r) return kBadArgument;
    return BN_BigInt_Copy(r, group->cofactor);
}

int BN_EC_Group_FieldLength(const EcGroup *group) {
    if (!group) return 0;
    if (group->fieldType != BN_EC_FIELD_PRIME && group->fieldType != BN_EC_FIELD_BINARY) return BN_ERR_EC_FIELD_TYPE;
    return valid(group->modulus) ? BN_BigInt_ByteLength(group->modulus) : 0;
}

const EcMethods *BN_EC_GFp_Methods1(void) {
    return &kPrime1;
}

const EcMethods *BN_EC_GFp_Methods2(void) {
    return &kPrime2;
}

const EcMethods *BN_EC_GF2m_Methods1(void) {
    return &kBinary1;
}

const EcMethods *BN_EC_GF2m_Methods2(void) {
    return &kBinary2;
}

}  // extern "C"
