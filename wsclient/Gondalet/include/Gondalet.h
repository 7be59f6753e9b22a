/* Gondalet.dll: the claim service's SOAP client. A caller fills the request store
 * (WS_AddParam, WS_AddParamList), makes one URL call (WS_Qualify, WS_Approval, WS_Cancel,
 * WS_Ping) and reads the answer's fields, or the failure's messageCode and message, with
 * WS_GetValue. Every export uses the standard Windows calling convention; strings are
 * zero-terminated ANSI strings owned by the caller. */
#ifndef GONDALET_H
#define GONDALET_H

#ifdef __cplusplus
extern "C" {
#endif

/* 1. */
int __stdcall WS_AddParam(const char *key, const char *value);
int __stdcall WS_AddParamList(int index, const char *key, const char *value);
/* The number of answer records, or -1 after a failure. */
int __stdcall WS_Qualify(const char *url);
int __stdcall WS_Approval(const char *url);
int __stdcall WS_Cancel(const char *url);
int __stdcall WS_Ping(const char *url);
int __stdcall WS_CacheAndPing(const char *url);
/* 1 with the field of record `index` (below 1 counts as 1) copied into out (1024 bytes,
 * the value cut to 1023 characters), or -1 with out untouched. */
int __stdcall WS_GetValue(int index, const char *field, char *out);
/* Empties both stores; 1. */
int __stdcall WS_Close(void);

/* The agent: register (1, or -1 when it could not be started), sign off, close its
 * certificate dialog (0), send a text to host:port (0 when sent, negative when not). */
int __stdcall ProxyStart(void);
void __stdcall ProxyStop(void);
int __stdcall CloseLogUI(void);
int __stdcall SocketCom(const char *host, int port, const char *text);

#ifdef __cplusplus
}
#endif

#endif
