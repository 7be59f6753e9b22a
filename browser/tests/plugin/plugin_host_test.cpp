// NPKorvanPLS.dll in a test host that plays the browser: it loads the module, hands it a
// browser table and a Java runtime table that record every call, and stands in for the
// agent's window in this process (or starts the stand-in agent program as Pelorin.exe).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plugin_api.h"
#include "plugin_instance.h"

namespace {

namespace fs = std::filesystem;
using npkorvan::InstanceRecord;

// ---- The browser's memory, counted -------------------------------------------------------

struct BrowserMemory {
    // Blocks handed out by MemAlloc and not yet freed; TearDown requires zero, so every block the
    // plug-in takes must be back by the time it is unloaded.
    int live = 0;
    // While set, MemAlloc answers null without counting, as a browser out of memory would.
    bool exhausted = false;
} g_memory;

// The browser's allocator in the table SetUp hands the plug-in; each call that gets past the
// exhausted check raises live by one.
void *MemAlloc(std::uint32_t size) {
    if (g_memory.exhausted) return nullptr;
    ++g_memory.live;
    return std::malloc(size);
}

// Lowers the count for each block returned, balancing MemAlloc.
void MemFree(void *block) {
    --g_memory.live;
    std::free(block);
}

// ---- A Java runtime that records its calls -------------------------------------------------

struct FakeObject {
    // Read back by TextOf and the string functions; a ref is simply a pointer to one of these.
    std::string text;  // class name or string contents
};

// Records the plug-in's Java calls as text lines in calls, in order, for tests to compare with
// whole expected lists. objects owns every made object so refs stay valid to the end of the test,
// missingClasses lists the class names FindClass answers with null, ids numbers member keys, and
// peer is what CallIntMethod returns.
struct FakeJava {
    std::vector<std::string> calls;
    std::vector<std::unique_ptr<FakeObject>> objects;
    std::vector<std::string> missingClasses;
    std::map<std::string, JavaMemberId> ids;
    JavaInt peer = 0;

