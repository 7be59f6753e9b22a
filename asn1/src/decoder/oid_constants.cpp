// The stored OBJECT IDENTIFIER constants of the API: 306 indexed ones
// (indexes 0..284, 330..333, 340..345, 350..360), the one the classifiers use
// without an index, and the nine arc roots of KVL_ASN_GetConstant. Each is
// its contents octets; asn1/tests/decoder/oid_constants.txt names them for
// the check against OpenSSL.
#include "oid_constants.h"

namespace api {

namespace {

struct StoredOid {
    unsigned index;
    const char *bytes;
    uint16_t length;
};

constexpr StoredOid kStored[] = {
    {0, "\x55\x04\x03", 3},                                // 2.5.4.3 commonName
    {1, "\x55\x04\x06", 3},                                // 2.5.4.6 countryName
    {2, "\x55\x04\x07", 3},                                // 2.5.4.7 localityName
    {3, "\x55\x04\x08", 3},                                // 2.5.4.8 stateOrProvinceName
    {4, "\x55\x04\x0A", 3},                                // 2.5.4.10 organizationName
    {5, "\x55\x04\x0B", 3},                                // 2.5.4.11 organizationalUnitName
    {6, "\x55\x04\x05", 3},                                // 2.5.4.5 serialNumber
    {7, "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x01", 9},        // 1.2.840.113549.1.9.1 emailAddress
    {8, "\x55\x04\x04", 3},                                // 2.5.4.4 surname
    {9, "\x55\x04\x2A", 3},                                // 2.5.4.42 givenName
    {10, "\x55\x04\x0C", 3},                               // 2.5.4.12 title
    {11, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01", 9},       // 1.2.840.113549.1.1.1 rsaEncryption
    {12, "\x2A\x86\x48\xCE\x38\x04\x01", 7},               // 1.2.840.10040.4.1 id-dsa
    {13, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x04", 9},       // 1.2.840.113549.1.1.4 md5WithRSAEncryption
    {14, "\x2A\x86\x48\xCE\x3E\x02\x01", 7},               // 1.2.840.10046.2.1 dhpublicnumber
    {15, "\x2A\x86\x48\x86\xF7\x0D\x01\x03\x01", 9},       // 1.2.840.113549.1.3.1 dhKeyAgreement
    {16, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x06", 9},       // 1.2.840.113549.1.1.6 rsaOAEPEncryptionSET
    {17, "\x2A\x81\x1C\xCF\x55\x01\x82\x2D", 8},           // 1.2.156.10197.1.301 SM2
    {18, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x05", 9},       // 1.2.840.113549.1.1.5 sha1WithRSAEncryption
    {19, "\x2A\x86\x48\xCE\x38\x04\x03", 7},               // 1.2.840.10040.4.3 id-dsa-with-sha1
    {20, "\x2A\x86\x48\xCE\x3D\x04\x01", 7},               // 1.2.840.10045.4.1 ecdsa-with-SHA1
    {21, "\x2B\x0E\x03\x02\x1D", 5},                       // 1.3.14.3.2.29 sha1WithRSASignature
    {22, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0B", 9},       // 1.2.840.113549.1.1.11 sha256WithRSAEncryption
    {23, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0C", 9},       // 1.2.840.113549.1.1.12 sha384WithRSAEncryption
    {24, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0E", 9},       // 1.2.840.113549.1.1.14 sha224WithRSAEncryption
    {25, "\x60\x86\x48\x01\x65\x03\x04\x03\x01", 9},       // 2.16.840.1.101.3.4.3.1 dsa_with_SHA224
    {26, "\x60\x86\x48\x01\x65\x03\x04\x03\x02", 9},       // 2.16.840.1.101.3.4.3.2 dsa_with_SHA256
    {27, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0F", 9},       // 1.2.840.113549.1.1.15 sha512-224WithRSAEncryption
    {28, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x10", 9},       // 1.2.840.113549.1.1.16 sha512-256WithRSAEncryption
    {29, "\x60\x86\x48\x01\x65\x03\x04\x03\x0E", 9},       // 2.16.840.1.101.3.4.3.14 id-rsassa-pkcs1-v1_5-with-sha3-256
    {30, "\x55\x1D\x0E", 3},                               // 2.5.29.14 subjectKeyIdentifier
    {31, "\x55\x1D\x0F", 3},                               // 2.5.29.15 keyUsage
    {32, "\x55\x1D\x11", 3},                               // 2.5.29.17 subjectAltName
    {33, "\x55\x1D\x13", 3},                               // 2.5.29.19 basicConstraints
    {34, "\x55\x1D\x1F", 3},                               // 2.5.29.31 cRLDistributionPoints
    {35, "\x55\x1D\x20", 3},                               // 2.5.29.32 certificatePolicies
    {36, "\x55\x1D\x23", 3},                               // 2.5.29.35 authorityKeyIdentifier
    {37, "\x55\x1D\x25", 3},                               // 2.5.29.37 extKeyUsage
    {38, "\x2B\x06\x01\x05\x05\x07\x01\x01", 8},           // 1.3.6.1.5.5.7.1.1 authorityInfoAccess
    {39, "\x55\x1D\x1E", 3},                               // 2.5.29.30 nameConstraints
    {40, "\x55\x1D\x12", 3},                               // 2.5.29.18 issuerAltName
    {41, "\x55\x1D\x10", 3},                               // 2.5.29.16 privateKeyUsagePeriod
    {42, "\x55\x1D\x21", 3},                               // 2.5.29.33 policyMappings
    {43, "\x55\x1D\x24", 3},                               // 2.5.29.36 policyConstraints
    {44, "\x55\x1D\x36", 3},                               // 2.5.29.54 inhibitAnyPolicy
    {45, "\x55\x1D\x09", 3},                               // 2.5.29.9 subjectDirectoryAttributes
    {46, "\x55\x1D\x2E", 3},                               // 2.5.29.46 freshestCRL
    {47, "\x2B\x06\x01\x05\x05\x07\x01\x0B", 8},           // 1.3.6.1.5.5.7.1.11 subjectInfoAccess
    {48, "\x55\x1D\x14", 3},                               // 2.5.29.20 cRLNumber
    {49, "\x55\x1D\x1B", 3},                               // 2.5.29.27 deltaCRLIndicator
    {50, "\x55\x1D\x15", 3},                               // 2.5.29.21 reasonCode
    {51, "\x55\x1D\x18", 3},                               // 2.5.29.24 invalidityDate
    {52, "\x55\x1D\x1C", 3},                               // 2.5.29.28 issuingDistributionPoint
    {53, "\x55\x1D\x1D", 3},                               // 2.5.29.29 certificateIssuer
    {54, "\x55\x1D\x17", 3},                               // 2.5.29.23 holdInstructionCode
    {55, "\x2B\x06\x01\x04\x01\xD6\x79\x02\x04\x02", 10},  // 1.3.6.1.4.1.11129.2.4.2 signedCertificateTimestampList
    {56, "\x2B\x06\x01\x05\x05\x07\x01\x18", 8},           // 1.3.6.1.5.5.7.1.24 TLS feature
    {57, "\x2B\x06\x01\x05\x05\x07\x01\x03", 8},           // 1.3.6.1.5.5.7.1.3 qcStatements
    {58, "\x2B\x06\x01\x05\x05\x07\x30\x01\x05", 9},       // 1.3.6.1.5.5.7.48.1.5 id-pkix-ocsp-nocheck
    {59, "\x55\x1D\x20\x00", 4},                           // 2.5.29.32.0 anyPolicy
    {60, "\x2B\x06\x01\x05\x05\x07\x03\x01", 8},           // 1.3.6.1.5.5.7.3.1 id-kp-serverAuth
    {61, "\x2B\x06\x01\x05\x05\x07\x03\x02", 8},           // 1.3.6.1.5.5.7.3.2 id-kp-clientAuth
    {62, "\x2B\x06\x01\x05\x05\x07\x03\x03", 8},           // 1.3.6.1.5.5.7.3.3 id-kp-codeSigning
    {63, "\x2B\x06\x01\x05\x05\x07\x03\x04", 8},           // 1.3.6.1.5.5.7.3.4 id-kp-emailProtection
    {64, "\x2B\x06\x01\x05\x05\x07\x03\x08", 8},           // 1.3.6.1.5.5.7.3.8 id-kp-timeStamping
    {65, "\x2B\x06\x01\x05\x05\x07\x03\x09", 8},           // 1.3.6.1.5.5.7.3.9 id-kp-OCSPSigning
    {66, "\x2B\x06\x01\x05\x05\x07\x03\x05", 8},           // 1.3.6.1.5.5.7.3.5 id-kp-ipsecEndSystem
    {67, "\x2B\x06\x01\x05\x05\x07\x03\x06", 8},           // 1.3.6.1.5.5.7.3.6 id-kp-ipsecTunnel
    {68, "\x2B\x06\x01\x05\x05\x07\x03\x07", 8},           // 1.3.6.1.5.5.7.3.7 id-kp-ipsecUser
    {69, "\x55\x1D\x25\x00", 4},                           // 2.5.29.37.0 anyExtendedKeyUsage
    {70, "\x2B\x06\x01\x04\x01\x82\x37\x14\x02\x02", 10},  // 1.3.6.1.4.1.311.20.2.2 Microsoft smart-card logon
    {71, "\x2B\x0E\x03\x02\x1B", 5},                       // 1.3.14.3.2.27 dsaWithSHA1 (OIW)
    {72, "\x2A\x86\x48\xCE\x3D\x04\x03\x03", 8},           // 1.2.840.10045.4.3.3 ecdsa-with-SHA384
    {73, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0D", 9},       // 1.2.840.113549.1.1.13 sha512WithRSAEncryption
    {74, "\x2A\x86\x48\xCE\x3D\x04\x03\x04", 8},           // 1.2.840.10045.4.3.4 ecdsa-with-SHA512
    {75, "\x60\x86\x48\x01\x65\x03\x04\x03\x0A", 9},       // 2.16.840.1.101.3.4.3.10 id-ecdsa-with-sha3-256
    {76, "\x60\x86\x48\x01\x65\x03\x04\x03\x0B", 9},       // 2.16.840.1.101.3.4.3.11 id-ecdsa-with-sha3-384
    {77, "\x60\x86\x48\x01\x65\x03\x04\x03\x0C", 9},       // 2.16.840.1.101.3.4.3.12 id-ecdsa-with-sha3-512
    {78, "\x60\x86\x48\x01\x65\x03\x04\x03\x09", 9},       // 2.16.840.1.101.3.4.3.9 id-ecdsa-with-sha3-224
    {79, "\x60\x86\x48\x01\x65\x03\x04\x03\x0F", 9},       // 2.16.840.1.101.3.4.3.15 id-rsassa-pkcs1-v1_5-with-sha3-384
    {80, "\x2B\x06\x01\x05\x05\x07\x30\x01", 8},           // 1.3.6.1.5.5.7.48.1 id-ad-ocsp
    {81, "\x2B\x06\x01\x05\x05\x07\x30\x02", 8},           // 1.3.6.1.5.5.7.48.2 id-ad-caIssuers
    {82, "\x2B\x06\x01\x05\x05\x07\x30\x03", 8},           // 1.3.6.1.5.5.7.48.3 id-ad-timeStamping
    {83, "\x2B\x06\x01\x05\x05\x07\x30\x05", 8},           // 1.3.6.1.5.5.7.48.5 id-ad-caRepository
    {84, "\x2B\x06\x01\x05\x05\x07\x02\x01", 8},           // 1.3.6.1.5.5.7.2.1 id-qt-cps
    {85, "\x2B\x06\x01\x05\x05\x07\x02\x02", 8},           // 1.3.6.1.5.5.7.2.2 id-qt-unotice
    {86, "\x2B\x06\x01\x05\x05\x07\x30\x01\x01", 9},       // 1.3.6.1.5.5.7.48.1.1 id-pkix-ocsp-basic
    {87, "\x2B\x06\x01\x05\x05\x07\x30\x01\x02", 9},       // 1.3.6.1.5.5.7.48.1.2 id-pkix-ocsp-nonce
    {88, "\x2B\x06\x01\x05\x05\x07\x30\x01\x03", 9},       // 1.3.6.1.5.5.7.48.1.3 id-pkix-ocsp-crl
    {89, "\x2B\x06\x01\x05\x05\x07\x30\x01\x04", 9},       // 1.3.6.1.5.5.7.48.1.4 id-pkix-ocsp-response
    {90, "\x2B\x06\x01\x05\x05\x07\x30\x01\x07", 9},       // 1.3.6.1.5.5.7.48.1.7 id-pkix-ocsp-service-locator
    {91, "\x2B\x06\x01\x05\x05\x07", 6},                   // 1.3.6.1.5.5.7 id-pkix
    {92, "\x2B\x06\x01\x05\x05\x07\x01", 7},               // 1.3.6.1.5.5.7.1 id-pe
    {93, "\x2B\x06\x01\x05\x05\x07\x02", 7},               // 1.3.6.1.5.5.7.2 id-qt
    {94, "\x2B\x06\x01\x05\x05\x07\x03", 7},               // 1.3.6.1.5.5.7.3 id-kp
    {95, "\x2B\x06\x01\x05\x05\x07\x30", 7},               // 1.3.6.1.5.5.7.48 id-ad
    {96, "\x2B\x06\x01\x05\x05\x07\x04", 7},               // 1.3.6.1.5.5.7.4 id-it
    {97, "\x2B\x06\x01\x05\x05\x07\x05", 7},               // 1.3.6.1.5.5.7.5 id-pkip
    {98, "\x2B\x06\x01\x05\x05\x07\x06", 7},               // 1.3.6.1.5.5.7.6 id-alg
    {99, "\x2B\x06\x01\x05\x05\x07\x08", 7},               // 1.3.6.1.5.5.7.8 id-on
    {100, "\x55\x04\x29", 3},                              // 2.5.4.41 name
    {101, "\x55\x04\x2B", 3},                              // 2.5.4.43 initials
    {102, "\x55\x04\x2C", 3},                              // 2.5.4.44 generationQualifier
    {103, "\x55\x04\x2E", 3},                              // 2.5.4.46 dnQualifier
    {104, "\x55\x04\x41", 3},                              // 2.5.4.65 pseudonym
    {105, "\x55\x04\x48", 3},                              // 2.5.4.72 role
    {106, "\x55\x04\x09", 3},                              // 2.5.4.9 streetAddress
    {107, "\x55\x04\x11", 3},                              // 2.5.4.17 postalCode
    {108, "\x55\x04\x12", 3},                              // 2.5.4.18 postOfficeBox
    {109, "\x55\x04\x0D", 3},                              // 2.5.4.13 description
    {110, "\x55\x04\x0F", 3},                              // 2.5.4.15 businessCategory
    {111, "\x55\x04\x14", 3},                              // 2.5.4.20 telephoneNumber
    {112, "\x55\x04\x2D", 3},                              // 2.5.4.45 uniqueIdentifier
    {113, "\x09\x92\x26\x89\x93\xF2\x2C\x64\x01\x19", 10},  // 0.9.2342.19200300.100.1.25 domainComponent
    {114, "\x09\x92\x26\x89\x93\xF2\x2C\x64\x01\x01", 10},  // 0.9.2342.19200300.100.1.1 userId
    {115, "\x55\x04\x61", 3},                               // 2.5.4.97 organizationIdentifier
    {116, "\x55\x04\x0E", 3},                               // 2.5.4.14 searchGuide
    {117, "\x55\x04\x10", 3},                               // 2.5.4.16 postalAddress
    {118, "\x55\x04\x13", 3},                               // 2.5.4.19 physicalDeliveryOfficeName
    {119, "\x55\x04\x15", 3},                               // 2.5.4.21 telexNumber
    {120, "\x55\x04\x17", 3},                               // 2.5.4.23 facsimileTelephoneNumber
    {121, "\x55\x04\x18", 3},                               // 2.5.4.24 x121Address
    {122, "\x55\x04\x19", 3},                               // 2.5.4.25 internationaliSDNNumber
    {123, "\x55\x04\x1A", 3},                               // 2.5.4.26 registeredAddress
    {124, "\x55\x04\x1B", 3},                               // 2.5.4.27 destinationIndicator
    {125, "\x55\x04\x1C", 3},                               // 2.5.4.28 preferredDeliveryMethod
    {126, "\x55\x04\x1D", 3},                               // 2.5.4.29 presentationAddress
    {127, "\x55\x04\x1F", 3},                               // 2.5.4.31 member
    {128, "\x55\x04\x20", 3},                               // 2.5.4.32 owner
    {129, "\x55\x04\x22", 3},                               // 2.5.4.34 seeAlso
    {130, "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x02", 9},       // 1.2.840.113549.1.9.2 unstructuredName
    {131, "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x03", 9},       // 1.2.840.113549.1.9.3 contentType
    {132, "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x04", 9},       // 1.2.840.113549.1.9.4 messageDigest
    {133, "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x05", 9},       // 1.2.840.113549.1.9.5 signingTime
    {134, "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x06", 9},       // 1.2.840.113549.1.9.6 countersignature
    {135, "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x07", 9},       // 1.2.840.113549.1.9.7 challengePassword
    {136, "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x08", 9},       // 1.2.840.113549.1.9.8 unstructuredAddress
    {137, "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x09", 9},       // 1.2.840.113549.1.9.9 extendedCertificateAttributes
    {138, "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x0E", 9},       // 1.2.840.113549.1.9.14 extensionRequest
    {139, "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x0F", 9},       // 1.2.840.113549.1.9.15 smimeCapabilities
    {140, "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x14", 9},       // 1.2.840.113549.1.9.20 friendlyName
    {141, "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x15", 9},       // 1.2.840.113549.1.9.21 localKeyID
    {142, "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x16\x01", 10},  // 1.2.840.113549.1.9.22.1 x509Certificate
    {143, "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x16\x02", 10},  // 1.2.840.113549.1.9.22.2 sdsiCertificate
    {144, "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x17\x01", 10},  // 1.2.840.113549.1.9.23.1 x509Crl
    {145, "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x10\x02\x0C",
     11},  // 1.2.840.113549.1.9.16.2.12 id-smime-aa-signingCertificate
    {146, "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x10\x02\x2F",
     11},  // 1.2.840.113549.1.9.16.2.47 id-smime-aa-signingCertificateV2
    {147, "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x10\x02\x0E", 11},  // 1.2.840.113549.1.9.16.2.14 id-smime-aa-timeStampToken
    {148, "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x10\x01\x04", 11},  // 1.2.840.113549.1.9.16.1.4 id-smime-ct-TSTInfo
    {149, "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x10\x01\x17",
     11},                                              // 1.2.840.113549.1.9.16.1.23 id-smime-ct-authEnvelopedData
    {150, "\x2A\x86\x48\x86\xF7\x0D\x01\x07\x01", 9},  // 1.2.840.113549.1.7.1 pkcs7-data
    {151, "\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02", 9},  // 1.2.840.113549.1.7.2 pkcs7-signedData
    {152, "\x2A\x86\x48\x86\xF7\x0D\x01\x07\x03", 9},  // 1.2.840.113549.1.7.3 pkcs7-envelopedData
    {153, "\x2A\x86\x48\x86\xF7\x0D\x01\x07\x04", 9},  // 1.2.840.113549.1.7.4 pkcs7-signedAndEnvelopedData
    {154, "\x2A\x86\x48\x86\xF7\x0D\x01\x07\x05", 9},  // 1.2.840.113549.1.7.5 pkcs7-digestData
    {155, "\x2A\x86\x48\x86\xF7\x0D\x01\x07\x06", 9},  // 1.2.840.113549.1.7.6 pkcs7-encryptedData
    {156, "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x10\x01\x09", 11},  // 1.2.840.113549.1.9.16.1.9 id-smime-ct-compressedData
    {157, "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x10\x01\x02", 11},  // 1.2.840.113549.1.9.16.1.2 id-smime-ct-authData
    {158, "\x2A\x86\x48\x86\xF7\x0D\x01\x0C\x0A\x01\x01", 11},  // 1.2.840.113549.1.12.10.1.1 keyBag
    {159, "\x2A\x86\x48\x86\xF7\x0D\x01\x0C\x0A\x01\x02", 11},  // 1.2.840.113549.1.12.10.1.2 pkcs8ShroudedKeyBag
    {160, "\x2A\x86\x48\x86\xF7\x0D\x01\x0C\x0A\x01\x03", 11},  // 1.2.840.113549.1.12.10.1.3 certBag
    {161, "\x2A\x86\x48\x86\xF7\x0D\x01\x0C\x0A\x01\x04", 11},  // 1.2.840.113549.1.12.10.1.4 crlBag
    {162, "\x2A\x86\x48\x86\xF7\x0D\x01\x0C\x0A\x01\x05", 11},  // 1.2.840.113549.1.12.10.1.5 secretBag
    {163, "\x2A\x86\x48\x86\xF7\x0D\x01\x0C\x0A\x01\x06", 11},  // 1.2.840.113549.1.12.10.1.6 safeContentsBag
    {164, "\x2A\x86\x48\x86\xF7\x0D\x01\x0C\x01\x03", 10},  // 1.2.840.113549.1.12.1.3 pbeWithSHAAnd3-KeyTripleDES-CBC
    {165, "\x2A\x86\x48\x86\xF7\x0D\x01\x0C\x01\x06", 10},  // 1.2.840.113549.1.12.1.6 pbeWithSHAAnd40BitRC2-CBC
    {166, "\x2A\x86\x48\x86\xF7\x0D\x01\x0C\x01\x01", 10},  // 1.2.840.113549.1.12.1.1 pbeWithSHAAnd128BitRC4
    {167, "\x2A\x86\x48\x86\xF7\x0D\x01\x05\x0D", 9},       // 1.2.840.113549.1.5.13 PBES2
    {168, "\x2A\x86\x48\x86\xF7\x0D\x01\x05\x0C", 9},       // 1.2.840.113549.1.5.12 PBKDF2
    {169, "\x2A\x86\x48\x86\xF7\x0D\x01\x05\x0E", 9},       // 1.2.840.113549.1.5.14 PBMAC1
    {170, "\x2A\x86\x48\x86\xF7\x0D\x03\x07", 8},           // 1.2.840.113549.3.7 des-ede3-cbc
    {171, "\x2A\x86\x48\x86\xF7\x0D\x03\x02", 8},           // 1.2.840.113549.3.2 rc2-cbc
    {172, "\x60\x86\x48\x01\x65\x03\x04\x01\x02", 9},       // 2.16.840.1.101.3.4.1.2 aes128-CBC
    {173, "\x60\x86\x48\x01\x65\x03\x04\x01\x16", 9},       // 2.16.840.1.101.3.4.1.22 aes192-CBC
    {174, "\x60\x86\x48\x01\x65\x03\x04\x01\x2A", 9},       // 2.16.840.1.101.3.4.1.42 aes256-CBC
    {175, "\x60\x86\x48\x01\x65\x03\x04\x01\x06", 9},       // 2.16.840.1.101.3.4.1.6 id-aes128-GCM
    {176, "\x60\x86\x48\x01\x65\x03\x04\x01\x1A", 9},       // 2.16.840.1.101.3.4.1.26 id-aes192-GCM
    {177, "\x60\x86\x48\x01\x65\x03\x04\x01\x2E", 9},       // 2.16.840.1.101.3.4.1.46 id-aes256-GCM
    {178, "\x60\x86\x48\x01\x65\x03\x04\x01\x07", 9},       // 2.16.840.1.101.3.4.1.7 id-aes128-CCM
    {179, "\x60\x86\x48\x01\x65\x03\x04\x01\x2F", 9},       // 2.16.840.1.101.3.4.1.47 id-aes256-CCM
    {180, "\x60\x86\x48\x01\x65\x03\x04\x01\x05", 9},       // 2.16.840.1.101.3.4.1.5 id-aes128-wrap
    {181, "\x60\x86\x48\x01\x65\x03\x04\x01\x2D", 9},       // 2.16.840.1.101.3.4.1.45 id-aes256-wrap
    {182, "\x2A\x83\x1A\x8C\x9A\x44\x01\x04", 8},           // 1.2.410.200004.1.4 seedCBC
    {183, "\x2A\x83\x1A\x8C\x9A\x44\x01\x03", 8},           // 1.2.410.200004.1.3 seedECB
    {184, "\x2A\x83\x1A\x8C\x9A\x6E\x01\x01\x02", 9},       // 1.2.410.200046.1.1.2 aria128-cbc
    {185, "\x2A\x83\x1A\x8C\x9A\x6E\x01\x01\x0C", 9},       // 1.2.410.200046.1.1.12 aria256-cbc
    {186, "\x2A\x86\x48\x86\xF7\x0D\x02\x07", 8},           // 1.2.840.113549.2.7 hmacWithSHA1
    {187, "\x2A\x86\x48\x86\xF7\x0D\x02\x09", 8},           // 1.2.840.113549.2.9 hmacWithSHA256
    {188, "\x2A\x86\x48\x86\xF7\x0D\x02\x0A", 8},           // 1.2.840.113549.2.10 hmacWithSHA384
    {189, "\x2A\x86\x48\x86\xF7\x0D\x02\x0B", 8},           // 1.2.840.113549.2.11 hmacWithSHA512
    {190, "\x2A\x86\x48\x86\xF7\x0D\x02\x08", 8},           // 1.2.840.113549.2.8 hmacWithSHA224
    {191, "\x2B\x0E\x03\x02\x07", 5},                       // 1.3.14.3.2.7 desCBC
    {192, "\x2A\x83\x08\x8C\x9A\x4B\x3D\x01\x01\x01\x02", 11},  // 1.2.392.200011.61.1.1.1.2 camellia128-cbc
    {193, "\x2A\x81\x1C\xCF\x55\x01\x68\x02", 8},               // 1.2.156.10197.1.104.2 sm4-cbc
    {194, "\x2A\x86\x48\xCE\x3D\x02\x01", 7},                   // 1.2.840.10045.2.1 id-ecPublicKey
    {195, "\x2A\x86\x48\x86\xF7\x0D\x02\x05", 8},               // 1.2.840.113549.2.5 md5
    {196, "\x2B\x0E\x03\x02\x1A", 5},                           // 1.3.14.3.2.26 sha1
    {197, "\x60\x86\x48\x01\x65\x03\x04\x02\x01", 9},           // 2.16.840.1.101.3.4.2.1 sha256
    {198, "\x60\x86\x48\x01\x65\x03\x04\x02\x02", 9},           // 2.16.840.1.101.3.4.2.2 sha384
    {199, "\x2A\x86\x48\x86\xF7\x0D\x02\x02", 8},               // 1.2.840.113549.2.2 md2
    {200, "\x2A\x86\x48\x86\xF7\x0D\x02\x04", 8},               // 1.2.840.113549.2.4 md4
    {201, "\x2B\x24\x03\x02\x01", 5},                           // 1.3.36.3.2.1 ripemd160
    {202, "\x60\x86\x48\x01\x65\x03\x04\x02\x07", 9},           // 2.16.840.1.101.3.4.2.7 sha3-224
    {203, "\x60\x86\x48\x01\x65\x03\x04\x02\x08", 9},           // 2.16.840.1.101.3.4.2.8 sha3-256
    {204, "\x60\x86\x48\x01\x65\x03\x04\x02\x09", 9},           // 2.16.840.1.101.3.4.2.9 sha3-384
    {205, "\x60\x86\x48\x01\x65\x03\x04\x02\x0A", 9},           // 2.16.840.1.101.3.4.2.10 sha3-512
    {206, "\x60\x86\x48\x01\x65\x03\x04\x02\x0B", 9},           // 2.16.840.1.101.3.4.2.11 shake128
    {207, "\x60\x86\x48\x01\x65\x03\x04\x02\x0C", 9},           // 2.16.840.1.101.3.4.2.12 shake256
    {208, "\x60\x86\x48\x01\x65\x03\x04\x02\x05", 9},           // 2.16.840.1.101.3.4.2.5 sha512-224
    {209, "\x2A\x86\x48\xCE\x3D\x03\x01\x01", 8},               // 1.2.840.10045.3.1.1 prime192v1
    {210, "\x2A\x86\x48\xCE\x3D\x03\x01\x07", 8},               // 1.2.840.10045.3.1.7 prime256v1
    {211, "\x2B\x81\x04\x00\x21", 5},                           // 1.3.132.0.33 secp224r1
    {212, "\x2B\x81\x04\x00\x22", 5},                           // 1.3.132.0.34 secp384r1
    {213, "\x2B\x81\x04\x00\x23", 5},                           // 1.3.132.0.35 secp521r1
    {214, "\x2B\x81\x04\x00\x0A", 5},                           // 1.3.132.0.10 secp256k1
    {215, "\x2B\x24\x03\x03\x02\x08\x01\x01\x07", 9},           // 1.3.36.3.3.2.8.1.1.7 brainpoolP256r1
    {216, "\x2B\x24\x03\x03\x02\x08\x01\x01\x0B", 9},           // 1.3.36.3.3.2.8.1.1.11 brainpoolP384r1
    {217, "\x2B\x24\x03\x03\x02\x08\x01\x01\x0D", 9},           // 1.3.36.3.3.2.8.1.1.13 brainpoolP512r1
    {218, "\x2B\x81\x04\x00\x1A", 5},                           // 1.3.132.0.26 sect233k1
    {219, "\x2B\x81\x04\x00\x10", 5},                           // 1.3.132.0.16 sect283k1
    {220, "\x2B\x81\x04\x00\x24", 5},                           // 1.3.132.0.36 sect409k1
    {221, "\x2B\x81\x04\x00\x26", 5},                           // 1.3.132.0.38 sect571k1
    {222, "\x2B\x81\x04\x00\x1B", 5},                           // 1.3.132.0.27 sect233r1
    {223, "\x2B\x81\x04\x00\x11", 5},                           // 1.3.132.0.17 sect283r1
    {224, "\x2B\x81\x04\x00\x25", 5},                           // 1.3.132.0.37 sect409r1
    {225, "\x2B\x81\x04\x00\x27", 5},                           // 1.3.132.0.39 sect571r1
    {226, "\x2A\x86\x48\xCE\x3D\x03\x01\x04", 8},               // 1.2.840.10045.3.1.4 prime239v1
    {227, "\x2B\x81\x04\x00\x08", 5},                           // 1.3.132.0.8 secp160r1
    {228, "\x2B\x81\x04\x00\x1F", 5},                           // 1.3.132.0.31 secp192k1
    {229, "\x2B\x81\x04\x00\x20", 5},                           // 1.3.132.0.32 secp224k1
    {230, "\x2B\x24\x03\x03\x02\x08\x01\x01\x05", 9},           // 1.3.36.3.3.2.8.1.1.5 brainpoolP224r1
    {231, "\x2B\x24\x03\x03\x02\x08\x01\x01\x09", 9},           // 1.3.36.3.3.2.8.1.1.9 brainpoolP320r1
    {232, "\x2A\x86\x48\xCE\x3D\x01\x02", 7},                   // 1.2.840.10045.1.2 characteristic-two-field
    {233, "\x2A\x86\x48\xCE\x3D\x01\x01", 7},                   // 1.2.840.10045.1.1 prime-field
    {234, "\x2A\x86\x48\xCE\x3D\x04\x03", 7},                   // 1.2.840.10045.4.3 ecdsa-with-Specified
    {235, "\x2A\x86\x48\xCE\x3D\x04\x02", 7},                   // 1.2.840.10045.4.2 ecdsa-with-Recommended
    {236, "\x60\x86\x48\x01\x65\x03\x04\x03\x03", 9},           // 2.16.840.1.101.3.4.3.3 id-dsa-with-sha384
    {237, "\x60\x86\x48\x01\x65\x03\x04\x03\x04", 9},           // 2.16.840.1.101.3.4.3.4 id-dsa-with-sha512
    {238, "\x60\x86\x48\x01\x65\x03\x04\x03\x06", 9},           // 2.16.840.1.101.3.4.3.6 id-dsa-with-sha3-256
    {239, "\x60\x86\x48\x01\x65\x03\x04\x03\x07", 9},           // 2.16.840.1.101.3.4.3.7 id-dsa-with-sha3-384
    {240, "\x60\x86\x48\x01\x65\x03\x04\x03\x08", 9},           // 2.16.840.1.101.3.4.3.8 id-dsa-with-sha3-512
    {241, "\x60\x86\x48\x01\x65\x03\x04\x03\x05", 9},           // 2.16.840.1.101.3.4.3.5 id-dsa-with-sha3-224
    {242, "\x60\x86\x48\x01\x65\x03\x04\x03\x0D", 9},  // 2.16.840.1.101.3.4.3.13 id-rsassa-pkcs1-v1_5-with-sha3-224
    {243, "\x60\x86\x48\x01\x65\x03\x04\x03\x10", 9},  // 2.16.840.1.101.3.4.3.16 id-rsassa-pkcs1-v1_5-with-sha3-512
    {244, "\x2B\x24\x03\x03\x01\x02", 6},              // 1.3.36.3.3.1.2 ripemd160WithRSA
    {245, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x03", 9},  // 1.2.840.113549.1.1.3 md4WithRSAEncryption
    {246, "\x2A\x86\x48\xCE\x3D\x04\x03\x01", 8},      // 1.2.840.10045.4.3.1 ecdsa-with-SHA224
    {247, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x02", 9},  // 1.2.840.113549.1.1.2 md2WithRSAEncryption
    {248, "\x2A\x83\x1A\x8C\x9A\x44\x01\x15", 8},      // 1.2.410.200004.1.21 KCDSA
    {249, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x08", 9},  // 1.2.840.113549.1.1.8 id-mgf1
    {250, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0A", 9},  // 1.2.840.113549.1.1.10 id-RSASSA-PSS
    {251, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x07", 9},  // 1.2.840.113549.1.1.7 id-RSAES-OAEP
    {252, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x09", 9},  // 1.2.840.113549.1.1.9 id-pSpecified
    {253, "\x2A\x83\x1A\x8C\x9A\x44\x01\x05", 8},      // 1.2.410.200004.1.5 seedCFB
    {254, "\x2A\x83\x1A\x8C\x9A\x44\x01\x06", 8},      // 1.2.410.200004.1.6 seedOFB
    {255, "\x2A\x83\x1A\x8C\x9A\x44", 6},              // 1.2.410.200004 KISA
    {256, "\x60\x86\x48\x01\x86\xF8\x42\x01\x01", 9},  // 2.16.840.1.113730.1.1 Netscape certificate type
    {257, "\x60\x86\x48\x01\x86\xF8\x42\x01\x0D", 9},  // 2.16.840.1.113730.1.13 Netscape comment
    {258, "\x2B\x06\x01\x04\x01\x82\x37\x11\x01", 9},  // 1.3.6.1.4.1.311.17.1 Microsoft CSP name
    {259, "\x2B\x06\x01\x04\x01\x82\x37\x14\x02\x03", 10},  // 1.3.6.1.4.1.311.20.2.3 Microsoft user principal name
    {260, "\x2B\x06\x01\x04\x01\x82\x37\x02\x01\x15", 10},  // 1.3.6.1.4.1.311.2.1.21 Microsoft individual code signing
    {261, "\x2B\x06\x01\x04\x01\x82\x37\x02\x01\x16", 10},  // 1.3.6.1.4.1.311.2.1.22 Microsoft commercial code signing
    {262, "\x2B\x06\x01\x04\x01\x82\x37\x0A\x03\x04", 10},  // 1.3.6.1.4.1.311.10.3.4 Microsoft encrypted file system
    {263, "\x2B\x06\x01\x04\x01\x82\x37\x0A\x03\x03", 10},  // 1.3.6.1.4.1.311.10.3.3 Microsoft server gated crypto
    {264, "\x60\x86\x48\x01\x86\xF8\x42\x04\x01", 9},       // 2.16.840.1.113730.4.1 Netscape server gated crypto
    {265, "\x2B\x06\x01\x05\x05\x07\x08\x03", 8},           // 1.3.6.1.5.5.7.8.3 id-on-permanentIdentifier
    {266, "\x2B\x06\x01\x05\x05\x07\x09\x01", 8},           // 1.3.6.1.5.5.7.9.1 id-pda-dateOfBirth
    {267, "\x2B\x06\x01\x05\x05\x07\x09\x02", 8},           // 1.3.6.1.5.5.7.9.2 id-pda-placeOfBirth
    {268, "\x2B\x06\x01\x05\x05\x07\x09\x03", 8},           // 1.3.6.1.5.5.7.9.3 id-pda-gender
    {269, "\x2B\x06\x01\x05\x05\x07\x09\x04", 8},           // 1.3.6.1.5.5.7.9.4 id-pda-countryOfCitizenship
    {270, "\x2B\x06\x01\x05\x05\x07\x09\x05", 8},           // 1.3.6.1.5.5.7.9.5 id-pda-countryOfResidence
    {271, "\x2B\x06\x01\x05\x05\x07\x01\x07", 8},           // 1.3.6.1.5.5.7.1.7 id-pe-ipAddrBlocks
    {272, "\x2B\x06\x01\x05\x05\x07\x01\x08", 8},           // 1.3.6.1.5.5.7.1.8 id-pe-autonomousSysIds
    {273, "\x2B\x06\x01\x05\x05\x07\x01\x0E", 8},           // 1.3.6.1.5.5.7.1.14 id-pe-proxyCertInfo
    {274, "\x2B\x06\x01\x05\x05\x07\x15\x00", 8},           // 1.3.6.1.5.5.7.21.0 id-ppl-anyLanguage
    {275, "\x2B\x06\x01\x05\x05\x07\x15\x01", 8},           // 1.3.6.1.5.5.7.21.1 id-ppl-inheritAll
    {276, "\x2B\x06\x01\x05\x05\x07\x15\x02", 8},           // 1.3.6.1.5.5.7.21.2 id-ppl-independent
    {277, "\x55\x1D\x37", 3},                               // 2.5.29.55 targetInformation
    {278, "\x55\x1D\x38", 3},                               // 2.5.29.56 noRevAvail
    {279, "\x55\x1D", 2},                                   // 2.5.29 id-ce
    {280, "\x55\x04", 2},                                   // 2.5.4 id-at
    {281, "\x55", 1},                                       // 2.5 directory services
    {282, "\x2A\x86\x48\x86\xF7\x0D\x01\x09", 8},           // 1.2.840.113549.1.9 pkcs9
    {283, "\x2A\x86\x48\x86\xF7\x0D\x01\x01", 8},           // 1.2.840.113549.1.1 pkcs1
    {284, "\x2A\x86\x48\x86\xF7\x0D\x01\x07", 8},           // 1.2.840.113549.1.7 pkcs7
    {330, "\x2B\x06\x01\x05\x05\x07\x05\x01\x01", 9},       // 1.3.6.1.5.5.7.5.1.1 id-regCtrl-regToken
    {331, "\x2B\x06\x01\x05\x05\x07\x05\x01\x02", 9},       // 1.3.6.1.5.5.7.5.1.2 id-regCtrl-authenticator
    {332, "\x2B\x06\x01\x05\x05\x07\x05\x02\x01", 9},       // 1.3.6.1.5.5.7.5.2.1 id-regInfo-utf8Pairs
    {333, "\x2B\x06\x01\x05\x05\x07\x05\x02\x02", 9},       // 1.3.6.1.5.5.7.5.2.2 id-regInfo-certReq
    {340, "\x60\x86\x48\x01\x65\x03\x04\x01\x01", 9},       // 2.16.840.1.101.3.4.1.1 aes128-ECB
    {341, "\x60\x86\x48\x01\x65\x03\x04\x01\x29", 9},       // 2.16.840.1.101.3.4.1.41 aes256-ECB
    {342, "\x60\x86\x48\x01\x65\x03\x04\x01\x03", 9},       // 2.16.840.1.101.3.4.1.3 aes128-OFB
    {343, "\x60\x86\x48\x01\x65\x03\x04\x01\x04", 9},       // 2.16.840.1.101.3.4.1.4 aes128-CFB
    {344, "\x60\x86\x48\x01\x65\x03\x04\x01\x2B", 9},       // 2.16.840.1.101.3.4.1.43 aes256-OFB
    {345, "\x60\x86\x48\x01\x65\x03\x04\x01\x2C", 9},       // 2.16.840.1.101.3.4.1.44 aes256-CFB
    {350, "\x2B\x65\x6F", 3},                               // 1.3.101.111 id-X448
    {351, "\x2B\x65\x70", 3},                               // 1.3.101.112 id-Ed25519
    {352, "\x2B\x65\x71", 3},                               // 1.3.101.113 id-Ed448
    {353, "\x2B\x65\x6E", 3},                               // 1.3.101.110 id-X25519
    {354, "\x60\x86\x48\x01\x65\x03\x04\x02\x03", 9},       // 2.16.840.1.101.3.4.2.3 sha512
    {355, "\x60\x86\x48\x01\x65\x03\x04\x02\x04", 9},       // 2.16.840.1.101.3.4.2.4 sha224
    {356, "\x60\x86\x48\x01\x65\x03\x04\x02\x06", 9},       // 2.16.840.1.101.3.4.2.6 sha512-256
    {357, "\x2A\x81\x1C\xCF\x55\x01\x83\x75", 8},           // 1.2.156.10197.1.501 SM2-with-SM3
    {358, "\x2A\x81\x1C\xCF\x55\x01\x68\x01", 8},           // 1.2.156.10197.1.104.1 sm4-ecb
    {359, "\x2A\x81\x1C\xCF\x55\x01\x83\x78", 8},           // 1.2.156.10197.1.504 sm3WithRSAEncryption
    {360, "\x2A\x81\x1C\xCF\x55\x01\x83\x11", 8},           // 1.2.156.10197.1.401 sm3
};

unsigned char *bytes(const char *text) {
    return const_cast<unsigned char *>(reinterpret_cast<const unsigned char *>(text));
}

// 1.2.840.10045.4.3.2 ecdsa-with-SHA256
const AsnOid kUnindexed = {8, bytes("\x2A\x86\x48\xCE\x3D\x04\x03\x02")};

const AsnOid kConstants[kConstantCount] = {
    {2, bytes("\x55\x04")},                          // 2.5.4 id-at
    {2, bytes("\x55\x1D")},                          // 2.5.29 id-ce
    {8, bytes("\x2A\x86\x48\x86\xF7\x0D\x01\x01")},  // 1.2.840.113549.1.1 pkcs-1
    {8, bytes("\x2A\x86\x48\x86\xF7\x0D\x01\x09")},  // 1.2.840.113549.1.9 pkcs-9
    {6, bytes("\x2B\x06\x01\x05\x05\x07")},          // 1.3.6.1.5.5.7 id-pkix
    {7, bytes("\x2B\x06\x01\x05\x05\x07\x03")},      // 1.3.6.1.5.5.7.3 id-kp
    {7, bytes("\x2B\x06\x01\x05\x05\x07\x01")},      // 1.3.6.1.5.5.7.1 id-pe
    {7, bytes("\x2B\x06\x01\x05\x05\x07\x30")},      // 1.3.6.1.5.5.7.48 id-ad
    {6, bytes("\x2A\x83\x1A\x8C\x9A\x44")},          // 1.2.410.200004 KISA
};

}  // namespace

const AsnOid *stored_oid(unsigned index) {
    static const AsnOid *const *table = [] {
        static AsnOid records[sizeof kStored / sizeof kStored[0]];
        static const AsnOid *byIndex[kLastOidIndex + 1] = {};
        for (size_t i = 0; i < sizeof kStored / sizeof kStored[0]; ++i) {
            records[i] = {kStored[i].length, bytes(kStored[i].bytes)};
            byIndex[kStored[i].index] = &records[i];
        }
        return byIndex;
    }();
    return index <= kLastOidIndex ? table[index] : nullptr;
}

const AsnOid *unindexed_oid() {
    return &kUnindexed;
}

const AsnOid *stored_constant(unsigned index) {
    return index < kConstantCount ? &kConstants[index] : nullptr;
}

}  // namespace api
