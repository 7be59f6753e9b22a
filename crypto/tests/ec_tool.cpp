// Command-line access to the curve and signature half, for the end-to-end tests against
// python3-cryptography, OpenSSL, Java, Botan and the Python reference (test_curve_peers.py).
// Values are hexadecimal; commands that check many inputs read one case a line from stdin
// and print one status a line.
#include "KorvanEC.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct BigDeleter {
    void operator()(BigInt *x) const { BN_BigInt_Free(x); }
};
using Big = std::unique_ptr<BigInt, BigDeleter>;
struct PointDeleter {
    void operator()(EcPoint *p) const { BN_EC_Point_Free(p); }
};
using Point = std::unique_ptr<EcPoint, PointDeleter>;
struct ParamsDeleter {
    void operator()(EcParams *p) const { BN_ECDSA_Params_Free(p); }
};
using Params = std::unique_ptr<EcParams, ParamsDeleter>;

std::string hex(const unsigned char *data, std::size_t len) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < len; ++i) out += {digits[data[i] >> 4], digits[data[i] & 15]};
    return out;
}

std::string hex(const Bytes &b) {
    return hex(b.data(), b.size());
}

Bytes unhex(const std::string &text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

Big big(const std::string &text) {
    Big x(BN_BigInt_New(0));
    BN_BigInt_FromHex(x.get(), text.c_str());
    return x;
}

std::string big_hex(const BigInt *x) {
    Bytes b(static_cast<std::size_t>(BN_BigInt_ByteLength(x)));
    BN_BigInt_ToOctets(b.data(), x, static_cast<int>(b.size()));
    return hex(b);
}

Bytes random_bytes(int n) {
    Bytes b(static_cast<std::size_t>(n));
    BN_GetRandom(b.data(), n);
    return b;
}

Params curve(const char *id) {
    Params p(BN_ECDSA_Params_New());
    p->group = BN_EC_Group_New(nullptr);
    if (BN_EC_Group_SetNamedCurve(p->group, std::strtol(id, nullptr, 0), nullptr)) {
        std::fprintf(stderr, "unknown curve %s\n", id);
        std::exit(2);
    }
    return p;
}

Bytes encode(const EcGroup *g, const EcPoint *p, int form) {
    unsigned char out[80];
    int len = 0;
    if (BN_EC_Point_Encode(g, out, &len, sizeof out, p, form, nullptr)) return {};
    return Bytes(out, out + len);
}

// The point an encoding names, or NULL (status on stderr).
Point decode(const EcGroup *g, const std::string &text) {
    Point p(BN_EC_Point_New(g));
    const Bytes b = unhex(text);
    if (int s = BN_EC_Point_Decode(g, p.get(), b.data(), static_cast<int>(b.size()), nullptr)) {
        std::fprintf(stderr, "decode: %d\n", s);
        return nullptr;
    }
    return p;
}

// ecdsa-sign CURVE COUNT: "key Q" and COUNT lines "digest DER-signature".
int ecdsa_sign(EcParams *params, int count) {
    Big d(BN_BigInt_New(0));
    Point q(BN_EC_Point_New(params->group));
    if (int s = BN_ECDSA_GenerateKey(d.get(), q.get(), params)) return s;
    std::printf("key %s\n", hex(encode(params->group, q.get(), BN_EC_FORM_UNCOMPRESSED)).c_str());
    for (int i = 0; i < count; ++i) {
        const Bytes digest = random_bytes(20);
        EcdsaSignature *sig = BN_ECDSA_Signature_New();
        int status = BN_ECDSA_Sign(sig, digest.data(), params, d.get());
        int len = 0;
        Bytes der(128);
        if (!status) status = BN_ECDSA_EncodeSignature(der.data(), &len, sig);
        BN_ECDSA_Signature_Free(sig);
        if (status) return status;
        der.resize(static_cast<std::size_t>(len));
        std::printf("%s %s\n", hex(digest).c_str(), hex(der).c_str());
    }
    return 0;
}

// ecdsa-verify CURVE; stdin "Q digest DER-signature".
int ecdsa_verify(EcParams *params) {
    std::string qHex, digestHex, derHex;
    while (std::cin >> qHex >> digestHex >> derHex) {
        Point q = decode(params->group, qHex);
        const Bytes digest = unhex(digestHex), der = unhex(derHex);
        EcdsaSignature *sig = BN_ECDSA_Signature_New();
        int status = q ? BN_ECDSA_DecodeSignature(sig, der.data(), static_cast<int>(der.size())) : -571;
        if (!status) status = BN_ECDSA_Verify(sig, digest.data(), params, q.get());
        BN_ECDSA_Signature_Free(sig);
        std::printf("%d\n", status);
    }
    return 0;
}

// encode CURVE; stdin: a point in any form; prints "compressed uncompressed hybrid check".
int encode_forms(EcParams *params) {
    std::string text;
    while (std::cin >> text) {
        Point p = decode(params->group, text);
        if (!p) {
            std::printf("invalid\n");
            continue;
        }
        std::printf("%s %s %s %d\n", hex(encode(params->group, p.get(), BN_EC_FORM_COMPRESSED)).c_str(),
                    hex(encode(params->group, p.get(), BN_EC_FORM_UNCOMPRESSED)).c_str(),
                    hex(encode(params->group, p.get(), BN_EC_FORM_HYBRID)).c_str(),
                    BN_ECDSA_CheckPublicKey(p.get(), params));
    }
    return 0;
}

int eckcdsa_sign_one(EcParams *params, int hashId, const BigInt *x, const EcPoint *q) {
    const Bytes message = random_bytes(1 + static_cast<int>(random_bytes(1)[0] % 100));
    unsigned char h[20];
    int hLen = 0;
    EckcdsaSignature *sig = BN_ECKCDSA_Signature_New();
    int status = BN_ECKCDSA_HashMessage(h, &hLen, message.data(), static_cast<int>(message.size()), hashId, q, params);
    if (!status) status = BN_ECKCDSA_Sign(sig, hashId, h, 0, params, x);
    if (!status) std::printf("%s %s %s\n", hex(message).c_str(), hex(sig->r, 20).c_str(), big_hex(sig->s).c_str());
    BN_ECKCDSA_Signature_Free(sig);
    return status;
}

// eckcdsa-sign CURVE HASH COUNT [X]: "key x Q" and COUNT lines "message r s"; with X the
// key is x, else a new one.
int eckcdsa_sign(EcParams *params, int hashId, int count, const char *xHex) {
    Big x(BN_BigInt_New(0));
    Point q(BN_EC_Point_New(params->group));
    int status;
    if (xHex) {
        x = big(xHex);
        Big inverse(BN_BigInt_New(0));
        BigIntPool *pool = BN_Pool_New();
        status = BN_BigInt_ModInverse(inverse.get(), x.get(), params->group->order, pool);
        BN_Pool_Free(pool);
        if (!status) status = BN_EC_Point_Mul(params->group, q.get(), params->group->generator, inverse.get(), nullptr);
    } else {
        status = BN_ECKCDSA_GenerateKey(x.get(), q.get(), params);
    }
    if (status) return status;
    std::printf("key %s %s\n", big_hex(x.get()).c_str(),
                hex(encode(params->group, q.get(), BN_EC_FORM_UNCOMPRESSED)).c_str());
    for (int i = 0; i < count && !status; ++i) status = eckcdsa_sign_one(params, hashId, x.get(), q.get());
    return status;
}

// eckcdsa-verify CURVE HASH; stdin "Q message r s".
int eckcdsa_verify(EcParams *params, int hashId) {
    std::string qHex, messageHex, rHex, sHex;
    while (std::cin >> qHex >> messageHex >> rHex >> sHex) {
        Point q = decode(params->group, qHex);
        const Bytes message = messageHex == "-" ? Bytes() : unhex(messageHex), r = unhex(rHex);
        unsigned char h[20];
        int hLen = 0;
        EckcdsaSignature *sig = BN_ECKCDSA_Signature_New();
        sig->s = big(sHex).release();
        int status = q && r.size() == 20 ? 0 : -10;
        if (!status) std::copy(r.begin(), r.end(), sig->r);
        if (!status)
            status = BN_ECKCDSA_HashMessage(h, &hLen, message.data(), static_cast<int>(message.size()), hashId, q.get(),
                                            params);
        if (!status) status = BN_ECKCDSA_Verify(sig, hashId, h, 0, params, q.get());
        BN_ECKCDSA_Signature_Free(sig);
        std::printf("%d\n", status);
    }
    return 0;
}

// dsa-sign P-OCTETS COUNT: "params p q g", "key x y" and COUNT lines "digest DER-signature".
int dsa_sign(int pOctets, int count) {
    DsaParams *params = BN_DSA_Params_New();
    Big x(BN_BigInt_New(0)), y(BN_BigInt_New(0));
    int status = BN_DSA_GenerateParams(params, pOctets);
    if (!status) status = BN_DSA_GenerateKey(x.get(), y.get(), params);
    if (!status) {
        std::printf("params %s %s %s\n", big_hex(params->p).c_str(), big_hex(params->q).c_str(),
                    big_hex(params->g).c_str());
        std::printf("key %s %s\n", big_hex(x.get()).c_str(), big_hex(y.get()).c_str());
    }
    for (int i = 0; i < count && !status; ++i) {
        const Bytes digest = random_bytes(20);
        DsaSignature *sig = BN_DSA_Signature_New();
        Bytes der(64);
        int len = 0;
        status = BN_DSA_Sign(sig, digest.data(), params, x.get());
        if (!status) status = BN_DSA_EncodeSignature(der.data(), &len, sig);
        if (!status)
            std::printf("%s %s\n", hex(digest).c_str(), hex(der.data(), static_cast<std::size_t>(len)).c_str());
        BN_DSA_Signature_Free(sig);
    }
    BN_DSA_Params_Free(params);
    return status;
}

// dsa-verify; stdin "p q g y digest DER-signature".
int dsa_verify() {
    std::string p, q, g, y, digestHex, derHex;
    while (std::cin >> p >> q >> g >> y >> digestHex >> derHex) {
        DsaParams params{big(p).release(), big(q).release(), big(g).release()};
        const Bytes digest = unhex(digestHex), der = unhex(derHex);
        DsaSignature *sig = BN_DSA_Signature_New();
        int status = BN_DSA_DecodeSignature(sig, der.data(), static_cast<int>(der.size()));
        if (!status) status = BN_DSA_Verify(sig, digest.data(), &params, big(y).get());
        BN_DSA_Signature_Free(sig);
        for (BigInt *v : {params.p, params.q, params.g}) BN_BigInt_Free(v);
        std::printf("%d\n", status);
    }
    return 0;
}

// dh-params P-OCTETS: "p g q".
int dh_params(int pOctets) {
    DhParams *params = BN_DH_Params_New();
    int status = BN_DH_GenerateParams(params, pOctets, 20);
    if (!status) status = BN_DH_CheckParams(params);
    if (!status)
        std::printf("%s %s %s\n", big_hex(params->p).c_str(), big_hex(params->g).c_str(), big_hex(params->q).c_str());
    BN_DH_Params_Free(params);
    return status;
}

// dh-exchange; stdin "p g q peer-y": prints "our-y shared-secret check-of-peer-y".
int dh_exchange() {
    std::string p, g, q, peer;
    while (std::cin >> p >> g >> q >> peer) {
        DhParams *params = BN_DH_Params_New();
        params->p = big(p).release();
        params->g = big(g).release();
        params->q = big(q).release();
        Big x(BN_BigInt_New(0)), y(BN_BigInt_New(0)), z(BN_BigInt_New(0)), peerY = big(peer);
        const int check = BN_DH_CheckPublicKey(peerY.get(), params);
        int status = BN_DH_GenerateKey(x.get(), y.get(), params);
        if (!status) status = BN_DH_ComputeKey(z.get(), params, x.get(), peerY.get());
        if (!status) std::printf("%s %s %d\n", big_hex(y.get()).c_str(), big_hex(z.get()).c_str(), check);
        BN_DH_Params_Free(params);
        if (status) return status;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    const std::string cmd = argv[1];
    int status = 2;
    if (cmd == "ecdsa-sign" && argc == 4) {
        status = ecdsa_sign(curve(argv[2]).get(), std::atoi(argv[3]));
    } else if (cmd == "ecdsa-verify" && argc == 3) {
        status = ecdsa_verify(curve(argv[2]).get());
    } else if (cmd == "encode" && argc == 3) {
        status = encode_forms(curve(argv[2]).get());
    } else if (cmd == "eckcdsa-sign" && (argc == 5 || argc == 6)) {
        status =
            eckcdsa_sign(curve(argv[2]).get(), std::atoi(argv[3]), std::atoi(argv[4]), argc == 6 ? argv[5] : nullptr);
    } else if (cmd == "eckcdsa-verify" && argc == 4) {
        status = eckcdsa_verify(curve(argv[2]).get(), std::atoi(argv[3]));
    } else if (cmd == "dsa-sign" && argc == 4) {
        status = dsa_sign(std::atoi(argv[2]), std::atoi(argv[3]));
    } else if (cmd == "dsa-verify" && argc == 2) {
        status = dsa_verify();
    } else if (cmd == "dh-params" && argc == 3) {
        status = dh_params(std::atoi(argv[2]));
    } else if (cmd == "dh-exchange" && argc == 2) {
        status = dh_exchange();
    }
    if (status) std::fprintf(stderr, "%s: %d\n", cmd.c_str(), status);
    return status ? 1 : 0;
}
