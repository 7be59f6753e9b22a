// One call to a stand-in server: records each parameter in order, then answers from the
// script (see call_script.h).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "call_script.h"

namespace hexmire::stand_in {

class RecordedCall {
public:
    RecordedCall(const std::string &folder, const char *server, int slot, int call);
    void add(BSTR text);
    void add(const VARIANT &bytes);
    void add(long number);
    void add(BSTR *text);
    void add(VARIANT *bytes);
    void add(long *value);
    // Writes the log line, fills the outputs and the result, returns the scripted HRESULT.
    HRESULT finish(long *result);

private:
    std::string folder_, line_;
    Answer answer_;
    std::vector<BSTR *> texts_;
    std::vector<VARIANT *> variants_;
    std::vector<long *> values_;
};

// The folder and per-slot call counts of this server process.
class ScriptedServer {
public:
    ScriptedServer(std::string folder, const char *name) : folder_(std::move(folder)), name_(name) {}
    template <typename... Args>
    HRESULT answer(int slot, long *result, Args... args) {
        RecordedCall call(folder_, name_, slot, calls_[slot]++);
        (call.add(args), ...);
        return call.finish(result);
    }

private:
    std::string folder_;
    const char *name_;
    int calls_[64] = {};
};

}  // namespace hexmire::stand_in
