// Differential test: every case written by bigint_cases.py (Python integers as the oracle)
// is run through the library and compared, including aliased results.
#include "bigint_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

using namespace bigint_test;

namespace {

using Fields = std::vector<std::string>;

struct Runner {
    Pool pool{BN_Pool_New()};

    // Returns an empty string when the case holds, else a description of the failure.
    std::string run(const Fields &f) {
        const std::string &op = f[0];
        auto it = ops().find(op);
        if (it == ops().end()) return "unknown operation " + op;
        return it->second(*this, f);
    }

    using Op = std::function<std::string(Runner &, const Fields &)>;
    static const std::map<std::string, Op> &ops();
};

std::string expect(const BigInt *got, const std::string &want, const char *what) {
    if (!normal(got)) return std::string(what) + ": result not in normal form";
    std::string have = to_hex(got);
    return have == want ? "" : std::string(what) + ": got " + have + " want " + want;
}

uint32_t word(const std::string &s) {
    return static_cast<uint32_t>(std::strtoul(s.c_str(), nullptr, 16));
}

// r = op(x, y) checked plainly and with the result aliased to each operand.
std::string binary(const Fields &f, int (*op)(BigInt *, const BigInt *, const BigInt *), bool aliasing) {
    Big x = from_hex(f[1]), y = from_hex(f[2]), r = make();
    if (int s = op(r.get(), x.get(), y.get())) return "status " + std::to_string(s);
    std::string err = expect(r.get(), f[3], "plain");
    if (!err.empty() || !aliasing) return err;
    if (op(x.get(), x.get(), y.get())) return "aliased x failed";
    err = expect(x.get(), f[3], "r aliases x");
    if (!err.empty()) return err;
    x = from_hex(f[1]);
    if (op(y.get(), x.get(), y.get())) return "aliased y failed";
    return expect(y.get(), f[3], "r aliases y");
}

std::string with_word(const Fields &f, int (*op)(BigInt *, const BigInt *, uint32_t)) {
    Big x = from_hex(f[1]), r = make();
    if (int s = op(r.get(), x.get(), word(f[2]))) return "status " + std::to_string(s);
    std::string err = expect(r.get(), f[3], "plain");
    if (!err.empty()) return err;
    if (op(x.get(), x.get(), word(f[2]))) return "aliased failed";
    return expect(x.get(), f[3], "in place");
}

// r = x shifted by n bits, into a second record and in place.
std::string shift(const Fields &f, int (*op)(BigInt *, const BigInt *, int)) {
    Big x = from_hex(f[1]), r = make();
    int n = std::atoi(f[2].c_str());
    if (op(r.get(), x.get(), n) || op(x.get(), x.get(), n)) return std::string("status");
    std::string err = expect(r.get(), f[3], "shift");
    return err.empty() ? expect(x.get(), f[3], "shift in place") : err;
}

const std::map<std::string, Runner::Op> &Runner::ops() {
    static const std::map<std::string, Op> table = {
        {"add", [](Runner &, const Fields &f) { return binary(f, BN_BigInt_Add, true); }},
        {"sub", [](Runner &, const Fields &f) { return binary(f, BN_BigInt_Sub, true); }},
        {"mul", [](Runner &, const Fields &f) { return binary(f, BN_BigInt_Mul, true); }},
        {"sqr",
         [](Runner &, const Fields &f) {
             Big x = from_hex(f[1]), r = make();
             if (BN_BigInt_Sqr(r.get(), x.get())) return std::string("status");
             return expect(r.get(), f[2], "sqr");
         }},
        {"addw", [](Runner &, const Fields &f) { return with_word(f, BN_BigInt_AddWord); }},
        {"subw", [](Runner &, const Fields &f) { return with_word(f, BN_BigInt_SubWord); }},
        {"mulw", [](Runner &, const Fields &f) { return with_word(f, BN_BigInt_MulWord); }},
        {"divmod",
         [](Runner &run, const Fields &f) {
             Big x = from_hex(f[1]), d = from_hex(f[2]), q = make(), r = make();
             if (int s = BN_BigInt_DivMod(q.get(), r.get(), x.get(), d.get(), run.pool.get()))
                 return "status " + std::to_string(s);
             std::string err = expect(q.get(), f[3], "quotient");
             return err.empty() ? expect(r.get(), f[4], "remainder") : err;
         }},
        {"divw",
         [](Runner &, const Fields &f) {
             Big x = from_hex(f[1]), q = make();
             uint32_t rem = 0;
             if (BN_BigInt_DivWord(q.get(), &rem, x.get(), word(f[2]))) return std::string("status");
             std::string err = expect(q.get(), f[3], "quotient");
             if (!err.empty()) return err;
             if (rem != word(f[4]) || BN_BigInt_ModWord(x.get(), word(f[2])) != rem) return std::string("remainder");
             return std::string();
         }},
        {"mod",
         [](Runner &run, const Fields &f) {
             Big x = from_hex(f[1]), m = from_hex(f[2]), r = make();
             if (BN_BigInt_Mod(r.get(), x.get(), m.get(), run.pool.get())) return std::string("status");
             std::string err = expect(r.get(), f[3], "mod");
             if (!err.empty()) return err;
             if (BN_BigInt_Mod(x.get(), x.get(), m.get(), run.pool.get())) return std::string("aliased status");
             return expect(x.get(), f[3], "mod in place");
         }},
        {"shl", [](Runner &, const Fields &f) { return shift(f, BN_BigInt_ShiftLeft); }},
        {"shr", [](Runner &, const Fields &f) { return shift(f, BN_BigInt_ShiftRight); }},
        {"trunc",
         [](Runner &, const Fields &f) {
             Big x = from_hex(f[1]);
             if (BN_BigInt_Truncate(x.get(), std::atoi(f[2].c_str()))) return std::string("status");
             return expect(x.get(), f[3], "truncate");
         }},
        {"dec",
         [](Runner &, const Fields &f) {
             Big x = from_hex(f[1]);
             std::string text(static_cast<std::size_t>(10 * x->used + 2), '\0');
             if (BN_BigInt_ToDecimal(text.data(), x.get())) return std::string("status");
             text.resize(std::strlen(text.c_str()));
             return text == f[2] ? std::string() : "decimal " + text + " want " + f[2];
         }},
        {"der",
         [](Runner &, const Fields &f) {
             Big x = from_hex(f[1]), back = make();
             int bound = 0, len = 0;
             if (BN_BigInt_EncodeDER(nullptr, &bound, x.get())) return std::string("size status");
             std::vector<unsigned char> out(static_cast<std::size_t>(bound));
             if (BN_BigInt_EncodeDER(out.data(), &len, x.get())) return std::string("status");
             if (len > bound) return std::string("length above the bound");
             std::string enc = to_hex_bytes(out.data(), len);
             if (enc != f[2]) return "der " + enc + " want " + f[2];
             if (BN_BigInt_DecodeDER(back.get(), out.data(), len)) return std::string("decode status");
             return expect(back.get(), f[1], "decoded");
         }},
        {"oct",
         [](Runner &, const Fields &f) {
             Big x = from_hex(f[1]), back = make(3);
             int len = std::atoi(f[2].c_str());
             std::vector<unsigned char> out(static_cast<std::size_t>(len) + 1);
             if (BN_BigInt_ToOctets(out.data(), x.get(), len)) return std::string("status");
             std::string enc = len ? to_hex_bytes(out.data(), len) : "-";
             if (enc != f[3]) return "octets " + enc + " want " + f[3];
             // One octet fewer than the value needs must be refused.
             std::vector<unsigned char> shorter(static_cast<std::size_t>(len) + 1);
             const int needed = BN_BigInt_ByteLength(x.get());
             if (needed > 0 && !(x->used == 1 && x->words[0] == 0) &&
                 BN_BigInt_ToOctets(shorter.data(), x.get(), needed - 1) != BN_ERR_BIGINT_BUFFER_SHORT)
                 return std::string("too short a buffer accepted");
             if (BN_BigInt_FromOctets(back.get(), out.data(), len)) return std::string("from status");
             return expect(back.get(), f[1], "from octets");
         }},
        {"modexp",
         [](Runner &run, const Fields &f) {
             Big b = from_hex(f[1]), e = from_hex(f[2]), m = from_hex(f[3]), r = make();
             if (int s = BN_BigInt_ModExp(r.get(), b.get(), e.get(), m.get(), run.pool.get()))
                 return "status " + std::to_string(s);
             return expect(r.get(), f[4], "modexp");
         }},
        {"inv",
         [](Runner &run, const Fields &f) {
             Big x = from_hex(f[1]), m = from_hex(f[2]), r = make();
             int s = BN_BigInt_ModInverse(r.get(), x.get(), m.get(), run.pool.get());
             if (f[3] == "none") return s == BN_ERR_NO_INVERSE ? std::string() : "status " + std::to_string(s);
             if (s) return "status " + std::to_string(s);
             return expect(r.get(), f[3], "inverse");
         }},
        {"gcd",
         [](Runner &run, const Fields &f) {
             Big x = from_hex(f[1]), y = from_hex(f[2]), r = make(), a = make(), b = make(), check = make(), t = make();
             if (BN_BigInt_Gcd(r.get(), x.get(), y.get(), run.pool.get())) return std::string("status");
             std::string err = expect(r.get(), f[3], "gcd");
             if (!err.empty()) return err;
             if (BN_BigInt_ExtGcd(r.get(), a.get(), b.get(), x.get(), y.get(), run.pool.get()))
                 return std::string("ext status");
             BN_BigInt_Mul(check.get(), a.get(), x.get());
             BN_BigInt_Mul(t.get(), b.get(), y.get());
             BN_BigInt_Add(check.get(), check.get(), t.get());
             err = expect(r.get(), f[3], "ext gcd");
             return err.empty() ? expect(check.get(), f[3], "a*x + b*y") : err;
         }},
        {"sqrt",
         [](Runner &run, const Fields &f) {
             Big a = from_hex(f[1]), p = from_hex(f[2]), r = make(), sq = make();
             int s = BN_BigInt_ModSqrt(r.get(), a.get(), p.get(), run.pool.get());
             if (f[3] == "0") return s != 0 ? std::string() : std::string("root of a non-square");
             if (s) return "status " + std::to_string(s);
             BN_BigInt_ModSqr(sq.get(), r.get(), p.get(), run.pool.get());
             Big want = make();
             BN_BigInt_Mod(want.get(), a.get(), p.get(), run.pool.get());
             return expect(sq.get(), to_hex(want.get()), "root squared");
         }},
    };
    return table;
}

}  // namespace

TEST(BigIntDifferential, EveryCaseAgreesWithPythonIntegers) {
    std::ifstream in(BIGINT_CASES_FILE);
    ASSERT_TRUE(in) << "missing " << BIGINT_CASES_FILE;
    Runner runner;
    std::map<std::string, int> counts;
    int failures = 0, total = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        Fields f;
        for (std::string field; fields >> field;) f.push_back(field);
        ++total;
        ++counts[f[0]];
        std::string err = runner.run(f);
        if (!err.empty() && ++failures <= 20) ADD_FAILURE() << line.substr(0, 300) << "\n  " << err;
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GE(total, 100000);
    for (const char *op : {"add", "sub", "mul", "sqr", "divmod", "mod", "shl", "shr", "dec", "der", "oct", "modexp",
                           "inv", "gcd", "sqrt"})
        EXPECT_GT(counts[op], 0) << op;
}