    // The object lives on the heap under a unique_ptr, so its address, used as the ref, does not
    // move as the vector grows.
    JavaRef Make(std::string text) {
        objects.push_back(std::make_unique<FakeObject>(FakeObject{std::move(text)}));
        return objects.back().get();
    }
} * g_java;

// A null ref reads as "null", so a null reaching a recorded call shows in the text.
std::string TextOf(JavaRef ref) {
    return ref ? static_cast<FakeObject *>(ref)->text : "null";
}

// Each successful lookup makes a new object named after the class, so a class ref's text is the
// name looked up.
JavaRef FindClass(JavaEnv *, const char *name) {
    g_java->calls.push_back(std::string("findClass ") + name);
    for (const std::string &missing : g_java->missingClasses)
        if (missing == name) return nullptr;
    return g_java->Make(name);
}

// Only recorded: nothing is raised and nothing checks for an exception afterwards.
void ThrowNew(JavaEnv *, JavaRef cls, const char *message) {
    g_java->calls.push_back("throwNew " + TextOf(cls) + " " + message);
}

// A global ref is the object itself; GetGlobalRef below returns it unchanged.
JavaGlobalRef NewGlobalRef(JavaEnv *, JavaRef object) {
    g_java->calls.push_back("newGlobalRef " + TextOf(object));
    return object;
}

// Only recorded; the object stays owned by FakeJava until the test ends.
void DisposeGlobalRef(JavaEnv *, JavaGlobalRef ref) {
    g_java->calls.push_back("disposeGlobalRef " + TextOf(ref));
}

JavaRef GetGlobalRef(JavaEnv *, JavaGlobalRef ref) {
    return ref;
}

// The key is class text, name and signature, e.g. "ProxyPlugin.<init> ()V", recorded after the
// kind prefix. emplace keeps an existing entry, so a repeated lookup gets the same id, while a new
// key gets the map's size before insertion plus one: the first key 1, the second 2.
JavaMemberId MemberId(const char *kind, JavaRef cls, const char *name, const char *signature) {
    const std::string key = TextOf(cls) + "." + name + " " + signature;
    g_java->calls.push_back(kind + key);
    return g_java->ids.emplace(key, static_cast<JavaMemberId>(g_java->ids.size() + 1)).first->second;
}

JavaMemberId GetMethodId(JavaEnv *, JavaRef cls, const char *name, const char *signature) {
    return MemberId("method ", cls, name, signature);
}

JavaMemberId GetFieldId(JavaEnv *, JavaRef cls, const char *name, const char *signature) {
    return MemberId("field ", cls, name, signature);
}

// Whatever method is asked for, the answer is peer; the print test sets it to choose which
// instance the plug-in finds.
JavaInt CallIntMethod(JavaEnv *, JavaRef object, JavaMemberId method) {
    g_java->calls.push_back("callIntMethod " + TextOf(object) + " " + std::to_string(method));
    return g_java->peer;
}

// Points into the object's own text, so no copy is made and nothing needs releasing while the
// object lives.
const char *GetStringUtfChars(JavaEnv *, JavaRef string) {
    return static_cast<FakeObject *>(string)->text.data();
}

// Length in bytes, the size of the stored text.
JavaInt GetStringUtfLength(JavaEnv *, JavaRef string) {
    return static_cast<JavaInt>(static_cast<FakeObject *>(string)->text.size());
}

// Reads exactly length bytes and records them in brackets, so an empty string shows as
// "newStringUtf []".
JavaRef NewStringUtf(JavaEnv *, const char *bytes, JavaInt length) {
    g_java->calls.push_back("newStringUtf [" + std::string(bytes, length) + "]");
    return g_java->Make(std::string(bytes, length));
}

// Aggregate initialisation fills members in declaration order, so these functions must stay in the
// order JavaEnvTable declares its members.
const JavaEnvTable kJavaTable{FindClass,         ThrowNew,           NewGlobalRef, DisposeGlobalRef,
                              GetGlobalRef,      GetMethodId,        GetFieldId,   CallIntMethod,
                              GetStringUtfChars, GetStringUtfLength, NewStringUtf};
// A JavaEnv points to the table; the plug-in and the tests pass &g_javaEnv as the environment.
JavaEnv g_javaEnv = &kJavaTable;

// Every call returns the same environment.
JavaEnv *GetJavaEnv() {
    return &g_javaEnv;
}

// ---- The agent's window in this process ----------------------------------------------------

std::vector<std::string> g_agentMessages;

// Records what the plug-in sends the agent. WM_COPYDATA becomes "copydata <dwData> <wParam>
// <bytes>" with all cbData bytes, zero bytes included, so a 256-byte host block is compared whole,
// and it answers 1. Messages from WM_USER up become "msg <message> <wParam> <lParam>" and answer
// 0; anything else goes to the default procedure.
LRESULT CALLBACK AgentProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto *copy = reinterpret_cast<const COPYDATASTRUCT *>(lParam);
        const auto *bytes = static_cast<const char *>(copy->lpData);
        g_agentMessages.push_back("copydata " + std::to_string(copy->dwData) + " " + std::to_string(wParam) + " " +
                                  std::string(bytes, copy->cbData));
        return 1;
    }
    if (message >= WM_USER) {
        g_agentMessages.push_back("msg " + std::to_string(message) + " " + std::to_string(wParam) + " " +
                                  std::to_string(lParam));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Puts a window with the agent's class name and title in this process for as long as the object
// lives, so the plug-in's search for the agent finds it. Construction clears g_agentMessages, so a
// test sees only what arrives while the window exists; destruction destroys the window and
// unregisters the class so the next test can register it again and FindWindowA no longer finds it.
// Copying is deleted, since two copies would destroy one window twice.
class AgentWindow {
public:
    AgentWindow() {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = AgentProcedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "Pelorin";
        RegisterClassA(&windowClass);
        window_ = CreateWindowA("Pelorin", "Pelorin", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
        g_agentMessages.clear();
    }
    ~AgentWindow() {
        DestroyWindow(window_);
        UnregisterClassA("Pelorin", GetModuleHandleA(nullptr));
    }
    AgentWindow(const AgentWindow &) = delete;
    AgentWindow &operator=(const AgentWindow &) = delete;

private:
    HWND window_;
};

// ---- The plug-in, loaded as a browser loads it ---------------------------------------------

using GetEntryPoints = PluginError(WINAPI *)(PluginFunctionTable *);
using Initialize = PluginError(WINAPI *)(BrowserFunctionTable *);
using Shutdown = PluginError(WINAPI *)();
using SetHostNameStub = void (*)(JavaEnv *, const JavaValue *, JavaValue *);
using PrintToStdout = void (*)(JavaEnv *, JavaRef, JavaRef);
using UseClass = JavaRef (*)(JavaEnv *);

// Each test gets a fresh FakeJava and memory count, the module freshly loaded, a browser table
// with this file's allocator and environment, and ProgramFiles pointed at an empty folder of its
// own. TearDown shuts the plug-in down, unloads it, removes the folder and checks that no browser
// memory is left live.
class PluginHost : public ::testing::Test {
protected:
    void SetUp() override {
        // The free functions reach the runtime through g_java, so it must point at this test's
        // object before the plug-in makes any Java call.
        java_ = std::make_unique<FakeJava>();
        g_java = java_.get();
        // A previous test may have left exhausted set or live nonzero.
        g_memory = {};
        // Loaded by name, as a browser loads a plug-in; if it fails, the ASSERT stops SetUp and
        // the test body is skipped.
        module_ = LoadLibraryA("NPKorvanPLS.dll");
        ASSERT_NE(module_, nullptr);
        browser_.size = sizeof browser_;
        browser_.version = kPluginApiVersion;
        browser_.memAlloc = MemAlloc;
        browser_.memFree = MemFree;
        browser_.getJavaEnv = GetJavaEnv;
        // Named after the process, so runs in separate processes do not share one folder.
        emptyFolder_ = fs::temp_directory_path() / ("npkorvan-" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(emptyFolder_);
        // No agent is installed unless a test puts one there.
        SetEnvironmentVariableA("ProgramFiles", emptyFolder_.string().c_str());
    }

    // NP_Shutdown runs here even when the test has already called it, so the plug-in must accept a
    // second shutdown; the memory check comes last, after the module is gone.
    void TearDown() override {
        Export<Shutdown>("NP_Shutdown")();
        FreeLibrary(module_);
        fs::remove_all(emptyFolder_);
        EXPECT_EQ(g_memory.live, 0);
    }

    template <typename F>
    F Export(const char *name) {
        return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(module_, name)));
    }

    // Entry points, then initialisation with the given browser version.
    PluginError Load(std::uint16_t version = kPluginApiVersion) {
        EXPECT_EQ(Export<GetEntryPoints>("NP_GetEntryPoints")(&plugin_), kPluginOk);
        // Set before NP_Initialize, which tests call with versions the plug-in refuses as well as
        // accepts; each Load calls NP_GetEntryPoints again first.
        browser_.version = version;
        return Export<Initialize>("NP_Initialize")(&browser_);
    }

    // The MIME type is the one the module's version block registers.
    PluginError New(PluginInstance &instance) {
        return plugin_.newInstance("application/x-Brennic-KorvanPLS", &instance, 1, 0, nullptr, nullptr, nullptr);
    }

    // pluginData is the InstanceRecord the plug-in made for the instance, valid only between New
    // and destroyInstance.
    static InstanceRecord &Record(PluginInstance &instance) {
        return *static_cast<InstanceRecord *>(instance.pluginData);
    }

    std::unique_ptr<FakeJava> java_;
    HMODULE module_ = nullptr;
    BrowserFunctionTable browser_{};
    PluginFunctionTable plugin_{};
    // Also serves as ProgramFiles for the plug-in.
    fs::path emptyFolder_;
};

TEST_F(PluginHost, EntryPointsFillTheTableForApi09) {
    // A null table is refused by both entry points before anything is initialised.
    EXPECT_EQ(Export<GetEntryPoints>("NP_GetEntryPoints")(nullptr), kPluginInvalidFunctionTable);
    EXPECT_EQ(Export<Initialize>("NP_Initialize")(nullptr), kPluginInvalidFunctionTable);
    ASSERT_EQ(Load(), kPluginOk);
    EXPECT_EQ(plugin_.version, 9);
    EXPECT_EQ(plugin_.handleEvent, nullptr);
    ASSERT_NE(plugin_.urlNotify, nullptr);
    PluginInstance instance{};
    PluginStream stream{};
    char bytes[4] = "abc";
    // These calls work on an instance New never made; write answers the full length, 3, as
    // consumed.
    EXPECT_EQ(plugin_.writeReady(&instance, &stream), 0x0FFFFFFF);
    EXPECT_EQ(plugin_.write(&instance, &stream, 0, 3, bytes), 3);
    EXPECT_EQ(plugin_.write(nullptr, &stream, 0, 3, bytes), kPluginInvalidInstance);
    std::uint16_t type = 0;
    EXPECT_EQ(plugin_.newStream(&instance, "text/plain", &stream, 0, &type), kPluginOk);
    EXPECT_EQ(plugin_.newStream(nullptr, "text/plain", &stream, 0, &type), kPluginInvalidInstance);
    EXPECT_EQ(plugin_.destroyStream(&instance, &stream, 0), kPluginOk);
    EXPECT_EQ(plugin_.destroyStream(nullptr, &stream, 0), kPluginInvalidInstance);
    EXPECT_EQ(plugin_.newInstance("x", nullptr, 1, 0, nullptr, nullptr, nullptr), kPluginInvalidInstance);
    EXPECT_EQ(plugin_.destroyInstance(nullptr, nullptr), kPluginInvalidInstance);
    EXPECT_EQ(plugin_.setWindow(nullptr, nullptr), kPluginInvalidInstance);

    // print gets a full-page request with pluginPrinted set true and must clear it.
    PluginPrintRequest full{};
    full.mode = kPrintFullPage;
    full.fullPage.pluginPrinted = true;
    plugin_.print(&instance, &full);
    EXPECT_FALSE(full.fullPage.pluginPrinted);
}

// What a browser reads from the module's version block before loading it.
TEST(PluginRegistration, TheVersionBlockNamesTheMimeTypeAndFileExtension) {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    // Reads the module next to the test program, not one found along the DLL search path.
    const std::string dll = (fs::path(path).parent_path() / "NPKorvanPLS.dll").string();
    DWORD ignored = 0;
    // The size is 0 when the file has no version block, leaving the vector empty.
    std::vector<char> block(GetFileVersionInfoSizeA(dll.c_str(), &ignored));
    ASSERT_FALSE(block.empty());
    ASSERT_TRUE(GetFileVersionInfoA(dll.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));
    const std::map<std::string, std::string> expected{
        {"MIMEType", "application/x-Brennic-KorvanPLS"},
        {"FileExtents", "kpls"},
        {"FileOpenName", "Korvan Pelorin Plugin File (*.kpls)"},
        {"FileDescription", "Korvan Pelorin Plug-in v.1.2.7"},
        {"ProductName", "Korvan Pelorin Plug-in"},
        {"InternalName", "NPKorvanPLS"},
        {"OriginalFilename", "NPKorvanPLS.dll"},
    };
    for (const auto &[name, value] : expected) {
        char *text = nullptr;
        UINT length = 0;
        // 040904e4 names the string table's language and code page; the values are found only
        // under the identifier the module's table uses.
        const std::string key = "\\StringFileInfo\\040904e4\\" + name;
        ASSERT_TRUE(VerQueryValueA(block.data(), key.c_str(), reinterpret_cast<void **>(&text), &length)) << name;
        EXPECT_STREQ(text, value.c_str()) << name;
    }
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void **>(&fixed), &length));
    // The fixed version packs 1 and 2 into the high words and 7 and 0 into the low, matching the
    // description's v.1.2.7.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00070000u);
}

