#include "response_records.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace gondalet {
namespace {

std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool IsListAnswer(const std::string &responseName) {
    const std::string local = Lowered(LocalNameAfterPrefix(responseName));
    constexpr std::string_view suffix = "listresponse";
    return local == "requestqualificationresponse" ||
           (local.size() >= suffix.size() && local.compare(local.size() - suffix.size(), suffix.size(), suffix) == 0);
}

// The name a field is stored under: after the first ":", or the whole name.
std::string FieldName(const std::string &name) {
    const auto colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

constexpr const char *kLoggedFields[] = {"msgType", "messageCode", "message", "admType", "cfhcCfrNo", "cnclType"};

void LogAnswer(const std::map<std::string, std::string> &seen, const LogSink &log) {
    auto field = [&](const char *name) {
        const auto found = seen.find(name);
        return found == seen.end() ? std::string() : found->second;
    };
    const std::string msgType = field("msgType");
    if (msgType == "M2")
        log("메세지구분=[" + msgType + "]");
    else if (msgType == "M4")
        log("메세지구분=[" + msgType + "] 승인여부=[" + field("admType") + "] 진료확인번호[" + field("cfhcCfrNo") +
            "]");
    else if (msgType == "M6")
        log("메세지구분=[" + msgType + "] 취소여부=[" + field("cnclType") + "] 진료확인번호[" + field("cfhcCfrNo") +
            "] ");
    log("메세지코드=[" + field("messageCode") + "] 메세지=[" + field("message") + "]");
}

}  // namespace

std::string LocalNameAfterPrefix(const std::string &name) {
    const auto colon = name.find(':');
    return colon == std::string::npos ? std::string() : name.substr(colon + 1);
}

std::optional<int> ParseResponse(ResponseNode &response, ResultStore &results, const LogSink &log) {
    const bool list = IsListAnswer(response.Name());
    const std::unique_ptr<ResponseNode> content = response.Child(0);
    if (!content) return std::nullopt;
    const long records = list ? content->ChildCount() : 1;

    std::map<std::string, std::string> seen;
    for (long r = 1; r <= records; ++r) {
        // A list record is one child of the wrapper; a single record is the wrapper itself.
        std::unique_ptr<ResponseNode> listRecord = list ? content->Child(r - 1) : nullptr;
        if (list && !listRecord) return std::nullopt;
        ResponseNode &record = list ? *listRecord : *content;
        const long fields = record.ChildCount();
        for (long i = 0; i < fields; ++i) {
            const std::unique_ptr<ResponseNode> field = record.Child(i);
            if (!field) return std::nullopt;
            const std::string name = FieldName(field->Name());
            if (name == "dataString") continue;
            const std::string value = field->Text();
            results.Insert(ResultKey(name, static_cast<int>(r)), value);
            if (std::find(std::begin(kLoggedFields), std::end(kLoggedFields), name) != std::end(kLoggedFields))
                seen[name] = value;
        }
    }
    LogAnswer(seen, log);
    return static_cast<int>(records);
}

}  // namespace gondalet
