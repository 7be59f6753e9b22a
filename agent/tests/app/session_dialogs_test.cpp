// The session dialogs on their own thread over secure slots holding sessions with
// certificates read from small fixtures (a server's and a user's).
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "Brisca.h"
#include "KorvanSSL.h"
#include "agent_state.h"
#include "dialog_driver.h"
#include "resource_ids.h"
#include "secure_slots.h"
#include "session_dialogs.h"
#include "ssl_link.h"

namespace {

using namespace dialog_test;

// Reads the whole fixture as raw bytes. A missing file gives an empty vector, which AddSession
// rejects with its assertion.
std::vector<uint8_t> Fixture(const char *name) {
    std::ifstream in(std::string(SESSION_CERTS_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A cached context as the slots keep one: only the chains matter here.
struct FakeSession {
    // These vectors own the DER bytes, and the BIN nodes point into them, so they must not change
    // size after AddSession sets those pointers.
    std::vector<uint8_t> own, peer;
    BIN ownBin{}, peerBin{};
    BLIST ownNode{}, peerNode{};
    CTX context{};
};

// Used as the slot table's destroy callback: it steps back from the context member to the
// FakeSession holding it and deletes the whole object. This is valid only for contexts that
// AddSession allocated inside a FakeSession.
void DestroyFake(CTX *context) {
    delete reinterpret_cast<FakeSession *>(reinterpret_cast<char *>(context) - offsetof(FakeSession, context));
}

bool Korean() {
    return BNDLG_GetLanguage() == kKoreanLanguage;
}
// In English the list and the detail share the caption "Session Information", which is why the
// detail is found with WaitForOther.
const wchar_t *ListCaption() {
    return Korean() ? L"세션정보" : L"Session Information";
}
const wchar_t *DetailCaption() {
    return Korean() ? L"세션상세정보" : L"Session Information";
}

// Loads the resource string in the current dialog language from this module, so the status checks
// hold in either language.
std::string Expected(unsigned id) {
    char text[256] = "";
    BNDLG_LoadStringLang(BNDLG_GetLanguage(), GetModuleHandleA(nullptr), id, text, sizeof text);
    return text;
}

// The dialog with the caption other than skip (the list and the English detail share one).
HWND WaitForOther(const wchar_t *caption, HWND skip) {
    // Polls for up to five seconds; skip keeps the already open list from being mistaken for the
    // detail.
    for (int i = 0; i < 500; ++i) {
        HWND dialog = nullptr;
        while ((dialog = FindWindowExW(nullptr, dialog, L"#32770", caption))) {
            DWORD processId = 0;
            GetWindowThreadProcessId(dialog, &processId);
            if (dialog != skip && processId == GetCurrentProcessId() && IsWindowVisible(dialog)) return dialog;
        }
        Sleep(10);
    }
    return nullptr;
}

void WaitGone(HWND dialog) {
    // Waits up to two seconds (200 × 10 ms) until the handle no longer names a window.
    for (int i = 0; i < 200 && IsWindow(dialog); ++i) Sleep(10);
}

class SessionDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        AgentInstance = GetModuleHandleA(nullptr);
        // Four slots, each freed through DestroyFake. The byte counters are seeded so the detail
        // can show them and Delete can be seen clearing them.
        ASSERT_TRUE(SecureSlots().Init(4, DestroyFake));
        g_sslBytesReceived = 1200;
        g_sslBytesSent = 340;
    }
    void TearDown() override {
        // The message box, the detail and then the list are cancelled, so a nested dialog closes
        // before the one that opened it. ReleaseAll runs only after the dialog thread has ended,
        // so no dialog can still read a freed session.
        for (const wchar_t *caption : {L"Korvan Pelorin", DetailCaption(), ListCaption()}) CloseLeftOpen(caption);
        if (shown_.valid()) shown_.wait();
        SecureSlots().ReleaseAll();
    }

    void AddSession(const std::string &host, const std::string &port, bool withUserCert) {
        // The server certificate always becomes the peer chain. The user certificate is added only
        // on request; otherwise ownChain stays empty, which the detail shows as an anonymous
        // session.
        auto *session = new FakeSession;
        session->peer = Fixture("server.der");
        ASSERT_FALSE(session->peer.empty());
        session->peerBin = {static_cast<int>(session->peer.size()), session->peer.data()};
        session->peerNode.bin = &session->peerBin;
        session->context.peerChain = &session->peerNode;
        if (withUserCert) {
            session->own = Fixture("user.der");
            session->ownBin = {static_cast<int>(session->own.size()), session->own.data()};
            session->ownNode.bin = &session->ownBin;
            session->context.ownChain = &session->ownNode;
        }
        SecureSlotTable &slots = SecureSlots();
        const std::string key = host + ":" + port;
        // The slot key is "host:port", for example "server.agency.example:443". A negative index
        // means the table refused the insert.
        const int index = slots.Insert(key);
        ASSERT_GE(index, 0);
        // The slot is filled under the table's lock and points at the fake's context, which the
        // table then frees through DestroyFake.
        std::lock_guard<std::mutex> guard(slots.Lock());
        SecureSlot &slot = slots.At(index);
        slot = {host, port, 0, key, &session->context, slots.Now(), slots.Now(), 1, 1};
    }

    HWND OpenList() {
        shown_ = std::async(std::launch::async, [] { return SessionListDialog(AgentInstance, nullptr); });
        return WaitForDialog(ListCaption());
    }

    // Selects the row and opens its detail.
    HWND More(HWND list, int row) {
        // A row of -1 selects nothing, so the detail opens for no selection. The command is posted
        // because the detail is modal.
        if (row >= 0) ListView_SetItemState(GetDlgItem(list, IDC_SESSION_LIST), row, LVIS_SELECTED, LVIS_SELECTED);
        PostMessageW(list, WM_COMMAND, IDC_SESSION_MORE, 0);
        return WaitForOther(DetailCaption(), list);
    }

    std::future<int> shown_;
};

TEST_F(SessionDialogsTest, NoSessionShowsAnEmptyListAndTheNoSessionStatus) {
    HWND list = OpenList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ListView_GetItemCount(GetDlgItem(list, IDC_SESSION_LIST)), 0);
    EXPECT_EQ(SessionListDialog(AgentInstance, nullptr), 0);  // one at a time

    // With no session selected the detail still opens, showing the no-session status and empty
    // fields, with both certificate buttons disabled.
    HWND detail = More(list, -1);
    ASSERT_NE(detail, nullptr);
    // An empty resource string would make the equality check below pass trivially, so it is ruled
    // out first.
    ASSERT_FALSE(Expected(IDS_SESSION_NONE).empty());
    EXPECT_EQ(Text(detail, IDC_SESSION_STATUS), Expected(IDS_SESSION_NONE));
    EXPECT_EQ(Text(detail, IDC_SESSION_START), "");
    EXPECT_EQ(Text(detail, IDC_SERVER_CERT_SUBJECT), "");
    EXPECT_FALSE(Enabled(detail, IDC_SERVER_CERT_DETAIL));
    EXPECT_FALSE(Enabled(detail, IDC_USER_CERT_DETAIL));
    Click(detail, IDOK);
    WaitGone(detail);
    Click(list, IDOK);
    EXPECT_TRUE(Ended(shown_));
}

TEST_F(SessionDialogsTest, SessionsWithAndWithoutTheUsersCertificate) {
    AddSession("server.agency.example", "443", true);
    AddSession("plain.agency.example", "8443", false);
    HWND list = OpenList();
    ASSERT_NE(list, nullptr);
    HWND rows = GetDlgItem(list, IDC_SESSION_LIST);
    ASSERT_EQ(ListView_GetItemCount(rows), 2);
    char text[128] = "";
    // The first row's text is the first session's key, in insertion order.
    ListView_GetItemText(rows, 0, 0, text, sizeof text);
    EXPECT_STREQ(text, "server.agency.example:443");

    HWND detail = More(list, 0);
    ASSERT_NE(detail, nullptr);
    // The status depends on whether the session has an own chain: the user-certificate text here,
    // the anonymous text for the second row.
    EXPECT_EQ(Text(detail, IDC_SESSION_STATUS), Expected(IDS_SESSION_USER_CERT));
    EXPECT_NE(Text(detail, IDC_SERVER_CERT_SUBJECT).find("server.agency.example"), std::string::npos);
    EXPECT_NE(Text(detail, IDC_USER_CERT_SUBJECT).find("Hong Gildong"), std::string::npos);
    // The traffic line shows the seeded received-byte count of 1200.
    EXPECT_NE(WideText(detail, IDC_SESSION_TRAFFIC).find(L"1200"), std::wstring::npos);
    EXPECT_NE(Text(detail, IDC_SESSION_START), "");
    EXPECT_TRUE(Enabled(detail, IDC_SERVER_CERT_DETAIL));
    EXPECT_TRUE(Enabled(detail, IDC_USER_CERT_DETAIL));
    Click(detail, IDOK);
    WaitGone(detail);

    // Row 0 is deselected so that only row 1 is selected when its detail opens.
    ListView_SetItemState(rows, 0, 0, LVIS_SELECTED);
    detail = More(list, 1);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(Text(detail, IDC_SESSION_STATUS), Expected(IDS_SESSION_ANONYMOUS));
    EXPECT_EQ(Text(detail, IDC_USER_CERT_SUBJECT), "");
    EXPECT_FALSE(Enabled(detail, IDC_USER_CERT_DETAIL));
    EXPECT_TRUE(Enabled(detail, IDC_SERVER_CERT_DETAIL));
    Click(detail, IDOK);
    WaitGone(detail);
    Click(list, IDOK);
    EXPECT_TRUE(Ended(shown_));
}

TEST_F(SessionDialogsTest, DeleteClearsTheCountersAndFreesTheSelectedSession) {
    AddSession("server.agency.example", "443", true);
    HWND list = OpenList();
    ASSERT_NE(list, nullptr);
    HWND rows = GetDlgItem(list, IDC_SESSION_LIST);
    Click(list, IDC_SESSION_DELETE);  // nothing selected: the counters only
    EXPECT_EQ(g_sslBytesReceived.load(), 0);
    EXPECT_EQ(g_sslBytesSent.load(), 0);
    EXPECT_EQ(ListView_GetItemCount(rows), 1);

    ListView_SetItemState(rows, 0, LVIS_SELECTED, LVIS_SELECTED);
    Click(list, IDC_SESSION_DELETE);
    // With a row selected, Delete also removes its row and its slot, so a lookup by key gives -1.
    EXPECT_EQ(ListView_GetItemCount(rows), 0);
    EXPECT_EQ(SecureSlots().Lookup("server.agency.example:443"), -1);
    Click(list, IDOK);
    EXPECT_TRUE(Ended(shown_));
}

TEST_F(SessionDialogsTest, SessionGoneSinceTheListWasFilledGivesInvalidAddress) {
    AddSession("server.agency.example", "443", false);
    HWND list = OpenList();
    ASSERT_NE(list, nullptr);
    // The slot is removed after the list was filled, so More on that row finds no session and
    // shows a message box captioned "Korvan Pelorin" instead of the detail.
    SecureSlots().Delete("server.agency.example:443");  // as the reaper would
    ListView_SetItemState(GetDlgItem(list, IDC_SESSION_LIST), 0, LVIS_SELECTED, LVIS_SELECTED);
    PostMessageW(list, WM_COMMAND, IDC_SESSION_MORE, 0);
    HWND box = WaitForDialog(L"Korvan Pelorin");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Text(box, 0xFFFF), Expected(IDS_INVALID_ADDRESS));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    WaitGone(box);
    Click(list, IDOK);
    EXPECT_TRUE(Ended(shown_));
}

TEST(SessionDetailDialog, CertificateThatDoesNotDecodeShowsNothing) {
    uint8_t garbage[] = {0x30, 0x03, 0x02, 0x01, 0x00};
    BIN der{sizeof garbage, garbage};
    // No thread is needed: the call returns -1 at once, and a shown modal dialog would have
    // blocked this thread.
    EXPECT_EQ(SessionDetailDialog(GetModuleHandleA(nullptr), nullptr, 1, 0, &der, nullptr), -1);
}

}  // namespace
