// Ferrow.ocx's module start and end as a host thread sees them: the start (the first class
// object) initialises COM for the thread, and the module's unloading ends it again.
#include <windows.h>
#include <objbase.h>
#include <unknwn.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

const CLSID kFerrowControl = {0x4C608321, 0x2D60, 0x4652, {0xA0, 0x3E, 0xD3, 0xCA, 0x91, 0x0C, 0xD0, 0x70}};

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

using GetClassObject = HRESULT(WINAPI *)(REFCLSID, REFIID, void **);

TEST(FerrowModule, StartInitialisesComForTheThreadAndTheModuleEndEndsIt) {
    // Gondalet.dll must be beside the control: a missing one would stop the start at its box.
    ASSERT_NE(GetFileAttributesW(BesideThisProgram(L"Gondalet.dll").c_str()), INVALID_FILE_ATTRIBUTES);
    std::thread([] {
        ASSERT_EQ(ThreadCom(), Com::None);
        HMODULE control = LoadLibraryW(BesideThisProgram(L"Ferrow.ocx").c_str());
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(ThreadCom(), Com::None);  // loading alone starts nothing

        const auto getClassObject =
            reinterpret_cast<GetClassObject>(reinterpret_cast<void *>(GetProcAddress(control, "DllGetClassObject")));
        ASSERT_NE(getClassObject, nullptr);
        IClassFactory *factory = nullptr;
        ASSERT_EQ(getClassObject(kFerrowControl, IID_IClassFactory, reinterpret_cast<void **>(&factory)), S_OK);
        factory->Release();
        EXPECT_EQ(ThreadCom(), Com::Apartment);

        FreeLibrary(control);
        EXPECT_EQ(GetModuleHandleW(L"Ferrow.ocx"), nullptr);
        EXPECT_EQ(ThreadCom(), Com::None);
    }).join();

    // On a thread the host initialised, the start's own count is given back and the host's
    // kept.
    std::thread([] {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        HMODULE control = LoadLibraryW(BesideThisProgram(L"Ferrow.ocx").c_str());
        ASSERT_NE(control, nullptr);
        const auto getClassObject =
            reinterpret_cast<GetClassObject>(reinterpret_cast<void *>(GetProcAddress(control, "DllGetClassObject")));
        IClassFactory *factory = nullptr;
        ASSERT_EQ(getClassObject(kFerrowControl, IID_IClassFactory, reinterpret_cast<void **>(&factory)), S_OK);
        factory->Release();
        FreeLibrary(control);
        EXPECT_EQ(ThreadCom(), Com::Apartment);
        CoUninitialize();
        EXPECT_EQ(ThreadCom(), Com::None);
    }).join();
}

}  // namespace
