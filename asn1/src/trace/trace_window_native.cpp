// Builds without a window system: the log and the line index are kept, and
// there is nothing to repaint.
#include "trace_window.h"

const TraceWindowOps kTraceWindowOps = {nullptr, nullptr, nullptr};
