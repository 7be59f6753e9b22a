// The browser plug-in interface at version 0.9, as NPKorvanPLS meets it: the records a
// browser hands to a plug-in, the browser's function table and the plug-in's own. The
// layouts follow the interface's published definition (32-bit and natural alignment,
// plain C calls); only the entries this plug-in uses carry full signatures.
#pragma once

#include <cstdint>

#include "java_runtime_api.h"

using PluginError = std::int16_t;
inline constexpr PluginError kPluginOk = 0;
inline constexpr PluginError kPluginInvalidInstance = 2;
inline constexpr PluginError kPluginInvalidFunctionTable = 3;
inline constexpr PluginError kPluginOutOfMemory = 5;
inline constexpr PluginError kPluginIncompatibleVersion = 8;

// Interface version: major in the high byte, minor in the low one.
inline constexpr std::uint16_t kPluginApiVersion = 9;  // 0.9
inline constexpr unsigned kApiMinorWithJava = 9;       // the minor version that brings Java and URL notices

using PluginBool = unsigned char;
using PluginReason = std::int16_t;

// One embedded object as the browser knows it: the plug-in's private data and the browser's.
struct PluginInstance {
    void *pluginData;
    void *browserData;
};
using PluginHandle = PluginInstance *;

struct PluginRect {
    std::uint16_t top, left, bottom, right;
};

// The browser's window record for an instance (on Windows, window is the HWND).
struct PluginWindow {
    void *window;
    std::int32_t x, y;
    std::uint32_t width, height;
    PluginRect clipRect;
};

struct PluginStream {
    void *pluginData;
    void *browserData;
    const char *url;
    std::uint32_t end;
    std::uint32_t lastModified;
    void *notifyData;
};

struct PluginSavedData {
    std::int32_t length;
    void *buffer;
};

inline constexpr std::uint16_t kPrintEmbedded = 1;
inline constexpr std::uint16_t kPrintFullPage = 2;

struct PluginPrintRequest {
    std::uint16_t mode;
    union {
        struct {
            PluginBool pluginPrinted;  // the plug-in printed the page itself
            PluginBool printOne;
            void *platformPrint;
        } fullPage;
        struct {
            PluginWindow window;
            void *platformPrint;
        } embedded;
    };
};

// The plug-in's entries, filled in by NP_GetEntryPoints (and NP_Initialize for the last two).
struct PluginFunctionTable {
    std::uint16_t size;
    std::uint16_t version;
    PluginError (*newInstance)(const char *mimeType, PluginHandle instance, std::uint16_t mode, std::int16_t argc,
                               char *argn[], char *argv[], PluginSavedData *saved);
    PluginError (*destroyInstance)(PluginHandle instance, PluginSavedData **save);
    PluginError (*setWindow)(PluginHandle instance, PluginWindow *window);
    PluginError (*newStream)(PluginHandle instance, const char *mimeType, PluginStream *stream, PluginBool seekable,
                             std::uint16_t *streamType);
    PluginError (*destroyStream)(PluginHandle instance, PluginStream *stream, PluginReason reason);
    void (*streamAsFile)(PluginHandle instance, PluginStream *stream, const char *fileName);
    std::int32_t (*writeReady)(PluginHandle instance, PluginStream *stream);
    std::int32_t (*write)(PluginHandle instance, PluginStream *stream, std::int32_t offset, std::int32_t length,
                          void *buffer);
    void (*print)(PluginHandle instance, PluginPrintRequest *request);
    std::int16_t (*handleEvent)(PluginHandle instance, void *event);
    void (*urlNotify)(PluginHandle instance, const char *url, PluginReason reason, void *notifyData);
    JavaGlobalRef javaClass;
};

// The browser's services, handed to NP_Initialize.
struct BrowserFunctionTable {
    std::uint16_t size;
    std::uint16_t version;
    void *getUrl;
    void *postUrl;
    void *requestRead;
    void *newStream;
    void *write;
    void *destroyStream;
    void (*status)(PluginHandle instance, const char *message);
    const char *(*userAgent)(PluginHandle instance);
    void *(*memAlloc)(std::uint32_t size);
    void (*memFree)(void *block);
    std::uint32_t (*memFlush)(std::uint32_t size);
    void (*reloadPlugins)(PluginBool reloadPages);
    JavaEnv *(*getJavaEnv)();
    JavaRef (*getJavaPeer)(PluginHandle instance);
    void *getUrlNotify;
    void *postUrlNotify;
};

#if !defined(_WIN64) && defined(_WIN32)
static_assert(sizeof(PluginWindow) == 28);
static_assert(sizeof(PluginFunctionTable) == 52);
static_assert(sizeof(BrowserFunctionTable) == 68);
#endif
