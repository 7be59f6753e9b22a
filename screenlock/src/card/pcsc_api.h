// The few PC/SC entry points the card layer calls, declared from their documented
// signatures, with the constants it passes. Windows sizes: LONG and DWORD are 32 bits,
// contexts and handles pointer-sized.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define PCSC_CALL __stdcall
#else
#define PCSC_CALL
#endif

namespace dornell::pcsc {

using Long = std::int32_t;
using Dword = std::uint32_t;
using Context = std::uintptr_t;
using Handle = std::uintptr_t;

// SCARD_IO_REQUEST: the protocol header in front of a command and of an answer.
struct IoRequest {
    Dword protocol;
    Dword length;
};
static_assert(sizeof(IoRequest) == 8, "the header's length field holds its own size, 8");

inline constexpr Long kSuccess = 0;
inline constexpr Dword kScopeUser = 0;
inline constexpr Dword kShareExclusive = 1;
inline constexpr Dword kShareShared = 2;
inline constexpr Dword kProtocolT0 = 1;
inline constexpr Dword kProtocolT1 = 2;
inline constexpr Dword kProtocolAny = kProtocolT0 | kProtocolT1;
inline constexpr Dword kLeaveCard = 0;
inline constexpr Dword kUnpowerCard = 2;
inline constexpr Dword kStateAbsent = 1;
inline constexpr Dword kAttrAtrString = 0x00090303;

using EstablishContextFn = Long(PCSC_CALL *)(Dword scope, const void *reserved1, const void *reserved2,
                                             Context *context);
using ListReadersFn = Long(PCSC_CALL *)(Context context, const char *groups, char *readers, Dword *length);
using ConnectFn = Long(PCSC_CALL *)(Context context, const char *reader, Dword shareMode, Dword preferredProtocols,
                                    Handle *card, Dword *activeProtocol);
using DisconnectFn = Long(PCSC_CALL *)(Handle card, Dword disposition);
using ReleaseContextFn = Long(PCSC_CALL *)(Context context);
using ReconnectFn = Long(PCSC_CALL *)(Handle card, Dword shareMode, Dword preferredProtocols, Dword initialization,
                                      Dword *activeProtocol);
using StatusFn = Long(PCSC_CALL *)(Handle card, char *readerNames, Dword *readerLength, Dword *state, Dword *protocol,
                                   unsigned char *atr, Dword *atrLength);
using TransmitFn = Long(PCSC_CALL *)(Handle card, const IoRequest *sendHeader, const unsigned char *command,
                                     Dword commandLength, IoRequest *receiveHeader, unsigned char *response,
                                     Dword *responseLength);
using GetAttribFn = Long(PCSC_CALL *)(Handle card, Dword attribute, unsigned char *value, Dword *length);

// Export names, as the library is asked for them.
inline constexpr const char kEstablishContext[] = "SCardEstablishContext";
inline constexpr const char kListReaders[] = "SCardListReadersA";
inline constexpr const char kConnect[] = "SCardConnectA";
inline constexpr const char kDisconnect[] = "SCardDisconnect";
inline constexpr const char kReleaseContext[] = "SCardReleaseContext";
inline constexpr const char kReconnect[] = "SCardReconnect";
inline constexpr const char kStatus[] = "SCardStatusA";
inline constexpr const char kTransmit[] = "SCardTransmit";
inline constexpr const char kGetAttrib[] = "SCardGetAttrib";

}  // namespace dornell::pcsc
