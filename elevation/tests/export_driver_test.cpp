// A driver calls all 49 exports against the stand-in servers; the call log must equal the
// calls that the servers' tables prescribe, in order.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "HexmireServers.h"
#include "cert_fixtures.h"
#include "server_fixture.h"
#include "uac_export_table.h"

using namespace hexmire::testing;
using hexmire::stand_in::hex;

namespace {

struct BaseExport {
    int ordinal;
    const char *name;
};

// The frame and provider exports; with kUacExports, ordinals 10 to 58.
const BaseExport kOtherExports[] = {
    {10, "CheckVista"},
    {11, "CoCreateInstanceAsAdmin"},
    {12, "CheckVistaWritablePath"},
    {13, "kwUACInitialize"},
    {14, "kwUACUnInitialize"},
    {15, "GetpIUAC"},
    {48, "kwSHGetFolderPath"},
    {49, "BNKW_GetAcceptableCertPriKeyHandlesFromCSP4Vista"},
    {50, "CSPVistaSvrInitialize"},
    {51, "CSPVistaSvrUnInitialize"},
    {52, "GetpICSPSvr"},
    {53, "CSP_GetRandomNum4Vista"},
    {54, "CSP_HashNSign4Vista"},
};

HMODULE hexmire_module() {
    return GetModuleHandleA("Hexmire.dll");
}

std::string moniker_call(const char *clsid, HWND hwnd) {
    char line[160];
    std::snprintf(line, sizeof line, "ELEVATION 0 Elevation:Administrator!new:%s ctx=%d hwnd=%llx cb=%u", clsid,
                  CLSCTX_LOCAL_SERVER, static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)),
                  static_cast<unsigned>(sizeof(BIND_OPTS3)));
    return line;
}

constexpr const char *kUacClass = "{349369E2-E881-4C91-9C9A-4D70F204989A}";
constexpr const char *kCspClass = "{F535B6B3-A5C9-42C1-A0D9-D5186A035B78}";

std::string reply(int slot) {
    return "reply" + std::to_string(slot);
}

TEST(ExportTable, FortyNineExportsAtOrdinalsTenToFiftyEightByNameAndOrdinal) {
    std::set<int> ordinals;
    auto check = [&](int ordinal, const char *name) {
        FARPROC byName = GetProcAddress(hexmire_module(), name);
        EXPECT_NE(byName, nullptr) << name;
        EXPECT_EQ(byName, GetProcAddress(hexmire_module(), MAKEINTRESOURCEA(ordinal))) << name;
        ordinals.insert(ordinal);
    };
    for (const auto &e : kOtherExports) check(e.ordinal, e.name);
    for (const auto &e : kUacExports) check(e.ordinal, e.name);
    EXPECT_EQ(ordinals.size(), 49u);
    EXPECT_EQ(*ordinals.begin(), 10);
    EXPECT_EQ(*ordinals.rbegin(), 58);
    EXPECT_EQ(GetProcAddress(hexmire_module(), MAKEINTRESOURCEA(9)), nullptr);
    EXPECT_EQ(GetProcAddress(hexmire_module(), MAKEINTRESOURCEA(59)), nullptr);
}

