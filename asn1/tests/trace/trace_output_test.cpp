// The print routine's destinations: the trace stream, the print hooks, the
// state's hook, and a trace window's log with its line index (repainted by
// a real window on Windows).
#include <cstdio>
#include <string>

#include "../test_support.h"
#include "asn_trace.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

std::string contents(std::FILE *f) {
    std::fflush(f);
    std::rewind(f);
    std::string out;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    return out;
}

std::string g_hooked;
int capture_print(void *stream, const char *format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_hooked = std::string(stream ? "stream:" : "") + text;
    return n;
}
int capture_context(AsnContext *, const char *format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_hooked = std::string("context:") + text;
    return n;
}
int capture_state(AsnContext *, const char *format, va_list args) {
    char text[256];
    int n = std::vsnprintf(text, sizeof text, format, args);
    g_hooked = std::string("state:") + text;
    return n;
}

class TraceOutput : public CountedContext {
protected:
    void SetUp() override {
        CountedContext::SetUp();
        file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        ctx.traceFile = file;
        g_hooked.clear();
    }
    void TearDown() override {
        asn_trace_window_release(&ctx);
        CountedContext::TearDown();
        std::fclose(file);
    }
    std::FILE *file = nullptr;
};

TEST_F(TraceOutput, StreamThenHooksInTheirOrder) {
    EXPECT_EQ(asn_trace_printf(&ctx, "%s %d\n", "value", 42), 9);
    EXPECT_EQ(contents(file), "value 42\n");

    ctx.printHook = capture_print;
    asn_trace_printf(&ctx, "%s=%d", "n", 7);
    EXPECT_EQ(g_hooked, "stream:n=7");

    using Hook = int (*)(AsnContext *, const char *, ...);
    static const Hook kRecord = capture_context;
    ctx.trace.contextPrintHook = &kRecord;
    asn_trace_printf(&ctx, "%s=%d", "m", 8);
    EXPECT_EQ(g_hooked, "context:m=8");

    ctx.state->traceVprintf = capture_state;
    asn_trace_printf(&ctx, "%s", "first");
    EXPECT_EQ(g_hooked, "state:first") << "the state's hook comes first";

    // The getters hand out what was set, each with the stream.
    const AsnTraceTarget context = asn_trace_context_target(&ctx);
    EXPECT_EQ(context.hook, &kRecord);
    EXPECT_EQ(context.traceFile, file);
    const AsnTraceTarget state = asn_trace_state_target(&ctx);
    EXPECT_EQ(state.hook, reinterpret_cast<const void *>(capture_state));
    EXPECT_EQ(state.traceFile, file);
    ctx.trace.flagWord = 0x0c;
    EXPECT_EQ(asn_trace_flag_word(&ctx), 0x0c);
    EXPECT_EQ(asn_trace_flag_word(nullptr), -1);
    EXPECT_EQ(asn_trace_context_target(nullptr).hook, nullptr);

    ctx.traceFile = nullptr;
    g_hooked.clear();
    EXPECT_EQ(asn_trace_printf(&ctx, "%s", "nowhere"), 0);
    EXPECT_EQ(g_hooked, "");
}

#ifdef _WIN32
int g_paints = 0;
LONG_PTR g_recordWhilePainting = 0;
LRESULT CALLBACK counting_window(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_PAINT) {
        ++g_paints;
        g_recordWhilePainting = GetWindowLongPtrA(hwnd, GWLP_USERDATA);
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, message, w, l);
}
#endif

TEST_F(TraceOutput, WindowLogKeepsALineIndex) {
    std::FILE *log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    int windowRecord = 0;
#ifdef _WIN32
    WNDCLASSA wc{};
    wc.lpfnWndProc = counting_window;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KorvanAsnTraceTest";
    RegisterClassA(&wc);
    HWND window = CreateWindowA("KorvanAsnTraceTest", "trace", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_VISIBLE, 0, 0, 200,
                                200, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    MSG msg;
    while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    g_paints = 0;
    ctx.trace.window = window;
#else
    ctx.trace.window = &windowRecord;  // no window system: only the log and the index
#endif
    ctx.trace.log = log;
    ctx.trace.windowRecord = &windowRecord;

    EXPECT_EQ(asn_trace_printf(&ctx, "a\nb"), 3);
    EXPECT_EQ(ctx.trace.lineCount, 2u);
    EXPECT_EQ(ctx.trace.head->offsets[0], 0u);
    EXPECT_EQ(ctx.trace.head->lengths[0], 1u);
    EXPECT_EQ(ctx.trace.head->offsets[1], 2u);
    EXPECT_TRUE(ctx.trace.partialPending);
    asn_trace_printf(&ctx, "%s\n", "cd");
    EXPECT_EQ(ctx.trace.lineCount, 2u) << "a continuation extends its line";
    EXPECT_EQ(ctx.trace.head->lengths[1], 3u);
    EXPECT_EQ(contents(log), "a\nbcd\n");
    EXPECT_EQ(contents(file), "") << "the window's log takes the text";
#ifdef _WIN32
    EXPECT_EQ(g_paints, 2) << "one repaint per complete line";
    EXPECT_EQ(g_recordWhilePainting, reinterpret_cast<LONG_PTR>(&windowRecord));
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_USERDATA), 0);
    int low = -1, high = -1;
    GetScrollRange(window, SB_VERT, &low, &high);
    EXPECT_EQ(high, 2);
#endif

    for (int i = 0; i < 250; ++i) asn_trace_printf(&ctx, "line %d\n", i);
    EXPECT_EQ(ctx.trace.lineCount, 252u);
    EXPECT_EQ(ctx.trace.nodeCount, 2u);
    EXPECT_EQ(ctx.trace.current->number, 52u);
    EXPECT_EQ(ctx.trace.current->previous, ctx.trace.head);

    asn_trace_window_release(&ctx);
    EXPECT_TRUE(counter.live.empty());
#ifdef _WIN32
    DestroyWindow(window);
#endif
    std::fclose(log);
}

}  // namespace
