// EcPoint records: creation, copies, affine coordinates, the curve equation, comparison,
// and the exported point operations that call the group's method table.
#include "ec_internal.h"

#include <cstdio>
#include <cstdlib>

namespace korvan::ec {
namespace {

using bn::is_zero;
using bn::valid;

constexpr int kWordsWithoutGroup = 16;

int words_for(const EcGroup *g) {
    return g && valid(g->modulus) ? g->modulus->used + 1 : kWordsWithoutGroup;
}

void print_words(const char *name, const BigInt *x) {
    std::printf("%s:", name);
    for (int i = x->used - 1; i >= 0; --i) std::printf(" %08X", x->words[i]);
    std::printf("\n");
}

bool group_ready(const EcGroup *g) {
    return complete(g);
}

}  // namespace

int Field::add(BigInt *r, const BigInt *x, const BigInt *y) const {
    return binary() ? BN_GF2m_Add(r, x, y) : BN_BigInt_ModAdd(r, x, y, g->modulus, pool);
}

int Field::sub(BigInt *r, const BigInt *x, const BigInt *y) const {
    return binary() ? BN_GF2m_Add(r, x, y) : BN_BigInt_ModSub(r, x, y, g->modulus, pool);
}

int scale_to(const Field &f, BigInt *u, BigInt *s, const EcPoint *a, const BigInt *z, BigInt *scratch) {
    if (is_one(z)) return BN_BigInt_Copy(u, a->x) | BN_BigInt_Copy(s, a->y);
    int status = f.sqr(scratch, z);
    status |= f.mul(u, a->x, scratch);
    status |= f.mul(scratch, scratch, z);
    return status | f.mul(s, a->y, scratch);
}

int addition_terms(const Field &f, const EcPoint *p, const EcPoint *q, const AdditionTerms &t, BigInt *scratch) {
    int status = scale_to(f, t.u0, t.s0, p, q->z, scratch) | scale_to(f, t.u1, t.s1, q, p->z, scratch);
    return status | f.sub(t.w, t.u0, t.u1) | f.sub(t.d, t.s0, t.s1);
}

int set_infinity(EcPoint *p) {
    if (!usable(p)) return kBadArgument;
    bn::set_zero(p->x);
    bn::set_zero(p->y);
    bn::set_zero(p->z);
    p->flags = BN_EC_POINT_INFINITY;
    return kOk;
}

int set_jacobian(EcPoint *r, const BigInt *x, const BigInt *y, const BigInt *z) {
    int status = BN_BigInt_Copy(r->x, x) | BN_BigInt_Copy(r->y, y) | BN_BigInt_Copy(r->z, z);
    r->flags &= ~BN_EC_POINT_INFINITY;
    return status;
}

int set_affine_raw(EcPoint *r, const BigInt *x, const BigInt *y) {
    int status = BN_BigInt_Copy(r->x, x) | BN_BigInt_Copy(r->y, y) | BN_BigInt_SetInt(r->z, 1);
    r->flags &= ~BN_EC_POINT_INFINITY;
    return status;
}

int make_affine(EcGroup *g, EcPoint *p, BigIntPool *pool) {
    if (is_infinity(p) || is_one(p->z)) return kOk;
    Temp x(pool, product_words(g)), y(pool, product_words(g));
    if (!x || !y) return kNoMemory;
    int status = BN_EC_Point_GetAffine(g, x, y, p, pool);
    return status ? status : set_affine_raw(p, x, y);
}

}  // namespace korvan::ec

using namespace korvan::ec;
using korvan::bn::is_zero;
using korvan::bn::valid;

