// The SOAP body of one call, written from the request store: the operation element (or its
// list form with a wrapper for two or more records), one record element per record with
// its fields in key order, then the program kind and version.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "stores.h"

namespace gondalet {

inline constexpr std::string_view kLibraryVersion = "VER080827.1205";
inline constexpr std::string_view kPingOperation = "doNotUseThisMethod";

// The serializer calls the body needs; failures leave as exceptions of the writer's own.
class BodyWriter {
public:
    virtual ~BodyWriter() = default;
    virtual void StartBody() = 0;
    virtual void EndBody() = 0;
    virtual void StartElement(const std::string &name) = 0;
    virtual void WriteString(const std::string &text) = 0;
    virtual void EndElement() = 0;
};

using LogSink = std::function<void(const std::string &)>;

// False when the store holds no record (nothing more is written; the call fails as an
// empty request). The ping operation writes its fixed body and reads no parameters.
bool WriteRequestBody(std::string_view operation, std::string_view recordElement, const ParamStore &params,
                      BodyWriter &writer, const LogSink &log);

struct ProgramKind {
    std::string pgmType;
    std::string version;
};
// The caller's kind and version stay only for pgmType "1" with a version whose third
// character from the end is "B"; any other record is sent as "2" with the library version.
ProgramKind DecideProgramKind(const std::string *pgmType, const std::string *version);

// An identity number as the log and the trace show it: its first six characters, then stars.
std::string MaskIdNumber(std::string_view number);

}  // namespace gondalet
