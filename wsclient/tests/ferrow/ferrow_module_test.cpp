// Ferrow.ocx's module start and end as a host thread sees them: the start (a class object
// handed out) initialises COM for the thread and loads Gondalet; both stay while the file is
// merely unused, and the end gives them back when the host asks whether the file may be
// unloaded and is told it may, on the thread that took the count. Unloading the file itself
// (DllMain, under the loader lock) releases and uninitialises nothing.
#include <windows.h>
#include <objbase.h>
#include <unknwn.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

const CLSID kFerrowControl = {0x4C608321, 0x2D60, 0x4652, {0xA0, 0x3E, 0xD3, 0xCA, 0x91, 0x0C, 0xD0, 0x70}};
const CLSID kUnknownClass = {0x4C608321, 0x2D60, 0x4652, {0xA0, 0x3E, 0xD3, 0xCA, 0x91, 0x0C, 0xD0, 0x71}};

enum class Com { None, Apartment, Multithreaded };

// What this thread has of COM, probed without changing it: asking for the multithreaded
// model is refused on an apartment thread and undone at once elsewhere.
Com ThreadCom() {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (hr == RPC_E_CHANGED_MODE) return Com::Apartment;
    if (SUCCEEDED(hr)) CoUninitialize();
    return hr == S_FALSE ? Com::Multithreaded : Com::None;
}

std::wstring BesideThisProgram(const wchar_t *name) {
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1) + name;
}

bool GondaletLoaded() {
    return GetModuleHandleW(L"Gondalet.dll") != nullptr;
}
bool ControlFileLoaded() {
    return GetModuleHandleW(L"Ferrow.ocx") != nullptr;
}

// Ferrow.ocx loaded by the host, with the two entries COM calls.
struct ControlFile {
    using GetClassObjectEntry = HRESULT(WINAPI *)(REFCLSID, REFIID, void **);
    using CanUnloadNowEntry = HRESULT(WINAPI *)();

    HMODULE module = nullptr;
    GetClassObjectEntry getClassObject = nullptr;
    CanUnloadNowEntry canUnloadNow = nullptr;

    bool Load() {
        module = LoadLibraryW(BesideThisProgram(L"Ferrow.ocx").c_str());
        if (!module) return false;
        getClassObject = reinterpret_cast<GetClassObjectEntry>(
            reinterpret_cast<void *>(GetProcAddress(module, "DllGetClassObject")));
        canUnloadNow =
            reinterpret_cast<CanUnloadNowEntry>(reinterpret_cast<void *>(GetProcAddress(module, "DllCanUnloadNow")));
        return getClassObject && canUnloadNow;
    }
    // A control made through the class object, which is released at once.
    IUnknown *NewControl() const {
        IClassFactory *factory = nullptr;
        if (getClassObject(kFerrowControl, IID_IClassFactory, reinterpret_cast<void **>(&factory)) != S_OK)
            return nullptr;
        IUnknown *control = nullptr;
        factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void **>(&control));
        factory->Release();
        return control;
    }
};

class FerrowModule : public testing::Test {
protected:
    void SetUp() override {
        // Gondalet.dll must be beside the control: a missing one would stop the start at its box.
        ASSERT_NE(GetFileAttributesW(BesideThisProgram(L"Gondalet.dll").c_str()), INVALID_FILE_ATTRIBUTES);
        ASSERT_FALSE(GondaletLoaded());
    }
};

// A host thread's own COM, taken before it uses the control.
void HostCom(Com host) {
    if (host != Com::None)
        CoInitializeEx(nullptr, host == Com::Apartment ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED);
}

// Whether this thread holds just one count of COM of the given model (none for Com::None):
// given back for a moment, the thread has no COM left, and CoInitialize would answer S_OK.
bool HoldsOneCount(Com model) {
    if (ThreadCom() != model) return false;
    if (model == Com::None) return true;
    CoUninitialize();
    const bool none = ThreadCom() == Com::None;
    HostCom(model);
    return none;
}

const char *Named(Com host) {
    return host == Com::None ? "host without COM" : host == Com::Apartment ? "apartment host" : "multithreaded host";
}

