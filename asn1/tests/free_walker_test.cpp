// The free walker over values laid out by the library's table.
#include <new>

#include "asn_free.h"
#include "asn_pdu_types.h"
#include "test_support.h"

using namespace asnpdu;

namespace {

// Values built here are released by the walker; tests that keep blocks on
// purpose release them before the fixture's leak check.
class FreeWalker : public CountedContext {
protected:
    void release_rest() {
        for (void *p : counter.live) std::free(p);
        counter.live.clear();
    }

    template <class T>
    T *make() {
        void *p = BlockCounter::allocate(&ctx, sizeof(T));
        if (!p) throw std::bad_alloc();
        std::memset(p, 0, sizeof(T));
        return static_cast<T *>(p);
    }
    unsigned char *bytes(std::initializer_list<unsigned char> list) {
        auto *p = static_cast<unsigned char *>(BlockCounter::allocate(&ctx, list.size()));
        if (!p) throw std::bad_alloc();
        std::copy(list.begin(), list.end(), p);
        return p;
    }
    AsnOid oid() { return {3, bytes({0x55, 0x04, 0x03})}; }
    void fill_algorithm(AlgorithmIdentifier &alg, bool withParameters) {
        alg.algorithm = oid();
        if (withParameters) {
            alg.present = 0x80;
            alg.parameters = {2, bytes({0x05, 0x00})};
        }
    }
    RDNSequence_node *name(int rdns) {
        RDNSequence_node *head = nullptr;
        for (int i = 0; i < rdns; ++i) {
            auto *node = make<RDNSequence_node>();
            auto *rdn = make<RelativeDistinguishedName_node>();
            rdn->value.type = oid();
            rdn->value.value = {4, bytes({0x13, 0x02, 'C', 'N'})};
            node->value = rdn;
            node->next = head;
            head = node;
        }
        return head;
    }
    Certificate *certificate(int extensions) {
        auto *cert = make<Certificate>();
        TBSCertificate &tbs = cert->tbsCertificate;
        tbs.present = 0x80;
        tbs.version = 2;
        tbs.serialNumber = {2, bytes({0x01, 0x02})};
        fill_algorithm(tbs.signature, true);
        tbs.issuer.choice = 1;
        tbs.issuer.u.rdnSequence = name(3);
        tbs.validity.notBefore.choice = 1;
        tbs.validity.notAfter.choice = 2;
        tbs.subject.choice = 1;
        tbs.subject.u.rdnSequence = name(2);
        fill_algorithm(tbs.subjectPublicKeyInfo.algorithm, false);
        tbs.subjectPublicKeyInfo.subjectPublicKey = {16, bytes({0xAB, 0xCD})};
        for (int i = 0; i < extensions; ++i) {
            auto *node = make<Extensions_node>();
            node->value.extnID = oid();
            node->value.extnValue = {1, bytes({0x00})};
            node->next = tbs.extensions;
            tbs.extensions = node;
            tbs.present |= 0x10;
        }
        fill_algorithm(cert->signatureAlgorithm, true);
        cert->signature = {8, bytes({0x5A})};
        return cert;
    }
};

TEST_F(FreeWalker, NullValueAndBadPdu) {
    EXPECT_EQ(asn_free_pdu(&ctx, 136, nullptr), ASN_RC_OK);
    int dummy;
    EXPECT_EQ(asn_free_pdu(&ctx, 0, &dummy), ASN_RC_BAD_PDU_INDEX);
    EXPECT_EQ(asn_free_pdu(&ctx, 263, &dummy), ASN_RC_BAD_PDU_INDEX);
    EXPECT_EQ(asn_free_pdu(nullptr, 136, &dummy), ASN_RC_BAD_ARGUMENT);
    EXPECT_EQ(mem_free_pdu(nullptr, 136, nullptr, &korvan_schema_table), ASN_RC_OK);
}

TEST_F(FreeWalker, ReleasesEveryBlockOfACertificate) {
    Certificate *cert = certificate(3);
    size_t blocks = counter.live.size();
    ASSERT_GT(blocks, 30u);
    EXPECT_EQ(asn_free_pdu(&ctx, 136, cert), ASN_RC_OK);
    EXPECT_TRUE(counter.live.empty());
    EXPECT_EQ(counter.released.size(), blocks);
    EXPECT_EQ(counter.released.back(), cert) << "the record itself goes last";
}

TEST_F(FreeWalker, AbsentOptionalComponentsReleaseNothing) {
    Certificate *cert = certificate(0);
    cert->tbsCertificate.present = 0;  // no version, no extensions
    EXPECT_EQ(asn_free_pdu(&ctx, 136, cert), ASN_RC_OK);
    EXPECT_TRUE(counter.live.empty());
}

TEST_F(FreeWalker, ListNodesGoInListOrder) {
    Certificate *cert = certificate(3);
    std::vector<void *> nodes;
    for (Extensions_node *n = cert->tbsCertificate.extensions; n; n = n->next) nodes.push_back(n);
    ASSERT_EQ(asn_free_pdu(&ctx, 136, cert), ASN_RC_OK);
    std::vector<void *> order;
    for (void *p : counter.released)
        if (std::find(nodes.begin(), nodes.end(), p) != nodes.end()) order.push_back(p);
    EXPECT_EQ(order, nodes);
}

TEST_F(FreeWalker, ValuesInACallersBufferAreNotReleased) {
    Certificate *cert = certificate(1);
    size_t blocks = counter.live.size();
    ctx.decodeFlags |= FLAG_CALLER_BUFFER_VALUES;
    EXPECT_EQ(asn_free_pdu(&ctx, 136, cert), ASN_RC_OK);
    EXPECT_EQ(counter.live.size(), blocks);
    ctx.decodeFlags &= ~FLAG_CALLER_BUFFER_VALUES;
    release_rest();
}

TEST_F(FreeWalker, CallerOwnedPointersAreNeverReleased) {
    Certificate *cert = certificate(2);
    unsigned char *serial = cert->tbsCertificate.serialNumber.bytes;
    Extensions_node *extensions = cert->tbsCertificate.extensions;
    AsnOwnedItem items[2] = {{&items[1], 2, serial}, {nullptr, 2, extensions}};
    ctx.ownedItems = items;
    ctx.ownedOptions = 0x10000;
    EXPECT_EQ(asn_free_pdu(&ctx, 136, cert), ASN_RC_OK);
    EXPECT_TRUE(counter.live.count(serial));
    EXPECT_TRUE(counter.live.count(extensions));
    EXPECT_TRUE(counter.live.count(extensions->next));
    ctx.ownedItems = nullptr;
    release_rest();
}

TEST_F(FreeWalker, ObjectIdentifierPduReleasesItsBytes) {
    auto *value = make<AsnOid>();
    *value = oid();
    EXPECT_EQ(asn_free_pdu(&ctx, 122, value), ASN_RC_OK);
    EXPECT_TRUE(counter.live.empty());
}

TEST_F(FreeWalker, PointerHeldStringsAndChoices) {
    int pdu = pdu_named("DirectoryString");
    auto *value = make<DirectoryString>();
    value->choice = 2;
    char *text = static_cast<char *>(BlockCounter::allocate(&ctx, 4));
    std::memcpy(text, "abc", 4);
    value->u.printableString = text;
    EXPECT_EQ(asn_free_pdu(&ctx, pdu, value), ASN_RC_OK);
    EXPECT_TRUE(counter.live.empty());
    auto *empty = make<DirectoryString>();  // selector 0: nothing inside
    EXPECT_EQ(asn_free_pdu(&ctx, pdu, empty), ASN_RC_OK);
    EXPECT_TRUE(counter.live.empty());
}

TEST_F(FreeWalker, OpenTypesReleaseTheirEncodingAndDecodedValue) {
    auto *value = make<HashAlgorithm>();
    value->present = 0x80;
    value->algorithm = oid();
    value->parameters.pdu = pdu_named("SHA1Parameters");
    value->parameters.length = 2;
    value->parameters.encoding = bytes({0x05, 0x00});
    value->parameters.decoded = make<uint8_t>();
    EXPECT_EQ(asn_free_pdu(&ctx, pdu_named("HashAlgorithm"), value), ASN_RC_OK);
    EXPECT_TRUE(counter.live.empty());
}

TEST_F(FreeWalker, OpenTypeWithAForeignPduFails) {
    auto *value = make<HashAlgorithm>();
    value->present = 0x80;
    value->parameters.pdu = 999;
    value->parameters.decoded = make<uint8_t>();
    EXPECT_EQ(asn_free_pdu(&ctx, pdu_named("HashAlgorithm"), value), ASN_RC_INTERNAL);
    release_rest();
}

TEST(PresenceBytes, RewrittenMostSignificantFirst) {
    uint16_t field = 0x8001;
    EXPECT_EQ(asn_presence_to_bytes(&field, 2), 0x8001u);
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&field);
    EXPECT_EQ(bytes[0], 0x80);
    EXPECT_EQ(bytes[1], 0x01);
    uint64_t wide = 5;
    EXPECT_EQ(asn_presence_to_bytes(&wide, 8), 0u);
}

}  // namespace
