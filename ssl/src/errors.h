// SSL error codes: 0 for success, 39001..39217 for failures. 39100 + d names alert description d.
#pragma once

namespace kssl {

enum Error : int {
    kOk = 0,
    kInvalidInput = 39001,
    kMallocFailed = 39003,
    kSocketReadFailed = 39010,
    kSocketWriteFailed = 39011,
    kSocketClosed = 39012,
    kReadWait = 39013,
    kWriteWait = 39014,
    kUnknownState = 39020,
    kUnknownCipher = 39021,
    kUnknownHash = 39022,
    kUnknownSignType = 39023,
    kUnknownSuite = 39024,
    kBadLength = 39030,
    kBadVersion = 39031,
    kTooManyEmptyRecords = 39033,
    kNoCipherSuites = 39060,
    kNoCompressionMethods = 39061,
    kNoSuiteMatch = 39062,
    kNoCompressionMatch = 39063,
    kNoSelfCertificate = 39064,
    kNoPeerCertificate = 39065,
    kAlertBase = 39100,
    kUnexpectedMessage = 39110,
    kBadRecordMac = 39120,
    kHandshakeFailure = 39140,
    kNoCertificate = 39141,
    kIllegalParameter = 39147,
    kAlertReceived = 39150,
    kRecordDecryptFailed = 39161,
    kCryptoLibFailed = 39170,
    kPkcs1LibFailed = 39171,
    kNoCallback = 39200,
    kVerifyCertificateFailed = 39201,
    kGetSelfCertificateFailed = 39202,
    kComputeSignatureFailed = 39204,
    kVerifySignatureFailed = 39205,
    kEncryptMessageFailed = 39206,
    kDecryptMessageFailed = 39207,
    kGetCaDnListFailed = 39208,
    kCreateSessionFailed = 39209,
    kGetKeyPairFailed = 39215,
};

// Codes 39101..39149 stand for the alert description code - 39100.
constexpr bool is_alert_code(int code) {
    return code >= 39101 && code <= 39149;
}

const char *error_text(int code, int table);

}  // namespace kssl
