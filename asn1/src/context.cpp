// Context initialisation, copy and termination, encoding rules and flags.
#include <cstring>

#include "asn_context.h"
#include "asn_errors.h"
#include "asn_memory.h"
#include "asn_trace.h"
#include "asn_registry.h"

// Starts zeroed, so asn_set_rules reports a family unavailable until that family's encode or
// decode slot is set.
AsnCodecTable asn_codec_table = {};

namespace {

// Indexed by rules number. Positions 1 and 2 both read PER, covering the two PER variants.
constexpr const char *kRulesNames[] = {"BER", "PER", "PER", "DER", "ECN", "XER", "CXER", "CER", "EXER"};

// The default map from the table flags: BER, both PERs and DER, minus what
// the table says it cannot do.
void build_default_rules_map(AsnContextState *state, uint16_t tableFlags) {
    // Bits 0 to 3 are BER, aligned PER, unaligned PER and DER. For example, TABLE_ONLY_PER leaves
    // 0x06, which is the two PER bits.
    uint8_t bits = 0x0F;
    if (tableFlags & TABLE_ONLY_PER) bits = 0x06;
    if (tableFlags & TABLE_NO_PER) bits &= ~0x06;
    if (tableFlags & TABLE_NO_BER_PER_ALIGNED) bits &= ~0x03;
    // Clearing 0x0B leaves only bit 2, so only unaligned PER remains.
    if (tableFlags & TABLE_ONLY_PER_UNALIGNED) bits &= ~0x0B;
    state->ownRulesMap[0] = bits;
    state->ownRulesMap[1] = 0;
    // The map covers 4 bits. asn_rules_available reports every bit from 4 upward as available.
    state->rulesMap = {4, state->ownRulesMap};
}

uint32_t normalise_flags(uint32_t flags) {
    if (flags & 0x40000000) flags |= FLAG_IMPLIES_400000;
    if (flags & FLAG_CLEARS_RELAXED) flags &= ~FLAG_RELAXED_BER;
    // The crash trap is set unless the caller explicitly asks to turn it off, so the default flags
    // keep it on.
    if (flags & FLAG_TRAP_OFF_REQUEST)
        flags &= ~FLAG_NO_CRASH_TRAP;
    else
        flags |= FLAG_NO_CRASH_TRAP;
    return flags;
}

bool family_present(const AsnCodecFamily &family) {
    return family.encode != nullptr || family.decode != nullptr;
}

// Families by their map bits: BER family (0, 3, 7), PER (1, 2), XER (4, 5), EXER (8), bit 10.
int count_families(const AsnContext *ctx) {
    auto has = [ctx](unsigned bit) { return asn_rules_available(ctx, bit); };
    // Each group adds at most 1, so the result is a count of families from 0 to 5.
    return (has(MAP_BER) || has(MAP_DER) || has(MAP_CER)) + (has(MAP_PER_ALIGNED) || has(MAP_PER_UNALIGNED)) +
           (has(MAP_XER) || has(MAP_CXER)) + has(MAP_EXER) + has(MAP_PER_EITHER);
}

// The rules chosen when the table allows several families.
constexpr int kPresetRules = ASN_BER;

void choose_default_rules(AsnContext *ctx) {
    // When several families exist, BER is kept if it is accepted. Otherwise the first available
    // entry of kOrder is chosen.
    if (count_families(ctx) > 1 && asn_set_rules(ctx, kPresetRules) == 0) return;
    static constexpr struct {
        unsigned bit;
        int rules;
    } kOrder[] = {
        {MAP_BER, ASN_BER},
        {MAP_PER_ALIGNED, ASN_PER_ALIGNED},
        {MAP_DER, ASN_DER},
        {MAP_PER_UNALIGNED, ASN_PER_UNALIGNED},
        {MAP_XER, ASN_XER},
        {MAP_CXER, ASN_CXER},
        {MAP_CER, ASN_CER},
        {MAP_EXER, ASN_EXER},
        {MAP_PER_EITHER, ASN_PER_ALIGNED},
    };
    for (const auto &choice : kOrder) {
        if (asn_rules_available(ctx, choice.bit)) {
            ctx->rules = choice.rules;
            return;
        }
    }
    // Reached when no map bit is available, for example when there is no map; rules then fall back
    // to BER without any check.
    ctx->rules = ASN_BER;
}

void release_state(AsnContext *ctx) {
    // The state's own release function takes precedence over the general free function, and the
    // state pointer is nulled in both cases.
    AsnFreeFn release = ctx->stateRelease ? ctx->stateRelease : ctx->freeFn;
    if (release) release(ctx->state);
    ctx->state = nullptr;
}

void release_shared_blocks(AsnContext *ctx) {
    for (void *&block : ctx->state->sharedBlocks) {
        if (block) asn_hook_free(ctx, block);
        // Nulling each slot makes a second call free nothing.
        block = nullptr;
    }
}

void set_state_limits(AsnContextState *state) {
    state->depthLimit = ASN_DEFAULT_DEPTH_LIMIT;
    state->constructedLimit = ASN_DEFAULT_CONSTRUCTED_LIMIT;
}

}  // namespace

