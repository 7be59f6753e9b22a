#include "request_body.h"

#include <cctype>

namespace gondalet {
namespace {

struct ListForm {
    std::string_view operation;
    std::string_view list;
    std::string_view wrapper;
};

constexpr ListForm kListForms[] = {
    {"requestQualification", "requestQualificationList", "msg1Vos"},
    {"requestApproval", "requestApprovalList", "msg3Vos"},
    {"cancelApproval", "cancelApprovalList", "msg5Vos"},
};

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

const std::string &FieldOr(const Record &record, const std::string &key) {
    static const std::string empty;
    const auto found = record.find(key);
    return found == record.end() ? empty : found->second;
}

void WriteField(BodyWriter &writer, const std::string &name, const std::string &value) {
    writer.StartElement(name);
    writer.WriteString(value);
    writer.EndElement();
}

void LogRecord(const Record &record, const ProgramKind &kind, const LogSink &log) {
    const char *kindName = kind.pgmType == "1" ? "BROKER" : "DLL";
    log("프로그램구분=[" + kind.pgmType + "](" + kindName + "), 버전=[" + kind.version + "]");
    const std::string &msgType = FieldOr(record, "msgType");
    const std::string id = MaskIdNumber(FieldOr(record, "sujinjaJuminNo"));
    const std::string &ykiho = FieldOr(record, "ykiho");
    if (msgType == "M1") {
        log("메세지구분=[" + msgType + "] 수진자주민번호=[" + id + "] 의료기관기호=[" + ykiho + "]");
    } else if (msgType == "M5") {
        log("메세지구분=[" + msgType + "] 수진자주민번호=[" + id + "] 진료일자=[" + FieldOr(record, "diagDt") +
            "] 진료확인번호[" + FieldOr(record, "cfhcCfrNo") + "] 의료기관기호=[" + ykiho + "]");
    } else {
        log("메세지구분=[" + msgType + "] 수진자주민번호=[" + id + "] 수진자성명=[" +
            FieldOr(record, "sujinjaJuminNm") + "] 진료일자=[" + FieldOr(record, "diagDt") + "] 진료확인번호[" +
            FieldOr(record, "cfhcCfrNo") + "] 의료기관기호=[" + ykiho + "]");
    }
}

}  // namespace

std::string MaskIdNumber(std::string_view number) {
    return std::string(number.substr(0, 6)) + "*******";
}

ProgramKind DecideProgramKind(const std::string *pgmType, const std::string *version) {
    if (pgmType && version && *pgmType == "1" && !version->empty()) {
        const std::size_t at = version->size() >= 3 ? version->size() - 3 : 0;
        if ((*version)[at] == 'B') return {*pgmType, *version};
    }
    return {"2", std::string(kLibraryVersion)};
}

bool WriteRequestBody(std::string_view operation, std::string_view recordElement, const ParamStore &params,
                      BodyWriter &writer, const LogSink &log) {
    writer.StartBody();
    if (EqualNoCase(operation, kPingOperation)) {
        writer.StartElement(std::string(kPingOperation));
        writer.StartElement(std::string(recordElement));
        WriteField(writer, "ykiho", "99999999");
        writer.EndElement();
        writer.EndElement();
        writer.EndBody();
        return true;
    }

    const std::size_t count = params.RecordCount();
    const bool list = count >= 2;
    if (list) {
        const ListForm *form = nullptr;
        for (const auto &candidate : kListForms)
            if (EqualNoCase(operation, candidate.operation)) form = &candidate;
        writer.StartElement(form ? std::string(form->list) : std::string(operation) + "List");
        writer.StartElement(form ? std::string(form->wrapper) : std::string(recordElement) + "s");
    } else {
        writer.StartElement(std::string(operation));
    }
    if (count == 0) {
        log("(FATAL) 빈 데이타 입니다(사용자 프로그램 오류 입니다).맵 사이즈=[0]");
        return false;
    }

    for (const auto &[index, record] : params.Records()) {
        writer.StartElement(std::string(recordElement));
        const std::string *pgmType = nullptr, *version = nullptr;
        for (const auto &[key, value] : record) {
            if (key == "pgmType")
                pgmType = &value;
            else if (key == "version")
                version = &value;
            else
                WriteField(writer, key, value);
        }
        const ProgramKind kind = DecideProgramKind(pgmType, version);
        WriteField(writer, "pgmType", kind.pgmType);
        WriteField(writer, "version", kind.version);
        writer.EndElement();
        LogRecord(record, kind, log);
    }
    if (list) writer.EndElement();
    writer.EndElement();
    writer.EndBody();
    return true;
}

}  // namespace gondalet
