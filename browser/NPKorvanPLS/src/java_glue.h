// LiveConnect: the two Java classes the plug-in binds through the browser's Java runtime
// (ProxyPlugin, whose native SetHostName registers a host with the agent, and the
// runtime's netscape/plugin/Plugin, whose getPeer leads back to an instance), and the
// exported natives and stubs the runtime calls.
#pragma once

#include "java_runtime_api.h"

namespace npkorvan {

// Binds both classes: the global reference to ProxyPlugin for the plug-in's table, or
// nullptr when the browser has no Java environment or the class is not found.
JavaGlobalRef BindJavaClasses();
// Releases both classes again, when they were bound.
void ReleaseJavaClasses();

}  // namespace npkorvan

extern "C" {
JavaRef use_ProxyPlugin(JavaEnv *env);
void unuse_ProxyPlugin(JavaEnv *env);
JavaRef use_netscape_plugin_Plugin(JavaEnv *env);
void unuse_netscape_plugin_Plugin(JavaEnv *env);

JavaRef native_ProxyPlugin_SetHostName(JavaEnv *env, JavaRef self, JavaRef host, JavaRef port);
void native_ProxyPlugin_UnloadPelorin(JavaEnv *env, JavaRef self);
void native_Simple_printToStdout(JavaEnv *env, JavaRef self, JavaRef text);

// Stubs: arguments[0] is the object, then the method's arguments; the answer goes to result.
void Java_ProxyPlugin_SetHostName_stub(JavaEnv *env, const JavaValue *arguments, JavaValue *result);
void Java_ProxyPlugin_UnloadPelorin_stub(JavaEnv *env, const JavaValue *arguments, JavaValue *result);
}