TEST_F(FerrowModule, GondaletStaysWhileTheFileIsUnusedAndTheUnloadAnswerEndsTheModule) {
    for (const Com host : {Com::None, Com::Apartment}) {
        std::thread([host] {
            SCOPED_TRACE(Named(host));  // traces are the thread's own
            HostCom(host);
            ControlFile file;
            ASSERT_TRUE(file.Load());
            EXPECT_EQ(ThreadCom(), host);  // loading alone starts nothing
            void *none = nullptr;
            EXPECT_EQ(file.getClassObject(kUnknownClass, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
            EXPECT_FALSE(GondaletLoaded());  // nor does a class the file lacks
            EXPECT_EQ(ThreadCom(), host);

            // Twice: a host that keeps the file after the answer starts the module again.
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE(round);
                IUnknown *control = file.NewControl();
                ASSERT_NE(control, nullptr);
                EXPECT_TRUE(GondaletLoaded());
                EXPECT_EQ(ThreadCom(), Com::Apartment);
                EXPECT_EQ(file.canUnloadNow(), S_FALSE);
                EXPECT_TRUE(GondaletLoaded());

                // A page that drops its last control and makes another finds Gondalet as it was.
                control->Release();
                EXPECT_TRUE(GondaletLoaded());
                control = file.NewControl();
                ASSERT_NE(control, nullptr);
                control->Release();
                EXPECT_TRUE(GondaletLoaded());
                EXPECT_EQ(ThreadCom(), Com::Apartment);

                EXPECT_EQ(file.canUnloadNow(), S_OK);
                EXPECT_FALSE(GondaletLoaded());
                EXPECT_TRUE(HoldsOneCount(host));
                EXPECT_EQ(file.canUnloadNow(), S_OK);  // asked again: nothing more to give back
                EXPECT_TRUE(HoldsOneCount(host));
            }
            FreeLibrary(file.module);
            EXPECT_FALSE(ControlFileLoaded());
            if (host != Com::None) CoUninitialize();
            EXPECT_EQ(ThreadCom(), Com::None);
        }).join();
    }
}

TEST_F(FerrowModule, AnUnloadAnswerAskedOnAnotherThreadGivesNoComBackThere) {
    // Started on a thread whose COM the start counted: only that thread can give the count
    // back, so elsewhere the file is kept until it asks. Started on a multithreaded thread,
    // whose CoInitialize is refused, nothing is owed and any thread may end the module.
    struct Case {
        Com starter;
        HRESULT elsewhere;
    };
    for (const Case c : {Case{Com::None, S_FALSE}, Case{Com::Multithreaded, S_OK}}) {
        std::thread([c] {
            SCOPED_TRACE(Named(c.starter));
            HostCom(c.starter);
            ControlFile file;
            ASSERT_TRUE(file.Load());
            IUnknown *control = file.NewControl();
            ASSERT_NE(control, nullptr);
            ASSERT_TRUE(GondaletLoaded());
            const Com started = ThreadCom();

            // The last control goes away, and the unload answer is asked, on a thread with
            // COM of its own.
            std::thread([&file, control, c] {
                SCOPED_TRACE(Named(c.starter));
                ASSERT_EQ(CoInitialize(nullptr), S_OK);
                control->Release();
                EXPECT_TRUE(GondaletLoaded());
                EXPECT_EQ(file.canUnloadNow(), c.elsewhere);
                EXPECT_EQ(GondaletLoaded(), c.elsewhere == S_FALSE);
                EXPECT_TRUE(HoldsOneCount(Com::Apartment));
                CoUninitialize();
            }).join();
            EXPECT_EQ(ThreadCom(), started);

            EXPECT_EQ(file.canUnloadNow(), S_OK);
            EXPECT_FALSE(GondaletLoaded());
            EXPECT_TRUE(HoldsOneCount(c.starter));
            FreeLibrary(file.module);
            if (c.starter != Com::None) CoUninitialize();
        }).join();
    }
}

TEST_F(FerrowModule, UnloadingTheFileReleasesAndUninitialisesNothing) {
    // A host that unloads the file while a control of it still lives: what the module started
    // stays as it is, since nothing of it may end under the loader lock.
    std::thread([] {
        ControlFile file;
        ASSERT_TRUE(file.Load());
        IUnknown *kept = file.NewControl();
        ASSERT_NE(kept, nullptr);
        ASSERT_TRUE(GondaletLoaded());
        ASSERT_EQ(ThreadCom(), Com::Apartment);

        FreeLibrary(file.module);
        EXPECT_FALSE(ControlFileLoaded());
        EXPECT_TRUE(GondaletLoaded());
        EXPECT_TRUE(HoldsOneCount(Com::Apartment));  // the start's count, still owed

        // What the module kept is the test's to give back.
        if (HMODULE gondalet = GetModuleHandleW(L"Gondalet.dll")) FreeLibrary(gondalet);
        if (ThreadCom() == Com::Apartment) CoUninitialize();
    }).join();
}

}  // namespace