TEST_F(ServerTest, DriverCallsEveryExportAndTheCallLogFollowsTheTables) {
    std::vector<std::string> expected;

    // The frame: no server calls.
    EXPECT_EQ(CheckVista(0), 1);  // the prefix reports Windows 7 or later
    char profile[1024] = "";
    EXPECT_EQ(kwSHGetFolderPath(nullptr, 0x28, nullptr, 0, profile), 1);
    EXPECT_EQ(CheckVistaWritablePath((std::string(profile) + "\\AppData\\LocalLow\\x").c_str()), 1);

    // Every storage export once, each slot answering a non-zero result and a text.
    for (const auto &row : kUacExports) {
        Answer answer;
        answer.result = 1000 + row.slot;
        answer.text = reply(row.slot);
        answer.text2 = "second" + std::to_string(row.slot);
        answer.bytes = hexmire::stand_in::Bytes{1, 2, 3, 4, 5};
        script("UAC", row.slot, answer);
    }
    ASSERT_EQ(kwUACInitialize(), 0);
    expected.push_back(moniker_call(kUacClass, nullptr));
    ASSERT_NE(GetpIUAC(), nullptr);
    for (const auto &row : kUacExports) {
        SCOPED_TRACE(row.name);
        DriverArguments arguments(row);
        const int result = call_export(GetProcAddress(hexmire_module(), row.name), row.arguments, arguments.values());
        expected.push_back(arguments.expected_call());
        if (row.ordinal == 27 || row.ordinal == 28) {
            EXPECT_EQ(result, 0);  // File_Read: success is 0; File_Close: the HRESULT S_OK
        } else {
            EXPECT_EQ(result, 1000 + row.slot);
        }
        const auto &outputs = arguments.outputs();
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            if (row.ordinal == 27) {
                EXPECT_EQ(std::vector<uint8_t>(arguments.read_buffer().begin(), arguments.read_buffer().begin() + 6),
                          (std::vector<uint8_t>{1, 2, 3, 4, 5, 0xEE}));
                continue;
            }
            EXPECT_STREQ(arguments.out_text(outputs[i]),
                         (i == 0 ? reply(row.slot) : "second" + std::to_string(row.slot)).c_str());
        }
    }
    EXPECT_EQ(kwUACUnInitialize(), 0);
    EXPECT_EQ(GetpIUAC(), nullptr);

    // The elevation moniker on its own, with a window for the prompt.
    void *object = nullptr;
    const HWND owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10AB));
    ASSERT_EQ(CoCreateInstanceAsAdmin(owner, &CLSID_CSPSvr, &IID_ICSPSvr, &object), S_OK);
    ASSERT_NE(object, nullptr);
    static_cast<IUnknown *>(object)->Release();
    expected.push_back(moniker_call(kCspClass, owner));

    // The provider exports.
    const Blob cert = certificate("both");
    const hexmire::stand_in::Bytes item{0x0C, 0x0D};
    Answer opened, withItem, last, checked, certificateAnswer, random, signature;
    opened.result = checked.result = 1;
    withItem.result = 1;
    withItem.bytes = item;
    withItem.value = 42;
    certificateAnswer.result = 1;
    certificateAnswer.bytes = cert;
    random.result = 1;
    random.bytes = hexmire::stand_in::Bytes{9, 8, 7, 6};
    random.value = 4;
    signature.result = 1;
    signature.bytes = hexmire::stand_in::Bytes{0x51, 0x52, 0x53};
    signature.value = 3;
    script("CSP", 7, opened);
    script("CSP", 8, withItem);
    script("CSP", 8, last);
    script("CSP", 9, checked);
    script("CSP", 10, certificateAnswer);
    script("CSP", 11, random);
    script("CSP", 12, signature);
    ASSERT_EQ(CSPVistaSvrInitialize(), 0);
    ASSERT_NE(GetpICSPSvr(), nullptr);

    std::vector<uint8_t> memory(1024 + 0x39784 + 128, 0);
    char *list = reinterpret_cast<char *>(memory.data()) + 1024;
    EXPECT_EQ(BNKW_GetAcceptableCertPriKeyHandlesFromCSP4Vista("Korvan Provider", 0, 0, 0, &list, 0, 0), 0);
    int32_t outcome = 0;
    std::memcpy(&outcome, list + HEXMIRE_LIST_OUTCOME, 4);
    EXPECT_EQ(outcome, 1);
    expected.push_back("CSP 7 T=" + hex("Korvan Provider") + " T=null N=0 R");
    expected.push_back("CSP 8 N=1 OUTV OUTN N=1 R");
    expected.push_back("CSP 8 N=1 OUTV OUTN N=0 R");
    expected.push_back("CSP 9 R");
    expected.push_back("CSP 10 OUTV OUTN R");

    unsigned char *bytes = nullptr;
    int length = 0;
    ASSERT_EQ(CSP_GetRandomNum4Vista(0, &bytes, &length), 0);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 5), (std::vector<uint8_t>{9, 8, 7, 6, 0}));
    KVL_free(bytes);
    expected.push_back("CSP 11 OUTV OUTN R");

    unsigned char data[] = {0xDA, 0x7A};
    BIN input{2, data}, output{0, nullptr};
    ASSERT_EQ(CSP_HashNSign4Vista(77, &output, &input), 0);
    EXPECT_EQ(std::vector<uint8_t>(output.data, output.data + output.len), (std::vector<uint8_t>{0x51, 0x52, 0x53}));
    KVL_free(output.data);
    expected.push_back("CSP 12 N=77 OUTV OUTN V2011=da7a R");

    EXPECT_EQ(CSPVistaSvrUnInitialize(), 0);
    EXPECT_EQ(GetpICSPSvr(), nullptr);

    const std::vector<std::string> recorded = calls();
    EXPECT_EQ(recorded.size(), expected.size());
    for (std::size_t i = 0; i < expected.size() && i < recorded.size(); ++i)
        if (recorded[i] != expected[i])
            ADD_FAILURE() << "call " << i << "\n  recorded " << recorded[i].substr(0, 200) << "\n  expected "
                          << expected[i].substr(0, 200);
}

}  // namespace
