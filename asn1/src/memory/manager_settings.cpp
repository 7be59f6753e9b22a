// The memory manager's context getters and setters, and the registry of
// items the caller owns.
#include "asn_errors.h"
#include "memory_internal.h"

extern "C" {

int asn_set_relax_flags(AsnContext *ctx, uint32_t flags) {
    if (!ctx) return ASN_RC_BAD_ARGUMENT;
    ctx->relaxFlags = flags;
    return ASN_RC_OK;
}

int64_t asn_get_relax_flags(AsnContext *ctx) {
    return ctx ? int64_t{ctx->relaxFlags} : -1;
}
int64_t asn_get_decode_flags(AsnContext *ctx) {
    return ctx ? int64_t{ctx->decodeFlags} : -1;
}
int64_t asn_get_encode_flags(AsnContext *ctx) {
    return ctx ? int64_t{ctx->encodeFlags} : -1;
}

int asn_get_compression(AsnContext *ctx, AsnCompressFn *compress, AsnCompressFn *decompress, void **argument) {
    if (!ctx || !ctx->state) return ASN_RC_BAD_ARGUMENT;
    if (compress) *compress = ctx->state->compressHook;
    if (decompress) *decompress = ctx->state->decompressHook;
    if (argument) *argument = ctx->state->compressArg;
    return ASN_RC_OK;
}

int asn_release_owned_items(AsnContext *ctx) {
    if (!ctx) return ASN_RC_BAD_ARGUMENT;
    while (AsnOwnedItem *item = ctx->ownedItems) {
        ctx->ownedItems = item->next;
        if (item->kind == 1 || item->kind == 2) mem_free(ctx, item->pointer);
        mem_free(ctx, item);
    }
    ctx->ownedCounts[0] = ctx->ownedCounts[1] = 0;
    return ASN_RC_OK;
}

}  // extern "C"
