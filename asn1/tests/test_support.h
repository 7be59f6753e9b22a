// Shared fixtures of the runtime tests: a context linked to the library's
// table and allocation hooks that count live blocks.
#ifndef KORVAN_ASN_TEST_SUPPORT_H
#define KORVAN_ASN_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "asn_context.h"
#include "asn_errors.h"
#include "asn_memory.h"

// Records every block handed out and released through the context hooks.
struct BlockCounter {
    std::set<void *> live;
    std::vector<void *> released;
    size_t failAfter = SIZE_MAX;  // allocations left before the allocator fails

    static BlockCounter *of(AsnContext *ctx) { return reinterpret_cast<BlockCounter *>(ctx->userWord); }

    static void *allocate(AsnContext *ctx, size_t size) {
        BlockCounter *c = of(ctx);
        if (c->failAfter == 0) return nullptr;
        if (c->failAfter != SIZE_MAX) --c->failAfter;
        void *p = std::malloc(size);
        c->live.insert(p);
        return p;
    }
    static void release(AsnContext *ctx, void *p) {
        BlockCounter *c = of(ctx);
        if (!p) return;
        EXPECT_EQ(c->live.erase(p), 1u) << "released a block that is not live";
        c->released.push_back(p);
        std::free(p);
    }
    void install(AsnContext *ctx) {
        ctx->userWord = reinterpret_cast<uintptr_t>(this);
        ctx->memOps->setHooks(ctx, allocate, release, nullptr);
    }
};

// A print hook that gathers what the context prints into the std::string
// its stream word points at.
inline int gather_print(void *stream, const char *format, ...) {
    char part[1200];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(part, sizeof part, format, args);
    va_end(args);
    static_cast<std::string *>(stream)->append(part);
    return n;
}

// A checker that accepts every value, for tests of the codecs alone.
inline int accept_every_value(AsnContext *, int, const void *) {
    return 0;
}

// A context initialised against the library's own table.
class LinkedContext : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(static_cast<void *>(&ctx), 0, sizeof ctx);
        ASSERT_EQ(asn_init_context(&ctx, &korvan_schema_table), ASN_RC_OK);
    }
    void TearDown() override { asn_term_context(&ctx); }

    const AsnTypeDesc &type_named(const char *name) const {
        const AsnSpecHeader *t = ctx.specTable;
        for (unsigned i = 0; i < t->typeCount; ++i)
            if (t->types[i].nameRef && std::strcmp(t->types[i].nameRef, name) == 0) return t->types[i];
        ADD_FAILURE() << "no type " << name;
        return t->types[0];
    }
    int pdu_named(const char *name) const {
        const AsnSpecHeader *t = ctx.specTable;
        for (unsigned n = 1; n <= t->pduCount; ++n)
            if (t->pduMap[n - 1] != ASN_NO_PDU && t->types[t->pduMap[n - 1]].nameRef &&
                std::strcmp(t->types[t->pduMap[n - 1]].nameRef, name) == 0)
                return static_cast<int>(n);
        ADD_FAILURE() << "no PDU " << name;
        return 0;
    }

    AsnContext ctx;
};

// A linked context whose allocation hooks count blocks; nothing may be left
// when the test ends.
class CountedContext : public LinkedContext {
protected:
    void SetUp() override {
        LinkedContext::SetUp();
        counter.install(&ctx);
        ctx.messageBuffer = ctx.diagText;
    }
    void TearDown() override {
        LinkedContext::TearDown();
        EXPECT_TRUE(counter.live.empty()) << counter.live.size() << " blocks left";
        for (void *p : counter.live) std::free(p);
    }
    template <class F>
    int run(F &&f) {
        return asn_guarded(&ctx, f);
    }

    BlockCounter counter;
};

// A counted context under DER whose printed text gathers in `printed`.
class PrintingContext : public CountedContext {
protected:
    void SetUp() override {
        CountedContext::SetUp();
        ctx.traceFile = &printed;
        ctx.printHook = gather_print;
        asn_set_rules(&ctx, ASN_DER);
    }

    std::string printed;
};

#endif
