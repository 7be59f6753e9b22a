// The decoded Certificate is read directly by the agent and the elevation
// wrapper: on the 32-bit build its records must keep these sizes and offsets.
#include <cstddef>

#include "asn_pdu_types.h"

#if defined(_WIN32) && !defined(_WIN64)
using namespace asnpdu;
static_assert(sizeof(Certificate) == 168);
static_assert(offsetof(Certificate, signatureAlgorithm) == 140 && offsetof(Certificate, signature) == 160);
static_assert(sizeof(TBSCertificate) == 140);
static_assert(offsetof(TBSCertificate, version) == 4 && offsetof(TBSCertificate, serialNumber) == 8);
static_assert(offsetof(TBSCertificate, signature) == 16 && offsetof(TBSCertificate, issuer) == 36);
static_assert(offsetof(TBSCertificate, validity) == 44 && offsetof(TBSCertificate, subject) == 84);
static_assert(offsetof(TBSCertificate, subjectPublicKeyInfo) == 92);
static_assert(offsetof(TBSCertificate, issuerUniqueID) == 120 && offsetof(TBSCertificate, subjectUniqueID) == 128);
static_assert(offsetof(TBSCertificate, extensions) == 136);
static_assert(offsetof(AsnHugeInteger, bytes) == 4);
static_assert(sizeof(AlgorithmIdentifier) == 20);
static_assert(offsetof(AlgorithmIdentifier, algorithm) == 4 && offsetof(AlgorithmIdentifier, parameters) == 12);
static_assert(sizeof(Name) == 8 && offsetof(Name, u) == 4);
static_assert(sizeof(Time) == 20 && offsetof(Time, u) == 2);
static_assert(sizeof(Validity) == 40 && offsetof(Validity, notAfter) == 20);
static_assert(sizeof(SubjectPublicKeyInfo) == 28 && offsetof(SubjectPublicKeyInfo, subjectPublicKey) == 20);
static_assert(sizeof(Extension) == 24);
static_assert(offsetof(Extension, extnID) == 4 && offsetof(Extension, critical) == 12);
static_assert(offsetof(Extension, extnValue) == 16);
static_assert(sizeof(AttributeTypeAndValue) == 16 && offsetof(AttributeTypeAndValue, value) == 8);
static_assert(offsetof(RDNSequence_node, value) == 4 && offsetof(RelativeDistinguishedName_node, value) == 4);
static_assert(offsetof(Extensions_node, value) == 4);
#endif