extern "C" {

const char *asn_rules_name(int rules) {
    return rules >= 0 && rules <= ASN_EXER ? kRulesNames[rules] : "?";
}

bool asn_rules_available(const AsnContext *ctx, unsigned bit) {
    // Without a state or a map, nothing is available.
    if (!ctx->state || !ctx->state->rulesMap.bits) return false;
    const AsnRulesMap &map = ctx->state->rulesMap;
    if (bit >= map.bitCount) return true;
    // Bits are taken least significant first within each byte. For example, bit 3 is bit 3 of byte
    // 0.
    return map.bits[bit / 8] >> (bit % 8) & 1;
}

int asn_init_context(AsnContext *ctx, const AsnSpecHeader *table) {
    if (!ctx) return ASN_RC_BAD_ARGUMENT;
    uintptr_t userWord = ctx->userWord;
    // The context is zeroed except for userWord, which is saved first and put back afterwards.
    std::memset(static_cast<void *>(ctx), 0, sizeof *ctx);
    ctx->userWord = userWord;
    ctx->encodeFlags = ctx->decodeFlags = FLAG_NO_CRASH_TRAP;
    ctx->memOps = &asn_memory_ops;
    // allocFn is read only after mem_setup, so the state allocation must come after this call.
    if (int rc = mem_setup(ctx)) return rc;
    ctx->stateAllocate = ctx->allocFn;
    ctx->stateRelease = ctx->freeFn;
    ctx->state = static_cast<AsnContextState *>(ctx->stateAllocate(sizeof(AsnContextState)));
    if (!ctx->state) return ASN_RC_OUT_OF_MEMORY;
    std::memset(static_cast<void *>(ctx->state), 0, sizeof *ctx->state);
    // The table is checked only after the state exists. A null table returns NO_TABLE and a wrong
    // format returns BAD_TABLE, and in both cases the state is released.
    if (!table || table->formatVersion != ASN_TABLE_FORMAT) {
        release_state(ctx);
        return table ? ASN_RC_BAD_TABLE : ASN_RC_NO_TABLE;
    }
    ctx->specTable = table;
    build_default_rules_map(ctx->state, table->tableFlags);
    table->link(ctx);
    // A link failure releases the blocks, runs the hook and releases the state. specTable is then
    // cleared so that a later asn_term_context does nothing.
    if (ctx->linkStatus) {
        int status = ctx->linkStatus;
        release_shared_blocks(ctx);
        if (ctx->state->releaseHook) ctx->state->releaseHook(ctx);
        release_state(ctx);
        ctx->specTable = nullptr;
        return status;
    }
    // Rules are chosen after linking because choose_default_rules reads the rules map.
    choose_default_rules(ctx);
    ctx->threadRegistry = asn_thread_registry();
    // Permitted-alphabet index tables serve PER only; this library's table
    // clears PER and asks for none (table flag 0x0100).
    ctx->state->tableFlags = table->tableFlags;
    set_state_limits(ctx->state);
    return ASN_RC_OK;
}

int asn_copy_context(const AsnContext *from, AsnContext *to) {
    if (!from || !to) return ASN_RC_BAD_ARGUMENT;
    // `to` is zeroed outright, so anything it held before is not released here.
    std::memset(static_cast<void *>(to), 0, sizeof *to);
    to->userWord = from->userWord;
    to->memOps = from->memOps;
    if (int rc = mem_setup(to)) return rc;
    to->allocFn = from->allocFn;
    to->reallocFn = from->reallocFn;
    to->freeFn = from->freeFn;
    to->specTable = from->specTable;
    to->stateAllocate = from->stateAllocate;
    to->stateRelease = from->stateRelease;
    to->errorHook = from->errorHook;
    // A source without a table, or with a table of the wrong format, stops the copy before any
    // state is allocated.
    if (!to->specTable) return ASN_RC_NO_TABLE;
    if (to->specTable->formatVersion != ASN_TABLE_FORMAT) return ASN_RC_BAD_TABLE;
    to->traceFile = from->traceFile;
    to->printHook = from->printHook;
    // MODE_COPY makes asn_term_context skip releasing the shared blocks for this context.
    to->modeBits = MODE_COPY | (from->modeBits & MODE_OBJECT_SETS_LINKED);
    to->objectSetFlags = from->objectSetFlags;
    to->objectSets = from->objectSets;
    to->encodeFlags = from->encodeFlags;
    to->decodeFlags = from->decodeFlags;
    to->memoryFlags = from->memoryFlags;
    to->relaxFlags = from->relaxFlags;
    to->timeOptions = from->timeOptions;
    to->numberingFlags = from->numberingFlags;
    to->modeBits |= from->modeBits & (MODE_DER_ENABLED | MODE_CER_ENABLED);
    to->threadRegistry = from->threadRegistry;
    to->state = static_cast<AsnContextState *>(to->stateAllocate(sizeof(AsnContextState)));
    if (!to->state) {
        to->specTable = nullptr;
        return ASN_RC_OUT_OF_MEMORY;
    }
    std::memcpy(static_cast<void *>(to->state), from->state, sizeof *to->state);
    AsnContextState *state = to->state;
    state->reentrancy = 0;
    // The map may live in the source's own state: point at the copy's bytes.
    if (from->state->rulesMap.bits == from->state->ownRulesMap) state->rulesMap.bits = state->ownRulesMap;
    if (from->state->typeWork) {
        // The copy gets its own work buffer with the same number of pointers, but the source's
        // contents are not copied into it.
        state->typeWork = to->stateAllocate(from->state->typeWorkCount * sizeof(void *));
        if (!state->typeWork) {
            release_state(to);
            to->specTable = nullptr;
            return ASN_RC_OUT_OF_MEMORY;
        }
    }
    // The copy shares the source's link blocks and never releases them.
    state->sharedBlocks[0] = state->sharedBlocks[1] = nullptr;
    // Depth counters restart from zero, so the copy does not inherit the source's nesting.
    state->depth = state->constructedDepth = state->maximumSeen = 0;
    // Rules last: the check reads the copied map.
    asn_set_rules(to, from->rules);
    AsnHookAlloc a;
    AsnHookRelease r;
    AsnHookRealloc re;
    // The hooks are read from the source's memory ops and installed through the copy's memory ops.
    from->memOps->getHooks(const_cast<AsnContext *>(from), &a, &r, &re);
    to->memOps->setHooks(to, a, r, re);
    if (from->state->compressHook || from->state->decompressHook) {
        state->compressHook = from->state->compressHook;
        state->decompressHook = from->state->decompressHook;
    }
    return ASN_RC_OK;
}

void asn_term_context(AsnContext *ctx) {
    // Without a table there is nothing to terminate. This covers a failed init and a second call,
    // since specTable is cleared at the end.
    if (!ctx || !ctx->specTable) return;
    asn_trace_end(ctx);
    asn_trace_window_release(ctx);
    AsnContextState *state = ctx->state;
    if (state) {
        if (state->releaseHook) state->releaseHook(ctx);
        asn_unregister_context(ctx);
        // Only a context that is not a copy frees the shared blocks, because copies share the
        // source's blocks.
        if (!(ctx->modeBits & MODE_COPY)) release_shared_blocks(ctx);
        if (state->typeWork) (ctx->stateRelease ? ctx->stateRelease : ctx->freeFn)(state->typeWork);
        release_state(ctx);
    }
    asn_release_owned_items(ctx);
    // mem_close runs last, after every release that may still use the memory functions.
    mem_close(ctx);
    ctx->specTable = nullptr;
}

int asn_set_rules(AsnContext *ctx, int rules) {
    if (!ctx) return ASN_RC_BAD_ARGUMENT;
    // ECN and out-of-range values are refused without changing ctx->rules.
    if (rules == ASN_ECN || rules < 0 || rules > ASN_EXER) return ASN_RC_RULES_UNKNOWN;
    auto has = [ctx](unsigned bit) { return asn_rules_available(ctx, bit); };
    const AsnCodecFamily *family = nullptr;
    bool accepted = false;
    switch (rules) {
    case ASN_BER:
        accepted = has(MAP_BER) || has(MAP_DER) || has(MAP_CER);
        family = &asn_codec_table.ber;
        break;
    case ASN_PER_ALIGNED:
    case ASN_PER_UNALIGNED:
        accepted = has(MAP_PER_ALIGNED) || has(MAP_PER_UNALIGNED);
        family = &asn_codec_table.per;
        break;
    case ASN_DER:
        accepted = has(MAP_DER);
        family = &asn_codec_table.ber;
        break;
    case ASN_XER:
        accepted = has(MAP_XER) || has(MAP_CXER);
        family = &asn_codec_table.xer;
        break;
    case ASN_CXER:
        accepted = has(MAP_CXER);
        family = &asn_codec_table.xer;
        break;
    case ASN_CER:
        accepted = has(MAP_CER);
        family = &asn_codec_table.ber;
        break;
    case ASN_EXER:
        accepted = has(MAP_EXER);
        family = &asn_codec_table.exer;
        break;
    default:
        break;
    }
    // Rules are stored before the availability check, so a RULES_UNAVAILABLE return still leaves
    // them set.
    ctx->rules = rules;
    if (accepted && family && family_present(*family)) return ASN_RC_OK;
    // Either PER variant is accepted through MAP_PER_EITHER, even when the PER family has no
    // functions.
    if ((rules == ASN_PER_ALIGNED || rules == ASN_PER_UNALIGNED) && has(MAP_PER_EITHER)) return ASN_RC_OK;
    return ASN_RC_RULES_UNAVAILABLE;
}

int asn_set_encode_flags(AsnContext *ctx, uint32_t flags) {
    return ctx ? (ctx->encodeFlags = normalise_flags(flags), ASN_RC_OK) : ASN_RC_BAD_ARGUMENT;
}

int asn_set_decode_flags(AsnContext *ctx, uint32_t flags) {
    return ctx ? (ctx->decodeFlags = normalise_flags(flags), ASN_RC_OK) : ASN_RC_BAD_ARGUMENT;
}

int asn_set_flags(AsnContext *ctx, uint32_t flags) {
    int rc = asn_set_encode_flags(ctx, flags);
    // The decode flags are set only when the context is non-null. The result reported is the
    // encode result.
    if (rc != ASN_RC_BAD_ARGUMENT) asn_set_decode_flags(ctx, flags);
    return rc;
}

int64_t asn_get_flags(AsnContext *ctx) {
    // Returns the union of the encode and decode flags, or -1 for a null context.
    return ctx ? static_cast<int64_t>(ctx->encodeFlags | ctx->decodeFlags) : -1;
}

const AsnTypeDesc *asn_pdu_descriptor(const AsnContext *ctx, int pdu) {
    const AsnSpecHeader *table = ctx ? ctx->specTable : nullptr;
    if (!table || pdu < 1) return nullptr;
    // With direct numbering, pdu is a type index; 0 is refused by the check above.
    if (ctx->numberingFlags & NUMBERING_DIRECT) return pdu < table->typeCount ? &table->types[pdu] : nullptr;
    // Otherwise pdu numbers are 1-based into pduMap, so pdu 3 reads pduMap[2].
    if (pdu > table->pduCount || table->pduMap[pdu - 1] == ASN_NO_PDU) return nullptr;
    uint16_t index = table->pduMap[pdu - 1];
    return index < table->typeCount ? &table->types[index] : nullptr;
}

uint64_t asn_read_uint(const void *field, unsigned width) {
    return asn_read_width<uint8_t, uint16_t, uint32_t, uint64_t>(field, width);
}

int asn_presence_bit(const void *presenceField, unsigned bit, unsigned width) {
    if (width == 1 || width == 2 || width == 4) {
        uint64_t value = asn_read_uint(presenceField, width);
        // For widths 1, 2 and 4, bit 0 is the most significant bit. For example, width 2 and bit 3
        // shift by 12, and bits past the width give 0.
        unsigned shift = width * 8 - 1 - bit;
        return bit < width * 8 ? static_cast<int>(value >> shift & 1) : 0;
    }
    const uint8_t *bytes = static_cast<const uint8_t *>(presenceField);
    // Any other width reads a byte array most significant bit first. For example, bit 10 is byte 1
    // shifted by 5.
    return bytes[bit / 8] >> (7 - bit % 8) & 1;
}

}  // extern "C"