TEST_F(PluginHost, InitialisationBindsTheJavaClassesOnlyFromApi09) {
    // Load runs three times without a shutdown: 0x0100 is refused, 0x0008 is accepted but binds
    // nothing, and only 0x0009 binds the classes.
    EXPECT_EQ(Load(0x0100), kPluginIncompatibleVersion);
    EXPECT_EQ(Load(0x0008), kPluginOk);
    EXPECT_EQ(plugin_.javaClass, nullptr);
    EXPECT_EQ(plugin_.urlNotify, nullptr);
    EXPECT_TRUE(java_->calls.empty());

    ASSERT_EQ(Load(0x0009), kPluginOk);
    ASSERT_NE(plugin_.javaClass, nullptr);
    EXPECT_EQ(TextOf(plugin_.javaClass), "ProxyPlugin");
    // The base class is looked up, pinned by a global ref and its members resolved before
    // ProxyPlugin is; the order is compared whole.
    const std::vector<std::string> expected{
        "findClass netscape/plugin/Plugin",
        "newGlobalRef netscape/plugin/Plugin",
        "field netscape/plugin/Plugin.peer I",
        "field netscape/plugin/Plugin.window Lnetscape/javascript/JSObject;",
        "method netscape/plugin/Plugin.getPeer ()I",
        "method netscape/plugin/Plugin.init ()V",
        "method netscape/plugin/Plugin.destroy ()V",
        "method netscape/plugin/Plugin.isActive ()Z",
        "method netscape/plugin/Plugin.getWindow ()Lnetscape/javascript/JSObject;",
        "method netscape/plugin/Plugin.<init> ()V",
        "findClass ProxyPlugin",
        "newGlobalRef ProxyPlugin",
        "method ProxyPlugin.<init> ()V",
        "method ProxyPlugin.SetHostName (Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;",
        "method ProxyPlugin.UnloadPelorin ()V",
    };
    EXPECT_EQ(java_->calls, expected);

    // Bound once: a second use looks nothing up.
    java_->calls.clear();
    // use_ProxyPlugin hands back the cached class without any lookup.
    EXPECT_EQ(TextOf(Export<UseClass>("use_ProxyPlugin")(&g_javaEnv)), "ProxyPlugin");
    EXPECT_TRUE(java_->calls.empty());

    Export<Shutdown>("NP_Shutdown")();
    // Shutdown releases the two global refs in the reverse of the order they were taken.
    EXPECT_EQ(java_->calls,
              (std::vector<std::string>{"disposeGlobalRef ProxyPlugin", "disposeGlobalRef netscape/plugin/Plugin"}));
    // Released: the next use looks the class up again.
    java_->calls.clear();
    Export<UseClass>("use_ProxyPlugin")(&g_javaEnv);
    // With the cache released, a use starts with a fresh lookup.
    EXPECT_EQ(java_->calls.front(), "findClass ProxyPlugin");
    Export<void (*)(JavaEnv *)>("unuse_ProxyPlugin")(&g_javaEnv);
}

