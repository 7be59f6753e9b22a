#include "envelope_writer.h"

#include <gtest/gtest.h>

namespace soapkit {
namespace {

TEST(EnvelopeWriter, WritesABodyOfPlainElements) {
    EnvelopeWriter writer;
    ASSERT_EQ(writer.StartEnvelope(L"", L"", L"EUC-KR"), WriteProblem::None);
    ASSERT_EQ(writer.StartBody(L""), WriteProblem::None);
    ASSERT_EQ(writer.StartElement(L"requestQualification", L"", L"", L""), WriteProblem::None);
    ASSERT_EQ(writer.StartElement(L"msg1Vo", L"", L"", L""), WriteProblem::None);
    ASSERT_EQ(writer.StartElement(L"sujinjaJuminNm", L"", L"", L""), WriteProblem::None);
    ASSERT_EQ(writer.WriteString(L"A&B <C> \"d\"\r"), WriteProblem::None);
    ASSERT_EQ(writer.EndElement(), WriteProblem::None);
    ASSERT_EQ(writer.StartElement(L"empty", L"", L"", L""), WriteProblem::None);
    ASSERT_EQ(writer.EndElement(), WriteProblem::None);
    ASSERT_EQ(writer.EndElement(), WriteProblem::None);
    ASSERT_EQ(writer.EndElement(), WriteProblem::None);
    ASSERT_EQ(writer.EndBody(), WriteProblem::None);
    ASSERT_EQ(writer.EndEnvelope(), WriteProblem::None);
    EXPECT_TRUE(writer.Finished());
    EXPECT_EQ(writer.Text(),
              L"<?xml version=\"1.0\" encoding=\"EUC-KR\" standalone=\"no\"?>"
              L"<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
              L"<requestQualification><msg1Vo><sujinjaJuminNm>A&amp;B &lt;C&gt; \"d\"&#13;</sujinjaJuminNm><empty/>"
              L"</msg1Vo></requestQualification></SOAP-ENV:Body></SOAP-ENV:Envelope>");
}

TEST(EnvelopeWriter, NamespacesAndEncodingStylesAreAttributes) {
    EnvelopeWriter writer;
    writer.StartEnvelope(L"env", L"urn:style", L"");
    writer.StartBody(L"");
    ASSERT_EQ(writer.StartElement(L"op", L"urn:a&b", L"", L"m"), WriteProblem::None);
    writer.EndElement();
    writer.EndBody();
    writer.EndEnvelope();
    EXPECT_EQ(writer.Charset(), L"UTF-8");
    EXPECT_NE(writer.Text().find(L"<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                                 L"env:encodingStyle=\"urn:style\">"),
              std::wstring::npos);
    EXPECT_NE(writer.Text().find(L"<m:op xmlns:m=\"urn:a&amp;b\"/>"), std::wstring::npos);
}

TEST(EnvelopeWriter, RefusesWhatWouldBreakTheDocument) {
    EnvelopeWriter writer;
    writer.StartEnvelope(L"", L"", L"UTF-8");
    writer.StartBody(L"");
    for (const wchar_t *name : {L"a b", L"a<b", L"1st", L"-x", L"a:b", L""})
        EXPECT_EQ(writer.StartElement(name, L"", L"", L""), WriteProblem::BadName) << name;
    writer.StartElement(L"\uD55C\uAE00", L"", L"", L"");  // names may be Korean
    EXPECT_EQ(writer.WriteString(std::wstring(L"a\x01")), WriteProblem::BadText);
    EXPECT_EQ(writer.EndEnvelope(), WriteProblem::BadOrder);
    EnvelopeWriter early;
    EXPECT_EQ(early.StartBody(L""), WriteProblem::BadOrder);
    EXPECT_EQ(early.WriteString(L"x"), WriteProblem::BadOrder);
}

}  // namespace
}  // namespace soapkit
