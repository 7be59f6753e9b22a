// The library frame shared by the exports: the calling thread's context,
// the caller-visible logging, and the library lock.
#ifndef KORVAN_ASN_API_FRAME_H
#define KORVAN_ASN_API_FRAME_H

#include "KorvanASN.h"
#include "asn_context.h"

namespace api {

// The calling thread's context, made on its first call; NULL when it cannot be.
AsnContext *thread_context();
// Logs an API failure with its language-1 text and returns the code.
int log_failure(int code, const char *detail, int line);
void log_runtime(int runtimeCode, const char *detail, int line);
// The master context, initialised on demand (0 or an API code).
int ensure_master();
AsnContext *master();
bool lock();
bool unlock();

// Process and thread lifetime (DllMain on Windows, static objects elsewhere).
bool process_attach();
void process_detach();
void thread_detach();

}  // namespace api

#endif
