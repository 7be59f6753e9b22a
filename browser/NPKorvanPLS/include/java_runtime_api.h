// The browser's Java runtime interface as NPKorvanPLS uses it for LiveConnect: an
// environment is a pointer to a table of the runtime's operations, each taking the
// environment first. Member ids are small numbers, -1 meaning none.
#pragma once

#include <cstdint>

using JavaInt = std::int32_t;
using JavaRef = void *;        // a reference valid during one call from the runtime
using JavaGlobalRef = void *;  // a reference kept until disposed
using JavaMemberId = JavaInt;
inline constexpr JavaMemberId kNoMember = -1;

struct JavaEnvTable;
using JavaEnv = const JavaEnvTable *;

struct JavaEnvTable {
    // nullptr when the class is not loaded (no exception raised).
    JavaRef (*findClass)(JavaEnv *env, const char *name);
    void (*throwNew)(JavaEnv *env, JavaRef exceptionClass, const char *message);
    JavaGlobalRef (*newGlobalRef)(JavaEnv *env, JavaRef object);
    void (*disposeGlobalRef)(JavaEnv *env, JavaGlobalRef ref);
    JavaRef (*getGlobalRef)(JavaEnv *env, JavaGlobalRef ref);
    JavaMemberId (*getMethodId)(JavaEnv *env, JavaRef cls, const char *name, const char *signature);
    JavaMemberId (*getFieldId)(JavaEnv *env, JavaRef cls, const char *name, const char *signature);
    // Calls a method without arguments that answers an int.
    JavaInt (*callIntMethod)(JavaEnv *env, JavaRef object, JavaMemberId method);
    // The modified UTF-8 bytes of a string (not terminated) and their count.
    const char *(*getStringUtfChars)(JavaEnv *env, JavaRef string);
    JavaInt (*getStringUtfLength)(JavaEnv *env, JavaRef string);
    JavaRef (*newStringUtf)(JavaEnv *env, const char *bytes, JavaInt length);
};

// One argument or result slot of a native method called through its stub.
union JavaValue {
    JavaInt i;
    JavaRef ref;
};
