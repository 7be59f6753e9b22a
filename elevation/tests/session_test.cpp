// Sessions: what the exports do without one, after one ends, and when it cannot open.
#include <cstring>
#include <string>

#include "HexmireServers.h"
#include "server_fixture.h"
#include "stand_in/server_registration.h"
#include "uac_export_table.h"

using namespace hexmire::testing;

namespace {

HMODULE hexmire_module() {
    return GetModuleHandleA("Hexmire.dll");
}

// Calls every storage export; checks the results and that no out buffer changed.
void expect_every_storage_export_refused() {
    for (const auto &row : kUacExports) {
        DriverArguments arguments(row);
        const int result = call_export(GetProcAddress(hexmire_module(), row.name), row.arguments, arguments.values());
        EXPECT_EQ(result, row.ordinal == 28 ? 0 : -1) << row.name;  // File_Close without a session: 0
        if (row.ordinal == 27) continue;                            // File_Read's output is bytes
        for (int k : arguments.outputs()) EXPECT_EQ(arguments.out_text(k), arguments.initial_text(k)) << row.name;
    }
}

TEST_F(ServerTest, WithoutASessionEveryExportRefusesAndCallsNothing) {
    EXPECT_EQ(GetpIUAC(), nullptr);
    EXPECT_EQ(GetpICSPSvr(), nullptr);
    expect_every_storage_export_refused();
    std::vector<uint8_t> memory(1024 + 0x39784 + 128, 0x5A);
    char *list = reinterpret_cast<char *>(memory.data()) + 1024;
    EXPECT_EQ(BNKW_GetAcceptableCertPriKeyHandlesFromCSP4Vista("provider", 0, 0, 0, &list, 0, 0), -1);
    unsigned char *bytes = reinterpret_cast<unsigned char *>(0x1);
    int length = 77;
    EXPECT_EQ(CSP_GetRandomNum4Vista(0, &bytes, &length), -1);
    EXPECT_EQ(bytes, reinterpret_cast<unsigned char *>(0x1));
    EXPECT_EQ(length, 77);
    unsigned char data[] = {1};
    BIN input{1, data}, output{5, nullptr};
    EXPECT_EQ(CSP_HashNSign4Vista(1, &output, &input), -1);
    EXPECT_EQ(output.len, 5);
    EXPECT_EQ(calls(), std::vector<std::string>{});
}

TEST_F(ServerTest, AfterUnInitializeTheStorageExportsRefuseAgain) {
    ASSERT_EQ(kwUACInitialize(), 0);
    EXPECT_EQ(kwUACUnInitialize(), 0);
    EXPECT_EQ(GetpIUAC(), nullptr);
    expect_every_storage_export_refused();
    EXPECT_EQ(calls().size(), 1u);  // the elevation moniker's bind only
    ASSERT_EQ(CSPVistaSvrInitialize(), 0);
    EXPECT_EQ(CSPVistaSvrUnInitialize(), 0);
    EXPECT_EQ(GetpICSPSvr(), nullptr);
    unsigned char *bytes = nullptr;
    int length = 0;
    EXPECT_EQ(CSP_GetRandomNum4Vista(0, &bytes, &length), -1);
    EXPECT_EQ(calls().size(), 1u);
}

TEST_F(ServerTest, RefusedElevationLeavesNoSession) {
    Answer refused;
    refused.hr = HRESULT_FROM_WIN32(ERROR_CANCELLED);
    script("ELEVATION", 0, refused);
    EXPECT_EQ(kwUACInitialize(), -1);
    EXPECT_EQ(GetpIUAC(), nullptr);
    EXPECT_EQ(KVL_File_Create4Vista("file"), -1);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].rfind("ELEVATION 0 Elevation:Administrator!new:{349369E2-E881-4C91-9C9A-4D70F204989A}", 0),
              0u);
    CoUninitialize();  // the failed Initialize keeps its CoInitialize, as its callers expect
}

TEST_F(ServerTest, UnregisteredProviderServerFailsItsInitialize) {
    hexmire::stand_in::ServerRegistration::unregister_csp();
    EXPECT_EQ(CSPVistaSvrInitialize(), -1);
    EXPECT_EQ(GetpICSPSvr(), nullptr);
    CoUninitialize();
}

TEST_F(ServerTest, ElevatedCreationPassesClassContextAndWindowAndAnswersTheBindResult) {
    void *object = reinterpret_cast<void *>(0x1);
    const HWND owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x2C));
    Answer refused;
    refused.hr = E_ACCESSDENIED;
    script("ELEVATION", 0, refused);
    EXPECT_EQ(CoCreateInstanceAsAdmin(owner, &CLSID_UAC, &IID_IUAC, &object), E_ACCESSDENIED);
    const auto recorded = calls();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_NE(recorded[0].find(" ctx=4 hwnd=2c "), std::string::npos) << recorded[0];
}

}  // namespace
