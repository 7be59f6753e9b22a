// Class ids, interface ids and ProgIDs of the toolkit's three classes. Each interface id
// names a dispatch interface: callers reach the members by name through IDispatch.
#pragma once

#include <windows.h>

namespace soapkit {

inline constexpr CLSID kHttpConnectorClass = {
    0x0AF40C53, 0x9257, 0x11D5, {0x87, 0xEA, 0x00, 0xB0, 0xD0, 0xBE, 0x64, 0x79}};
inline constexpr IID kConnectorInterface = {
    0x0AF40C4E, 0x9257, 0x11D5, {0x87, 0xEA, 0x00, 0xB0, 0xD0, 0xBE, 0x64, 0x79}};
inline constexpr CLSID kSerializerClass = {
    0xB76585B0, 0x9257, 0x11D5, {0x87, 0xEA, 0x00, 0xB0, 0xD0, 0xBE, 0x64, 0x79}};
inline constexpr IID kSerializerInterface = {
    0x23BDF2B5, 0x2304, 0x4550, {0xBB, 0xE2, 0xF1, 0x97, 0xE2, 0xCC, 0x47, 0xB6}};
inline constexpr CLSID kReaderClass = {0xA8D986B6, 0x9257, 0x11D5, {0x87, 0xEA, 0x00, 0xB0, 0xD0, 0xBE, 0x64, 0x79}};
inline constexpr IID kReaderInterface = {0xB21F31CA, 0x0F45, 0x4046, {0xA2, 0x31, 0xCF, 0xB3, 0x86, 0xE9, 0xE4, 0x5F}};

inline constexpr wchar_t kConnectorProgId[] = L"MSSOAP.HttpConnector30";
inline constexpr wchar_t kSerializerProgId[] = L"MSSOAP.SoapSerializer30";
inline constexpr wchar_t kReaderProgId[] = L"MSSOAP.SoapReader30";

HRESULT CreateHttpConnector(REFIID iid, void **out);
HRESULT CreateSerializer(REFIID iid, void **out);
HRESULT CreateReader(REFIID iid, void **out);

}  // namespace soapkit