TEST_F(PluginHost, AMissingClassRaisesClassNotFound) {
    java_->missingClasses = {"ProxyPlugin"};
    ASSERT_EQ(Load(), kPluginOk);
    // A missing class leaves javaClass null, yet initialisation still succeeds.
    EXPECT_EQ(plugin_.javaClass, nullptr);
    const auto &calls = java_->calls;
    // Only the calls from the failed lookup on are compared; those before it are the base-class
    // binding checked in the previous test.
    const auto at = std::find(calls.begin(), calls.end(), "findClass ProxyPlugin");
    ASSERT_NE(at, calls.end());
    EXPECT_EQ(std::vector<std::string>(at, calls.end()),
              (std::vector<std::string>{"findClass ProxyPlugin", "findClass java/lang/ClassNotFoundException",
                                        "throwNew java/lang/ClassNotFoundException ProxyPlugin"}));
}

TEST_F(PluginHost, EachInstanceSwitchesAutoCloseOffWhileTheAgentRuns) {
    // The window must exist before the instances are made for the plug-in to find it.
    AgentWindow agent;
    ASSERT_EQ(Load(), kPluginOk);
    PluginInstance first{}, second{};
    EXPECT_EQ(New(first), kPluginOk);
    EXPECT_EQ(New(second), kPluginOk);
    // One user message, both parameters zero, per instance.
    EXPECT_EQ(g_agentMessages, (std::vector<std::string>{"msg 1044 0 0", "msg 1044 0 0"}));
    EXPECT_EQ(Record(first).mode, 1);
    // A new record starts with this text, which the print test later replaces.
    EXPECT_STREQ(Record(first).text, "Hello World!");
    EXPECT_EQ(plugin_.destroyInstance(&first, nullptr), kPluginOk);
    EXPECT_EQ(plugin_.destroyInstance(&second, nullptr), kPluginOk);
    // destroyInstance clears pluginData, so Record must not be used on an instance after it.
    EXPECT_EQ(first.pluginData, nullptr);
}

