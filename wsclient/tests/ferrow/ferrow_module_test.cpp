// Ferrow.ocx's module start and end as a host thread sees them: the start (the first class
// object handed out) initialises COM for the thread and loads Gondalet; the end gives both
// back, on the thread that took them, when the last object goes away or the host asks
// whether the file may be unloaded. Unloading the file itself (DllMain, under the loader
// lock) releases and uninitialises nothing.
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

TEST_F(FerrowModule, TheLastReleaseGivesBackGondaletAndTheThreadsComBeforeTheFileIsUnloaded) {
    // A host thread without COM of its own, and one that initialised it first.
    for (const Com host : {Com::None, Com::Apartment}) {
        SCOPED_TRACE(host == Com::None ? "host without COM" : "host with COM");
        std::thread([host] {
            if (host == Com::Apartment) { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
            ControlFile file;
            ASSERT_TRUE(file.Load());
            EXPECT_EQ(ThreadCom(), host);  // loading alone starts nothing
            void *none = nullptr;
            EXPECT_EQ(file.getClassObject(kUnknownClass, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
            EXPECT_FALSE(GondaletLoaded());  // nor does a class the file lacks
            EXPECT_EQ(ThreadCom(), host);

            // Twice: the module ended by the last release starts again for the next object.
            for (int round = 0; round < 2; ++round) {
                IUnknown *control = file.NewControl();
                ASSERT_NE(control, nullptr);
                EXPECT_TRUE(GondaletLoaded());
                EXPECT_EQ(ThreadCom(), Com::Apartment);
                EXPECT_EQ(file.canUnloadNow(), S_FALSE);

                control->Release();
                EXPECT_TRUE(ControlFileLoaded());
                EXPECT_FALSE(GondaletLoaded());
                EXPECT_EQ(ThreadCom(), host);
                EXPECT_EQ(file.canUnloadNow(), S_OK);
                EXPECT_EQ(ThreadCom(), host);
            }
            FreeLibrary(file.module);
            EXPECT_FALSE(ControlFileLoaded());
            if (host == Com::Apartment) {
                // The host's own count was the last one.
                CoUninitialize();
                EXPECT_EQ(ThreadCom(), Com::None);
            }
        }).join();
    }
}

TEST_F(FerrowModule, ComIsGivenBackOnTheThreadThatTookIt) {
    std::thread([] {
        ControlFile file;
        ASSERT_TRUE(file.Load());
        IUnknown *control = file.NewControl();
        ASSERT_NE(control, nullptr);
        // The last object goes away on another thread: Gondalet is released there, but this
        // thread's count can only be given back here, when the host asks to unload.
        std::thread([control] {
            control->Release();
            EXPECT_FALSE(GondaletLoaded());
            EXPECT_EQ(ThreadCom(), Com::None);
        }).join();
        EXPECT_EQ(ThreadCom(), Com::Apartment);
        EXPECT_EQ(file.canUnloadNow(), S_OK);
        EXPECT_EQ(ThreadCom(), Com::None);
        FreeLibrary(file.module);
    }).join();
}

TEST_F(FerrowModule, UnloadingTheFileReleasesAndUninitialisesNothing) {
    // A host that unloads the file while an object of it still lives: what the module started
    // stays as it is, since nothing of it may end under the loader lock.
    std::thread([] {
        ControlFile file;
        ASSERT_TRUE(file.Load());
        IClassFactory *kept = nullptr;
        ASSERT_EQ(file.getClassObject(kFerrowControl, IID_IClassFactory, reinterpret_cast<void **>(&kept)), S_OK);
        ASSERT_TRUE(GondaletLoaded());
        ASSERT_EQ(ThreadCom(), Com::Apartment);

        FreeLibrary(file.module);
        EXPECT_FALSE(ControlFileLoaded());
        EXPECT_TRUE(GondaletLoaded());
        EXPECT_EQ(ThreadCom(), Com::Apartment);

        // What the module kept is the test's to give back.
        if (HMODULE gondalet = GetModuleHandleW(L"Gondalet.dll")) FreeLibrary(gondalet);
        if (ThreadCom() == Com::Apartment) CoUninitialize();
    }).join();
}

}  // namespace
