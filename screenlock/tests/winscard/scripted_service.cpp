#include "scripted_service.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

namespace dornell::scripted {

namespace {

constexpr pcsc::Long kNoService = static_cast<pcsc::Long>(0x8010001D);

struct Service {
    std::mutex mutex;
    std::unique_ptr<ScriptedPcsc> pcsc;
    bool loaded = false;
};

Service &TheService() {
    static Service service;
    return service;
}

// The scenario file and record file named by the environment, read on first use.
std::unique_ptr<ScriptedPcsc> LoadFromEnvironment() {
    const char *logPath = std::getenv("KORVAN_CARD_LOG");
    std::FILE *log = logPath ? std::fopen(logPath, "w") : nullptr;
    const char *scenarioPath = std::getenv("KORVAN_CARD_SCENARIO");
    std::ifstream file(scenarioPath ? scenarioPath : "");
    std::stringstream text;
    text << file.rdbuf();
    std::string error = scenarioPath ? "" : "KORVAN_CARD_SCENARIO is not set";
    auto scenario = file ? ParseScenario(text.str(), &error) : std::nullopt;
    if (!scenario) {
        if (log) std::fprintf(log, "{\"call\": \"scenario-error\", \"line\": \"%s\"}\n", error.c_str());
        if (log) std::fclose(log);
        return nullptr;
    }
    auto pcsc = std::make_unique<ScriptedPcsc>(std::move(*scenario));
    pcsc->WriteRecordsTo(log);  // open for the life of the process
    return pcsc;
}

// Runs one call on the service under its lock.
template <typename Call>
pcsc::Long WithService(Call call) {
    Service &service = TheService();
    std::lock_guard lock(service.mutex);
    if (!service.loaded) {
        service.pcsc = LoadFromEnvironment();
        service.loaded = true;
    }
    return service.pcsc ? call(*service.pcsc) : kNoService;
}

}  // namespace

void Install(std::unique_ptr<ScriptedPcsc> pcsc) {
    Service &service = TheService();
    std::lock_guard lock(service.mutex);
    service.pcsc = std::move(pcsc);
    service.loaded = true;
}

}  // namespace dornell::scripted

using dornell::scripted::ScriptedPcsc;
using dornell::scripted::WithService;
namespace pcsc = dornell::pcsc;

extern "C" {

pcsc::Long PCSC_CALL SCardEstablishContext(pcsc::Dword scope, const void *, const void *, pcsc::Context *context) {
    return WithService([&](ScriptedPcsc &s) { return s.EstablishContext(scope, context); });
}

pcsc::Long PCSC_CALL SCardListReadersA(pcsc::Context context, const char *, char *readers, pcsc::Dword *length) {
    return WithService([&](ScriptedPcsc &s) { return s.ListReaders(context, readers, length); });
}

pcsc::Long PCSC_CALL SCardConnectA(pcsc::Context context, const char *reader, pcsc::Dword shareMode,
                                   pcsc::Dword protocols, pcsc::Handle *card, pcsc::Dword *activeProtocol) {
    return WithService(
        [&](ScriptedPcsc &s) { return s.Connect(context, reader, shareMode, protocols, card, activeProtocol); });
}

pcsc::Long PCSC_CALL SCardDisconnect(pcsc::Handle card, pcsc::Dword disposition) {
    return WithService([&](ScriptedPcsc &s) { return s.Disconnect(card, disposition); });
}

pcsc::Long PCSC_CALL SCardReleaseContext(pcsc::Context context) {
    return WithService([&](ScriptedPcsc &s) { return s.ReleaseContext(context); });
}

pcsc::Long PCSC_CALL SCardReconnect(pcsc::Handle card, pcsc::Dword shareMode, pcsc::Dword protocols,
                                    pcsc::Dword initialization, pcsc::Dword *activeProtocol) {
    return WithService(
        [&](ScriptedPcsc &s) { return s.Reconnect(card, shareMode, protocols, initialization, activeProtocol); });
}

pcsc::Long PCSC_CALL SCardStatusA(pcsc::Handle card, char *readerNames, pcsc::Dword *readerLength, pcsc::Dword *state,
                                  pcsc::Dword *protocol, unsigned char *atr, pcsc::Dword *atrLength) {
    return WithService(
        [&](ScriptedPcsc &s) { return s.Status(card, readerNames, readerLength, state, protocol, atr, atrLength); });
}

pcsc::Long PCSC_CALL SCardTransmit(pcsc::Handle card, const pcsc::IoRequest *sendHeader, const unsigned char *command,
                                   pcsc::Dword commandLength, pcsc::IoRequest *, unsigned char *response,
                                   pcsc::Dword *responseLength) {
    return WithService([&](ScriptedPcsc &s) {
        return s.Transmit(card, sendHeader, command, commandLength, response, responseLength);
    });
}

pcsc::Long PCSC_CALL SCardGetAttrib(pcsc::Handle card, pcsc::Dword attribute, unsigned char *value,
                                    pcsc::Dword *length) {
    return WithService([&](ScriptedPcsc &s) { return s.GetAttrib(card, attribute, value, length); });
}

}  // extern "C"

namespace dornell::scripted {

namespace {

// Checks at compile time that each function has the type the card layer looks it up as.
struct Entry {
    const char *name;
    void *function;
};
template <typename Fn>
Entry Named(const char *name, Fn function) {
    return {name, reinterpret_cast<void *>(function)};
}

}  // namespace

void *LookupFunction(void *, const char *name) {
    static const Entry kEntries[] = {
        Named<pcsc::EstablishContextFn>(pcsc::kEstablishContext, SCardEstablishContext),
        Named<pcsc::ListReadersFn>(pcsc::kListReaders, SCardListReadersA),
        Named<pcsc::ConnectFn>(pcsc::kConnect, SCardConnectA),
        Named<pcsc::DisconnectFn>(pcsc::kDisconnect, SCardDisconnect),
        Named<pcsc::ReleaseContextFn>(pcsc::kReleaseContext, SCardReleaseContext),
        Named<pcsc::ReconnectFn>(pcsc::kReconnect, SCardReconnect),
        Named<pcsc::StatusFn>(pcsc::kStatus, SCardStatusA),
        Named<pcsc::TransmitFn>(pcsc::kTransmit, SCardTransmit),
        Named<pcsc::GetAttribFn>(pcsc::kGetAttrib, SCardGetAttrib),
    };
    for (const Entry &entry : kEntries)
        if (std::strcmp(entry.name, name) == 0) return entry.function;
    return nullptr;
}

}  // namespace dornell::scripted
