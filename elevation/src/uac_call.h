// One call of one IUAC method, the frame that every storage export shares: no session gives
// -1 and calls nothing; the arguments are built inside `invoke`, which answers E_OUTOFMEMORY
// when one could not be built; a failing HRESULT gives -1 and leaves every out buffer as it
// was; otherwise the method's long result is the export's.
#pragma once

#include "com_args.h"
#include "sessions.h"

namespace hexmire {

// When the returned text reaches the caller's buffer.
enum class TextCopy { WhenReturned, WhenResultNonZero };

template <typename Invoke>
int call_uac(Invoke &&invoke) noexcept {
    IUAC *server = uac_session();
    if (!server) return -1;
    try {
        long result = 0;
        if (FAILED(invoke(*server, &result))) return -1;
        return static_cast<int>(result);
    } catch (...) { return -1; }
}

template <typename Invoke>
int call_uac_text(TextCopy when, char *out, Invoke &&invoke) noexcept {
    IUAC *server = uac_session();
    if (!server) return -1;
    try {
        OutText text;
        long result = 0;
        if (FAILED(invoke(*server, text.receiver(), &result))) return -1;
        if (when == TextCopy::WhenReturned || result != 0) text.copy_to(out);
        return static_cast<int>(result);
    } catch (...) { return -1; }
}

}  // namespace hexmire