TEST_F(PluginHost, WithoutTheAgentInstalledAnInstanceIsStillMade) {
    ASSERT_EQ(Load(), kPluginOk);
    PluginInstance instance{};
    EXPECT_EQ(New(instance), kPluginOk);
    EXPECT_NE(instance.pluginData, nullptr);
    // ProgramFiles points at the empty folder, so there is no agent to start and no window
    // appears.
    EXPECT_EQ(FindWindowA("Pelorin", "Pelorin"), nullptr);
    plugin_.destroyInstance(&instance, nullptr);
}

TEST_F(PluginHost, WithoutMemoryAnInstanceFails) {
    ASSERT_EQ(Load(), kPluginOk);
    g_memory.exhausted = true;
    PluginInstance instance{};
    // The record cannot be allocated, so New fails and leaves pluginData null; MemAlloc counted
    // nothing, so TearDown's zero check still holds.
    EXPECT_EQ(New(instance), kPluginOutOfMemory);
    EXPECT_EQ(instance.pluginData, nullptr);
}

// The plug-in waits for the agent it starts until its input is idle and then looks for its
// window; a console program's wait ends at once. The stand-in is a windowed program, as the
// agent is, so its window is there when the wait ends, however slowly it started.
TEST(StandInAgent, ItsWindowIsThereWhenALauncherSeesItsInputIdle) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string program = (fs::path(self).parent_path() / "fake_agent.exe").string();
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;  // no output: its lines are not this test's
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(
        CreateProcessA(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    // 0 means the program reached idle input within 60 seconds.
    EXPECT_EQ(WaitForInputIdle(process.hProcess, 60000), 0u);
    HWND agent = FindWindowA("Pelorin", "Pelorin");
    EXPECT_NE(agent, nullptr);
    if (agent)
        SendMessageA(agent, WM_DESTROY, 0, 0);
    else if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT)
        TerminateProcess(process.hProcess, 1);
    // Whichever way, the process must be gone within 10 seconds.
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// The agent program (the bench's stand-in agent as Pelorin.exe) under the Program Files
// folder the environment names, its output in a file it inherits as standard output.
TEST_F(PluginHost, AnInstanceStartsTheAgentFromProgramFilesWithAnEmptyCommandLine) {
    const fs::path folder = emptyFolder_ / "Brennic" / "Pelorin";
    fs::create_directories(folder);
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    fs::copy_file(fs::path(self).parent_path() / "fake_agent.exe", folder / "Pelorin.exe");
    const fs::path output = emptyFolder_ / "agent.txt";
    // bInheritHandle TRUE lets a child process inherit the file handle; shared read and write let
    // this test open the file later while the child may still hold it.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE file = CreateFileA(output.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE ownOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    // Standard output is swapped only around New, the call that starts the agent, and restored
    // right after it.
    SetStdHandle(STD_OUTPUT_HANDLE, file);

    ASSERT_EQ(Load(), kPluginOk);
    PluginInstance instance{};
    const PluginError created = New(instance);
    SetStdHandle(STD_OUTPUT_HANDLE, ownOutput);
    // The child keeps its own inherited handle, so closing this one does not close the file for
    // it.
    CloseHandle(file);
    EXPECT_EQ(created, kPluginOk);
    HWND agent = FindWindowA("Pelorin", "Pelorin");
    ASSERT_NE(agent, nullptr);
    SendMessageA(agent, 2001, 0, 0);  // the stand-in prints its command line
    SendMessageA(agent, WM_DESTROY, 0, 0);
    // Polls up to 100 times 100 ms, 10 seconds in all, for the window to go before the file is
    // read.
    for (int i = 0; i < 100 && FindWindowA("Pelorin", "Pelorin"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    plugin_.destroyInstance(&instance, nullptr);

    std::ifstream in(output);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Windows passes the empty command line on as it is; Wine puts the quoted program name in
    // its place. Either way the agent gets no arguments, so it runs in web-service mode.
    ASSERT_EQ(lines.size(), 4u);
    const std::string programOnly = "command line [\"" + (folder / "Pelorin.exe").string() + "\"]";
    EXPECT_TRUE(lines[2] == "command line []" || lines[2] == programOnly) << lines[2];
    // With the command-line entry made uniform, one comparison checks all four lines in order.
    lines[2] = "command line";
    // The second line shows the plug-in sent the agent it started the same message it sends to one
    // already running.
    EXPECT_EQ(lines, (std::vector<std::string>{"ready", "msg 1044 0 0", "command line", "destroy"}));
}

TEST_F(PluginHost, SetHostNameRegistersTheFirst127BytesAndAnswersAnEmptyString) {
    ASSERT_EQ(Load(), kPluginOk);
    const std::string longHost(300, 'h');
    // Index 0 is the object the method is called on, 1 the host, 2 the port.
    JavaValue arguments[3];
    arguments[0].ref = java_->Make("self");
    arguments[1].ref = java_->Make(longHost);
    arguments[2].ref = java_->Make("8443");
    JavaValue result{};
    const auto stub = Export<SetHostNameStub>("Java_ProxyPlugin_SetHostName_stub");

    stub(&g_javaEnv, arguments, &result);  // no agent: dropped
    EXPECT_EQ(TextOf(result.ref), "");

    AgentWindow agent;
    result.ref = nullptr;
    // Now the plug-in finds the window and sends the block.
    stub(&g_javaEnv, arguments, &result);
    EXPECT_EQ(TextOf(result.ref), "");
    // The expected block: 127 bytes of host, a zero at 127, the port from 128 and zeros up to 256,
    // the layout HostRegistrationBlock builds.
    std::string block(256, '\0');
    block.replace(0, 127, longHost.substr(0, 127));
    block.replace(128, 4, "8443");
    EXPECT_EQ(g_agentMessages, std::vector<std::string>{"copydata 99 0 " + block});
    // Each call answers with a new empty string, one per call.
    EXPECT_EQ(std::count(java_->calls.begin(), java_->calls.end(), "newStringUtf []"), 2);

    // The plug-in never closes the agent.
    Export<void (*)(JavaEnv *, const JavaValue *, JavaValue *)>("Java_ProxyPlugin_UnloadPelorin_stub")(
        &g_javaEnv, arguments, &result);
    EXPECT_EQ(g_agentMessages.size(), 1u);
}

// A window of the page, for the plug-in to subclass.
HWND PageWindow() {
    WNDCLASSA windowClass{};
    // The default procedure stores the title on WM_SETTEXT, which the subclassing test reads back.
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "PluginPage";
    // A second registration of the same class fails and the first stays in use, so each call still
    // creates a window of it.
    RegisterClassA(&windowClass);
    return CreateWindowA("PluginPage", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 50, nullptr, nullptr, windowClass.hInstance,
                         nullptr);
}

// Compared before and after setWindow to see whether the plug-in's procedure is installed.
LONG_PTR ProcedureOf(HWND window) {
    return GetWindowLongPtrA(window, GWLP_WNDPROC);
}

TEST_F(PluginHost, SetWindowSubclassesOneWindowAtATime) {
    ASSERT_EQ(Load(), kPluginOk);
    PluginInstance instance{};
    ASSERT_EQ(New(instance), kPluginOk);
    HWND first = PageWindow(), second = PageWindow();
    const LONG_PTR original = ProcedureOf(first);
    PluginWindow record{first, 0, 0, 200, 50, {}};

    EXPECT_EQ(plugin_.setWindow(&instance, &record), kPluginOk);
    EXPECT_EQ(Record(instance).window, &record);
    EXPECT_EQ(Record(instance).windowHandle, first);
    // While subclassed, the window carries the instance's pluginData under this property name.
    EXPECT_EQ(GetPropA(first, "instance->pdata"), instance.pluginData);
    const LONG_PTR subclassed = ProcedureOf(first);
    EXPECT_NE(subclassed, original);
    EXPECT_EQ(SendMessageA(first, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("title")), 0);  // every answer is 0
    char title[16] = "";
    GetWindowTextA(first, title, sizeof title);
    EXPECT_STREQ(title, "title");  // but the message went on to the window's own procedure

    EXPECT_EQ(plugin_.setWindow(&instance, &record), kPluginOk);  // the same window: only repainted
    EXPECT_EQ(ProcedureOf(first), subclassed);

    record.window = second;
    EXPECT_EQ(plugin_.setWindow(&instance, &record), kPluginOk);
    // Moving to a second window first restores the first one's procedure and removes its property.
    EXPECT_EQ(ProcedureOf(first), original);
    EXPECT_EQ(GetPropA(first, "instance->pdata"), nullptr);
    // The second window gets the same procedure the first one had.
    EXPECT_EQ(ProcedureOf(second), subclassed);

    record.window = nullptr;
    EXPECT_EQ(plugin_.setWindow(&instance, &record), kPluginOk);
    // A null window undoes the subclassing and clears the stored handle.
    EXPECT_EQ(ProcedureOf(second), original);
    EXPECT_EQ(Record(instance).windowHandle, nullptr);

    record.window = first;
    plugin_.setWindow(&instance, &record);
    plugin_.destroyInstance(&instance, nullptr);
    // destroyInstance also restores a subclassed window's procedure, so the windows are destroyed
    // afterwards with their own.
    EXPECT_EQ(ProcedureOf(first), original);
    DestroyWindow(first);
    DestroyWindow(second);
}

TEST_F(PluginHost, PrintToStdoutReplacesTheTextOfThePeersInstance) {
    ASSERT_EQ(Load(), kPluginOk);
    PluginInstance instance{};
    ASSERT_EQ(New(instance), kPluginOk);
    HWND page = PageWindow();
    PluginWindow record{page, 0, 0, 200, 50, {}};
    plugin_.setWindow(&instance, &record);
    // Called as a native method with the applet object and the new text.
    const auto print = Export<PrintToStdout>("native_Simple_printToStdout");
    JavaRef self = java_->Make("applet");

    java_->peer = 12345;  // no instance of that number: nothing changes
    print(&g_javaEnv, self, java_->Make("ignored"));
    EXPECT_STREQ(Record(instance).text, "Hello World!");

    // The plug-in takes the applet's peer, got through getPeer, as the address of its
    // PluginInstance.
    java_->peer = static_cast<JavaInt>(reinterpret_cast<std::uintptr_t>(&instance));
    const int live = g_memory.live;
    print(&g_javaEnv, self, java_->Make("Bonjour"));
    EXPECT_STREQ(Record(instance).text, "Bonjour");
    EXPECT_EQ(g_memory.live, live);            // the old text was freed
    print(&g_javaEnv, self, java_->Make(""));  // painting an empty text paints nothing
    EXPECT_STREQ(Record(instance).text, "");
    // Forces the pending paint now, so painting the empty text runs within the test.
    UpdateWindow(page);
    // The last recorded call is the getPeer of the third print, so the paint made no Java call.
    const std::string getPeer =
        "callIntMethod applet " + std::to_string(java_->ids["netscape/plugin/Plugin.getPeer ()I"]);
    EXPECT_EQ(java_->calls.back(), getPeer);

    plugin_.destroyInstance(&instance, nullptr);
    DestroyWindow(page);
}

}  // namespace
