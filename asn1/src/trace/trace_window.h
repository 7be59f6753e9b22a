// What the trace window's print branch asks of the window system: set the
// scroll range, repaint once with the context's window record in the
// window's user-data word, and show a failure in a message box.
#ifndef KORVAN_ASN_TRACE_WINDOW_H
#define KORVAN_ASN_TRACE_WINDOW_H

#include <cstdint>

struct TraceWindowOps {
    void (*setScrollRange)(void *window, uint32_t lines);
    void (*repaint)(void *window, void *windowRecord);
    void (*alert)(void *window, const char *text);
};

// The window system of this build; NULL members where it has none.
extern const TraceWindowOps kTraceWindowOps;

#endif
