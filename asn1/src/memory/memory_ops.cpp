// The operation table every context points at, the slots whose results are
// fixed in this manager, and the close at termination.
#include "asn_free.h"
#include "memory_internal.h"

using namespace asnmem;

namespace {

void *slot20(AsnContext *, void *a, void *) {
    return a;
}
void *slot21(AsnContext *, void *, void *b, void *) {
    return b;
}
void slot22(AsnContext *, void *) {}
int slot35(AsnContext *, void *, void *) {
    return 0;
}
int return_zero(AsnContext *, void *) {
    return 0;
}
void nothing(AsnContext *) {}
void nothing_with(AsnContext *, void *) {}
int return_48(AsnContext *, void *) {
    return 48;
}
int return_47(AsnContext *, void *) {
    return 47;
}
int return_57(AsnContext *, void *) {
    return 57;
}
int return_56(AsnContext *) {
    return 56;
}
int return_60(AsnContext *, void *) {
    return 60;
}
int return_59(AsnContext *) {
    return 59;
}
int return_zero_ctx(AsnContext *) {
    return 0;
}

}  // namespace

// One constant table for every context: setting up a context writes nothing
// process-wide, so contexts may be set up on several threads at once.
AsnMemoryOps asn_memory_ops = {
    mem_setup,
    input_open,
    input_close,
    input_more,
    result_begin,
    input_take,
    input_take_at,
    whole_input,
    result_end,
    alloc_result,
    session_begin,
    push,
    pop,
    session_end,
    alloc_block,
    block_ptr,
    block_release,
    free_value_block,
    mem_free_pdu,
    result_discard,
    slot20,
    slot21,
    slot22,
    mem_output_begin,
    mem_output_next_chunk,
    mem_output_write,
    mem_output_finish,
    mem_output_discard,
    mem_level_push,
    mem_level_join,
    mem_level_pop,
    mem_level_merge,
    mem_sort_encodings,
    free_slot,
    input_byte,
    slot35,
    return_zero,
    return_zero,
    return_zero,
    nothing,
    nothing,
    nothing_with,
    return_48,
    return_47,
    return_57,
    return_56,
    return_60,
    return_59,
    return_zero,
    return_zero_ctx,
    set_hooks,
    get_hooks,
    result_skip,
    result_room,
};

extern "C" void mem_close(AsnContext *ctx) {
    if (!ctx->hookRelease) return;
    release_list(ctx, &ctx->areaTables, false);
    session_end(ctx);
    mem_stack_release(ctx);
    mem_output_discard(ctx);
}
