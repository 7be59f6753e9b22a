// When returned texts and bytes reach the caller: the text rules of the storage exports, texts
// at the buffer's limit, failing calls, and returned bytes held to the caller's capacity.
#include <cstring>
#include <string>

#include "server_fixture.h"
#include "uac_export_table.h"

using namespace hexmire::testing;
using hexmire::stand_in::Bytes;

namespace {

HMODULE hexmire_module() {
    return GetModuleHandleA("Hexmire.dll");
}

class TextRuleTest : public ServerTest {
protected:
    // Scripts every slot with `answer`, opens the session and calls every export with texts.
    template <typename Check>
    void call_every_export_with_texts(const Answer &answer, Check check) {
        for (const auto &row : kUacExports) script("UAC", row.slot, answer);
        ASSERT_EQ(kwUACInitialize(), 0);
        for (const auto &row : kUacExports) {
            if (row.text == TextRule::None) continue;
            SCOPED_TRACE(row.name);
            DriverArguments arguments(row);
            const int result =
                call_export(GetProcAddress(hexmire_module(), row.name), row.arguments, arguments.values());
            check(row, arguments, result);
        }
    }
};

TEST_F(TextRuleTest, ResultZeroCopiesTheTextOnlyWhereTheRowCopiesWhateverReturns) {
    Answer zero;
    zero.text = "zero text";
    zero.text2 = "zero second";
    call_every_export_with_texts(zero, [](const UacExport &row, const DriverArguments &arguments, int result) {
        EXPECT_EQ(result, 0);
        const auto &outputs = arguments.outputs();
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            const std::string copied = i == 0 ? "zero text" : "zero second";
            EXPECT_EQ(arguments.out_text(outputs[i]),
                      row.text == TextRule::WhenReturned ? copied : arguments.initial_text(outputs[i]));
        }
    });
}

TEST_F(TextRuleTest, NoTextLeavesEveryBufferAsItWas) {
    Answer silent;
    silent.result = 5;
    call_every_export_with_texts(silent, [](const UacExport &row, const DriverArguments &arguments, int result) {
        EXPECT_EQ(result, 5);
        for (int k : arguments.outputs()) EXPECT_EQ(arguments.out_text(k), arguments.initial_text(k));
    });
}

TEST_F(TextRuleTest, FailingCallAnswersMinusOneAndLeavesEveryBuffer) {
    Answer failing;
    failing.hr = E_FAIL;
    failing.result = 5;
    failing.text = "never";
    call_every_export_with_texts(failing, [](const UacExport &row, const DriverArguments &arguments, int result) {
        EXPECT_EQ(result, -1);
        for (int k : arguments.outputs()) EXPECT_EQ(arguments.out_text(k), arguments.initial_text(k));
    });
    EXPECT_EQ(KVL_File_Close4Vista(3), -1);
    unsigned char buffer[4] = {7, 7, 7, 7};
    EXPECT_EQ(KVL_File_Read4Vista(3, buffer, 4), -1);
}

TEST_F(ServerTest, TextsAreCutToTheBufferWithTheirTerminator) {
    for (std::size_t length : {1023u, 1024u, 1500u}) {
        Answer answer;
        answer.result = 1;
        answer.text = std::string(length, 'L');
        script("UAC", 10, answer);
    }
    ASSERT_EQ(kwUACInitialize(), 0);
    for (int i = 0; i < 3; ++i) {
        std::vector<char> buffer(1100, '#');
        EXPECT_EQ(BNKW_DeleteCertKeyFromHard_PRI4Vista("f", 1, buffer.data()), 1);
        EXPECT_EQ(std::string(buffer.data()), std::string(1023, 'L')) << i;
        EXPECT_EQ(buffer[1024], '#') << i;
    }
}

TEST_F(ServerTest, NullWideTextTravelsAsAnEmptyArray) {
    ASSERT_EQ(kwUACInitialize(), 0);
    char out[1024] = "";
    EXPECT_EQ(BNKW_DeleteCertKeyFromHard4Vista("f", nullptr, 2, out), 0);
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[1], "UAC 9 T=66 V2011= OUT N=2 R");
}

TEST_F(ServerTest, FileReadCopiesNoMoreThanTheWantedLength) {
    struct Case {
        VARTYPE vt;
        Bytes bytes;
        int wanted;
        std::vector<uint8_t> buffer;  // after the call, 8 bytes
    };
    const Case cases[] = {
        {VT_ARRAY | VT_UI1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 4, {1, 2, 3, 4, 0xEE, 0xEE, 0xEE, 0xEE}},
        {VT_ARRAY | VT_UI1, {1, 2}, 6, {1, 2, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        // An array of two four-byte integers counts two elements: two bytes.
        {VT_ARRAY | VT_I4, {1, 2, 3, 4, 5, 6, 7, 8}, 8, {1, 2, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {VT_I4, {1}, 8, std::vector<uint8_t>(8, 0xEE)},  // no array: nothing copied
    };
    for (const Case &c : cases) {
        Answer answer;
        answer.result = 99;
        answer.vt = c.vt;
        answer.bytes = c.bytes;
        script("UAC", 15, answer);
    }
    ASSERT_EQ(kwUACInitialize(), 0);
    for (const Case &c : cases) {
        std::vector<uint8_t> buffer(8, 0xEE);
        EXPECT_EQ(KVL_File_Read4Vista(7, buffer.data(), c.wanted), 0);
        EXPECT_EQ(buffer, c.buffer) << std::hex << c.vt;
    }
}

TEST_F(ServerTest, FileCloseAnswersTheCallsHresult) {
    Answer notOk;
    notOk.hr = S_FALSE;
    notOk.result = 9;
    script("UAC", 16, notOk);
    ASSERT_EQ(kwUACInitialize(), 0);
    EXPECT_EQ(KVL_File_Close4Vista(1), 1);
    EXPECT_EQ(KVL_File_Close4Vista(1), 0);  // the default answer: S_OK
}

}  // namespace