extern "C" {

EcPoint *BN_EC_Point_New(const EcGroup *group) {
    if (group && group->fieldType != BN_EC_FIELD_PRIME && group->fieldType != BN_EC_FIELD_BINARY) return nullptr;
    auto *p = static_cast<EcPoint *>(std::calloc(1, sizeof(EcPoint)));
    if (!p) return nullptr;
    const int words = words_for(group);
    p->x = BN_BigInt_New(words);
    p->y = BN_BigInt_New(words);
    p->z = BN_BigInt_New(words);
    if (!p->x || !p->y || !p->z) {
        BN_EC_Point_Free(p);
        return nullptr;
    }
    return p;
}

int BN_EC_Point_Copy(EcPoint *dst, const EcPoint *src) {
    if (!dst || !usable(src)) return kBadArgument;
    if (dst == src) return kOk;
    for (BigInt **slot : {&dst->x, &dst->y, &dst->z})
        if (!*slot && !(*slot = BN_BigInt_New(0))) return kNoMemory;
    if (BN_BigInt_Copy(dst->x, src->x) || BN_BigInt_Copy(dst->y, src->y) || BN_BigInt_Copy(dst->z, src->z))
        return kNoMemory;
    dst->flags = src->flags;
    return kOk;
}

EcPoint *BN_EC_Point_Dup(const EcPoint *point) {
    if (!usable(point)) return nullptr;
    auto *p = static_cast<EcPoint *>(std::calloc(1, sizeof(EcPoint)));
    if (!p) return nullptr;
    p->x = BN_BigInt_Dup(point->x);
    p->y = BN_BigInt_Dup(point->y);
    p->z = BN_BigInt_Dup(point->z);
    if (!p->x || !p->y || !p->z) {
        BN_EC_Point_Free(p);
        return nullptr;
    }
    p->flags = point->flags;
    return p;
}

int BN_EC_Point_Clear(EcPoint *point) {
    if (!point) return kBadArgument;
    BN_BigInt_Free(point->x);
    BN_BigInt_Free(point->y);
    BN_BigInt_Free(point->z);
    point->x = point->y = point->z = nullptr;
    point->flags = 0;
    return kOk;
}

int BN_EC_Point_Free(EcPoint *point) {
    if (!point) return kOk;
    BN_EC_Point_Clear(point);
    std::free(point);
    return kOk;
}

int BN_EC_Point_Wipe(EcPoint *point) {
    if (!point) return kBadArgument;
    for (BigInt *v : {point->x, point->y, point->z}) {
        if (!valid(v)) continue;
        korvan::bn::wipe(v->words, static_cast<std::size_t>(v->allocated) * sizeof(uint32_t));
        korvan::bn::set_zero(v);
    }
    point->flags = 0;
    return kOk;
}

int BN_EC_Point_SetAffine(const EcGroup *group, EcPoint *point, const BigInt *x, const BigInt *y, BigIntPool *given) {
    if (!group_ready(group) || !usable(point) || !valid(x) || !valid(y)) return kBadArgument;
    OwnPool own(given);
    if (!own.get()) return kNoMemory;
    int status;
    if (group->fieldType == BN_EC_FIELD_PRIME) {
        status = BN_BigInt_Mod(point->x, x, group->modulus, own.get());
        status |= BN_BigInt_Mod(point->y, y, group->modulus, own.get());
    } else {
        status = group->methods.fieldReduce(point->x, x, group->modulus, own.get());
        status |= group->methods.fieldReduce(point->y, y, group->modulus, own.get());
    }
    status |= BN_BigInt_SetInt(point->z, 1);
    point->flags &= ~BN_EC_POINT_INFINITY;
    return status;
}

int BN_EC_Point_GetAffine(const EcGroup *group, BigInt *x, BigInt *y, const EcPoint *point, BigIntPool *given) {
    if (!group_ready(group) || !valid(x) || !valid(y) || !usable(point)) return kBadArgument;
    if (is_infinity(point)) return BN_ERR_EC_POINT_AT_INFINITY;
    if (is_one(point->z)) return BN_BigInt_Copy(x, point->x) | BN_BigInt_Copy(y, point->y);
    OwnPool own(given);
    BigIntPool *pool = own.get();
    const Field f{const_cast<EcGroup *>(group), pool};
    Temp zi(pool, product_words(group)), zi2(pool, product_words(group)), t(pool, product_words(group));
    if (!zi || !zi2 || !t) return kNoMemory;
    int status = f.inv(zi, point->z);
    if (status) return status;
    status = f.sqr(zi2, zi);
    status |= f.mul(t, point->y, zi2);
    status |= f.mul(y, t, zi);
    status |= f.mul(x, point->x, zi2);
    return status;
}

int BN_EC_Point_IsOnCurve(const EcGroup *group, const EcPoint *point, BigIntPool *pool) {
    if (group && group->fieldType != BN_EC_FIELD_PRIME && group->fieldType != BN_EC_FIELD_BINARY)
        return BN_ERR_EC_FIELD_TYPE;
    if (!group_ready(group) || !usable(point) || !pool || is_infinity(point)) return 0;
    const Field f{const_cast<EcGroup *>(group), pool};
    const int n = product_words(group);
    Temp x(pool, n), y(pool, n), lhs(pool, n), rhs(pool, n), t(pool, n);
    if (!x || !y || !lhs || !rhs || !t) return 0;
    if (BN_EC_Point_GetAffine(group, x, y, point, pool)) return 0;
    int status;
    if (!f.binary()) {  // y^2 = x^3 + ax + b
        status = f.sqr(lhs, y);
        status |= f.sqr(t, x);
        status |= f.add(t, t, group->a);
        status |= f.mul(rhs, t, x);
        status |= f.add(rhs, rhs, group->b);
    } else {  // y^2 + xy = x^3 + ax^2 + b
        status = f.sqr(lhs, y);
        status |= f.mul(t, x, y);
        status |= f.add(lhs, lhs, t);
        status |= f.add(t, x, group->a);
        status |= f.sqr(rhs, x);
        status |= f.mul(rhs, rhs, t);
        status |= f.add(rhs, rhs, group->b);
    }
    return !status && BN_BigInt_Compare(lhs, rhs) == 0 ? 1 : 0;
}

int BN_EC_Point_Compare(const EcGroup *group, const EcPoint *p, const EcPoint *q, BigIntPool *given) {
    if (!group_ready(group) || !usable(p) || !usable(q)) return kBadArgument;
    if (is_infinity(p) || is_infinity(q)) return is_infinity(p) && is_infinity(q) ? 0 : 1;
    if (is_one(p->z) && is_one(q->z))
        return BN_BigInt_Compare(p->x, q->x) == 0 && BN_BigInt_Compare(p->y, q->y) == 0 ? 0 : 1;
    OwnPool own(given);
    BigIntPool *pool = own.get();
    const Field f{const_cast<EcGroup *>(group), pool};
    const int n = product_words(group);
    Temp a(pool, n), b(pool, n), c(pool, n), d(pool, n), z(pool, n);
    if (!a || !b || !c || !d || !z) return kNoMemory;
    // X1 Z2^2 against X2 Z1^2, Y1 Z2^3 against Y2 Z1^3.
    int status = scale_to(f, a, b, p, q->z, z) | scale_to(f, c, d, q, p->z, z);
    if (status) return status;
    return BN_BigInt_Compare(a, c) == 0 && BN_BigInt_Compare(b, d) == 0 ? 0 : 1;
}

int BN_EC_Point_Print(const EcGroup *group, int format, const EcPoint *point) {
    if (!usable(point)) return kBadArgument;
    if (is_infinity(point)) {
        std::printf("point at infinity\n");
        return kOk;
    }
    if (format == 'a' || format == 'A') {
        BigInt *x = BN_BigInt_New(0), *y = BN_BigInt_New(0);
        int status = x && y ? BN_EC_Point_GetAffine(group, x, y, point, nullptr) : kNoMemory;
        if (!status) {
            print_words("x", x);
            print_words("y", y);
        }
        BN_BigInt_Free(x);
        BN_BigInt_Free(y);
        return status;
    }
    print_words("X", point->x);
    print_words("Y", point->y);
    print_words("Z", point->z);
    return kOk;
}

int BN_EC_Point_Add(EcGroup *group, EcPoint *r, const EcPoint *p, const EcPoint *q, BigIntPool *pool) {
    if (!group_ready(group) || !group->methods.add) return kBadArgument;
    return group->methods.add(group, r, p, q, pool);
}

int BN_EC_Point_Double(EcGroup *group, EcPoint *r, const EcPoint *p, BigIntPool *pool) {
    if (!group_ready(group) || !group->methods.dbl) return kBadArgument;
    return group->methods.dbl(group, r, p, pool);
}

int BN_EC_Point_Negate(EcGroup *group, EcPoint *r, const EcPoint *p, BigIntPool *pool) {
    if (!group_ready(group) || !group->methods.negate) return kBadArgument;
    return group->methods.negate(group, r, p, pool);
}

int BN_EC_Point_Mul(EcGroup *group, EcPoint *r, const EcPoint *p, const BigInt *k, BigIntPool *pool) {
    if (!group_ready(group) || !group->methods.mul) return kBadArgument;
    return group->methods.mul(group, r, p, k, pool);
}

int BN_EC_Point_MulBase(EcGroup *group, EcPoint *r, const EcPoint *p, const BigInt *k, BigIntPool *pool) {
    if (!group_ready(group)) return kBadArgument;
    if (group->methods.mulBase) return group->methods.mulBase(group, r, p, k, pool);
    return BN_EC_Point_Mul(group, r, p, k, pool);
}

}  // extern "C"
