// Compiled with the library's code page 949 texts.
#include "request_body.h"

#include <gtest/gtest.h>

#include <vector>

namespace gondalet {
namespace {

// Renders the calls as compact XML.
class XmlWriter final : public BodyWriter {
public:
    void StartBody() override { xml += "<Body>"; }
    void EndBody() override { xml += "</Body>"; }
    void StartElement(const std::string &name) override {
        xml += "<" + name + ">";
        open.push_back(name);
    }
    void WriteString(const std::string &text) override { xml += text; }
    void EndElement() override {
        xml += "</" + open.back() + ">";
        open.pop_back();
    }
    std::string xml;
    std::vector<std::string> open;
};

struct Written {
    bool ok;
    std::string xml;
    std::vector<std::string> log;
};

Written Write(const char *operation, const char *record, const ParamStore &params) {
    XmlWriter writer;
    std::vector<std::string> log;
    const bool ok =
        WriteRequestBody(operation, record, params, writer, [&](const std::string &l) { log.push_back(l); });
    return {ok, writer.xml, log};
}

TEST(RequestBody, OneRecordHasNoListElement) {
    ParamStore params;
    params.Add(0, "ykiho", "12345678");
    params.Add(0, "msgType", "M1");
    params.Add(0, "sujinjaJuminNo", "8001011234567");
    const Written w = Write("requestQualification", "msg1Vo", params);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.xml,
              "<Body><requestQualification><msg1Vo><msgType>M1</msgType><sujinjaJuminNo>8001011234567</sujinjaJuminNo>"
              "<ykiho>12345678</ykiho><pgmType>2</pgmType><version>VER080827.1205</version></msg1Vo>"
              "</requestQualification></Body>");
    ASSERT_EQ(w.log.size(), 2u);
    EXPECT_EQ(w.log[0], "프로그램구분=[2](DLL), 버전=[VER080827.1205]");
    EXPECT_EQ(w.log[1], "메세지구분=[M1] 수진자주민번호=[800101*******] 의료기관기호=[12345678]");
}

TEST(RequestBody, SeveralRecordsTakeTheListFormInIndexOrder) {
    ParamStore params;
    params.Add(5, "msgType", "M5");
    params.Add(5, "pgmType", "1");
    params.Add(5, "version", "2.0B11");
    params.Add(2, "msgType", "M3");
    params.Add(2, "pgmType", "3");
    const Written w = Write("cancelApproval", "msg5Vo", params);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.xml,
              "<Body><cancelApprovalList><msg5Vos>"
              "<msg5Vo><msgType>M3</msgType><pgmType>2</pgmType><version>VER080827.1205</version></msg5Vo>"
              "<msg5Vo><msgType>M5</msgType><pgmType>1</pgmType><version>2.0B11</version></msg5Vo>"
              "</msg5Vos></cancelApprovalList></Body>");
    EXPECT_EQ(w.log[2], "프로그램구분=[1](BROKER), 버전=[2.0B11]");
    EXPECT_EQ(w.log[3], "메세지구분=[M5] 수진자주민번호=[*******] 진료일자=[] 진료확인번호[] 의료기관기호=[]");
}

TEST(RequestBody, AnEmptyStoreFailsAndThePingNeedsNoParameters) {
    const ParamStore empty;
    const Written failed = Write("requestApproval", "msg3Vo", empty);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.log.back(), "(FATAL) 빈 데이타 입니다(사용자 프로그램 오류 입니다).맵 사이즈=[0]");
    ParamStore ignored;
    ignored.Add(0, "msgType", "M1");
    const Written ping = Write("doNotUseThisMethod", "msg1Vo", ignored);
    EXPECT_TRUE(ping.ok);
    EXPECT_EQ(ping.xml,
              "<Body><doNotUseThisMethod><msg1Vo><ykiho>99999999</ykiho></msg1Vo></doNotUseThisMethod></Body>");
}

TEST(RequestBody, TheProgramKindStaysOnlyForBrokerVersions) {
    const struct {
        const char *pgmType, *version, *keptType, *keptVersion;
    } cases[] = {
        {"1", "2.0B11", "1", "2.0B11"}, {"1", "VER1", "2", "VER080827.1205"}, {"3", "2.0B11", "2", "VER080827.1205"},
        {"1", "B1", "1", "B1"},         {"1", "", "2", "VER080827.1205"},     {"1", "b11", "2", "VER080827.1205"},
    };
    for (const auto &c : cases) {
        const std::string type = c.pgmType, version = c.version;
        const ProgramKind kind = DecideProgramKind(&type, &version);
        EXPECT_EQ(kind.pgmType, c.keptType) << c.version;
        EXPECT_EQ(kind.version, c.keptVersion) << c.version;
    }
    EXPECT_EQ(DecideProgramKind(nullptr, nullptr).pgmType, "2");
}

TEST(RequestBody, IdentityNumbersAreMasked) {
    EXPECT_EQ(MaskIdNumber("8001011234567"), "800101*******");
    EXPECT_EQ(MaskIdNumber("123"), "123*******");
}

}  // namespace
}  // namespace gondalet
