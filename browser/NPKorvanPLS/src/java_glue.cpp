#include "java_glue.h"

#include <array>
#include <string_view>

#include "agent_start.h"
#include "browser_services.h"
#include "plugin_instance.h"

namespace npkorvan {
namespace {

struct MemberSpec {
    const char *name;
    const char *signature;
    bool field;
};

// A class looked up once, kept by a global reference with its member ids.
template <std::size_t N>
struct ClassBinding {
    const char *className;
    std::array<MemberSpec, N> members;
    JavaGlobalRef cls = nullptr;
    std::array<JavaMemberId, N> ids = MakeUnbound();

    static constexpr std::array<JavaMemberId, N> MakeUnbound() {
        std::array<JavaMemberId, N> none{};
        none.fill(kNoMember);
        return none;
    }
};

ClassBinding<3> g_proxyPlugin{"ProxyPlugin",
                              {{{"<init>", "()V", false},
                                {"SetHostName", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;", false},
                                {"UnloadPelorin", "()V", false}}}};

enum PluginMember { kPeer, kWindow, kGetPeer, kInit, kDestroy, kIsActive, kGetWindow, kConstructor };
ClassBinding<8> g_pluginClass{"netscape/plugin/Plugin",
                              {{{"peer", "I", true},
                                {"window", "Lnetscape/javascript/JSObject;", true},
                                {"getPeer", "()I", false},
                                {"init", "()V", false},
                                {"destroy", "()V", false},
                                {"isActive", "()Z", false},
                                {"getWindow", "()Lnetscape/javascript/JSObject;", false},
                                {"<init>", "()V", false}}}};

template <std::size_t N>
JavaRef Use(JavaEnv *env, ClassBinding<N> &binding) {
    const JavaEnvTable &runtime = **env;
    if (binding.cls) return runtime.getGlobalRef(env, binding.cls);
    JavaRef cls = runtime.findClass(env, binding.className);
    if (!cls) {
        if (JavaRef notFound = runtime.findClass(env, "java/lang/ClassNotFoundException"))
            runtime.throwNew(env, notFound, binding.className);
        return nullptr;
    }
    binding.cls = runtime.newGlobalRef(env, cls);
    for (std::size_t i = 0; i < N; ++i) {
        const MemberSpec &member = binding.members[i];
        binding.ids[i] = member.field ? runtime.getFieldId(env, cls, member.name, member.signature)
                                      : runtime.getMethodId(env, cls, member.name, member.signature);
    }
    return cls;
}

template <std::size_t N>
void Unuse(JavaEnv *env, ClassBinding<N> &binding) {
    if (binding.cls) (*env)->disposeGlobalRef(env, binding.cls);
    binding.cls = nullptr;
    binding.ids = ClassBinding<N>::MakeUnbound();
}

// The modified UTF-8 bytes of a Java string; empty for a null one.
std::string_view Utf8(JavaEnv *env, JavaRef string) {
    if (!string) return {};
    const char *bytes = (*env)->getStringUtfChars(env, string);
    const JavaInt length = (*env)->getStringUtfLength(env, string);
    if (!bytes || length <= 0) return {};
    return {bytes, static_cast<std::size_t>(length)};
}

JavaEnv *BrowserJavaEnv() {
    const BrowserFunctionTable *browser = Browser();
    return browser && browser->getJavaEnv ? browser->getJavaEnv() : nullptr;
}

}  // namespace

JavaGlobalRef BindJavaClasses() {
    JavaEnv *env = BrowserJavaEnv();
    if (!env) return nullptr;
    use_netscape_plugin_Plugin(env);
    use_ProxyPlugin(env);
    return g_proxyPlugin.cls;
}

void ReleaseJavaClasses() {
    if (!g_proxyPlugin.cls && !g_pluginClass.cls) return;
    JavaEnv *env = BrowserJavaEnv();
    if (!env) return;
    unuse_ProxyPlugin(env);
    unuse_netscape_plugin_Plugin(env);
}

}  // namespace npkorvan

using namespace npkorvan;

JavaRef use_ProxyPlugin(JavaEnv *env) {
    return Use(env, g_proxyPlugin);
}

void unuse_ProxyPlugin(JavaEnv *env) {
    Unuse(env, g_proxyPlugin);
}

JavaRef use_netscape_plugin_Plugin(JavaEnv *env) {
    return Use(env, g_pluginClass);
}

void unuse_netscape_plugin_Plugin(JavaEnv *env) {
    Unuse(env, g_pluginClass);
}

// Registers host:port with the agent (dropped when the agent is not running) and answers
// an empty string either way.
JavaRef native_ProxyPlugin_SetHostName(JavaEnv *env, JavaRef, JavaRef host, JavaRef port) {
    SendHostRegistration(Utf8(env, host), Utf8(env, port));
    return (*env)->newStringUtf(env, "", 0);
}

// The plug-in never closes the agent.
void native_ProxyPlugin_UnloadPelorin(JavaEnv *, JavaRef) {}

void native_Simple_printToStdout(JavaEnv *env, JavaRef self, JavaRef text) {
    const JavaMemberId getPeer = g_pluginClass.ids[kGetPeer];
    if (getPeer == kNoMember) return;
    PluginHandle instance = InstanceOfPeer((*env)->callIntMethod(env, self, getPeer));
    if (!instance || !instance->pluginData) return;
    ReplaceText(*static_cast<InstanceRecord *>(instance->pluginData), Utf8(env, text));
}

void Java_ProxyPlugin_SetHostName_stub(JavaEnv *env, const JavaValue *arguments, JavaValue *result) {
    result->ref = native_ProxyPlugin_SetHostName(env, arguments[0].ref, arguments[1].ref, arguments[2].ref);
}

void Java_ProxyPlugin_UnloadPelorin_stub(JavaEnv *env, const JavaValue *arguments, JavaValue *) {
    native_ProxyPlugin_UnloadPelorin(env, arguments[0].ref);
}
