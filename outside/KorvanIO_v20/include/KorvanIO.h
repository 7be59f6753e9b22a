/* KorvanIO_v20: the process-wide allocator and the BIN byte buffer.
 * Every library that hands memory across a DLL boundary allocates it here,
 * so whichever side ends up owning a block can release it. */
#ifndef KORVAN_IO_H
#define KORVAN_IO_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && defined(KORVANIO_BUILD)
#define KVLIO_API __declspec(dllexport)
#else
#define KVLIO_API
#endif

/* Byte buffer shared by the SSL, ASN.1 and certificate libraries and the agent;
 * callers read and write both members directly. */
typedef struct BIN {
    int len;
    unsigned char *data;
} BIN;

KVLIO_API void *KVL_malloc(int size);
/* count x size zeroed bytes; a zero-byte request still gives a usable block. */
KVLIO_API void *KVL_calloc(int count, int size);
/* On failure returns NULL and leaves the old block valid. */
KVLIO_API void *KVL_realloc(void *block, int size);
KVLIO_API void KVL_free(void *block);

KVLIO_API BIN *KVL_BIN_New(void);
/* Releases the byte block and the record; NULL is ignored. */
KVLIO_API void KVL_BIN_Free(BIN *bin);

/* Diagnostics from the libraries: (message, code, detail or NULL, source file, line). */
typedef void (*KVL_LogHook)(const char *message, int code, const char *detail, const char *sourceFile, int line);
KVLIO_API void KVL_Log(const char *message, int code, const char *detail, const char *sourceFile, int line);
/* Installs the sink for KVL_Log and returns the previous one; NULL restores the default. */
KVLIO_API KVL_LogHook KVL_SetLogHook(KVL_LogHook hook);

/* Four dot-separated decimal numbers. */
KVLIO_API const char *KVL_GetVersion(void);

#ifdef __cplusplus
}
#endif

#endif
