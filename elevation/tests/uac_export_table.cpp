#include "uac_export_table.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

#include <gtest/gtest.h>

#include "call_script.h"

namespace hexmire::testing {

using R = TextRule;

const std::vector<UacExport> kUacExports = {
    {16, "BNKW_PutCertKeyToHard4Vista", 17, 7, "T1 B3,4 B5,6 B7,8 B9,10 B11,12 N13 T14 N15 O17 N16", R::WhenReturned},
    {17, "BNKW_PutCertKeyToHard_PRI4Vista", 14, 8, "T1 B2,3 B4,5 B6,7 B8,9 B10,11 C1 O14 N13", R::WhenResultNonZero},
    {18, "BNKW_DeleteCertKeyFromHard4Vista", 4, 9, "T1 W2 O4 N3", R::WhenResultNonZero},
    {19, "BNKW_DeleteCertKeyFromHard_PRI4Vista", 3, 10, "T1 O3 N2", R::WhenResultNonZero},
    {23, "Do_GetFilePath4Vista", 6, 11, "F O5 O6", R::WhenReturned},
    {24, "KVL_File_Create4Vista", 1, 12, "T1", R::None},
    {25, "KVL_File_Open4Vista", 2, 13, "T1 N2", R::None},
    {26, "KVL_File_Write4Vista", 3, 14, "N1 B2,3", R::None},
    {27, "KVL_File_Read4Vista", 3, 15, "N1 N3 V2", R::None},
    {28, "KVL_File_Close4Vista", 1, 16, "N1", R::None},
    {29, "KVL_SeekFilePos4Vista", 3, 17, "N1 N2 N3", R::None},
    {30, "KVL_File_Delete4Vista", 1, 18, "T1", R::None},
    {21, "KVL_PutCertificateToStorage4Vista", 4, 19, "T1 T2 N3 I4", R::None},
    {22, "KVL_PutCertificateToStorageEx4Vista", 5, 20, "T1 T2 N3 T4 I5", R::None},
    {20, "BNKW30_DeleteCertKeyFromHard4Vista", 4, 21, "N1 T2 O4 N3", R::WhenResultNonZero},
    {31, "BNKW30_Delete_Cert4Vista", 5, 22, "N1 T2 N3 O5 N4", R::WhenResultNonZero},
    {32, "BNKW30_Delete_Key4Vista", 4, 23, "T1 N2 O4 N3", R::WhenResultNonZero},
    {33, "BNKW_ChangePwd_Hard4Vista", 9, 24, "N1 T2 T3 T4 W5 T6 T7 O9 N8", R::WhenResultNonZero},
    {34, "KVL_File_WriteBin4Vista", 2, 25, "T1 I2", R::None},
    {35, "BNKW30_Write_Cert_Block4Vista", 5, 26, "N1 L2:5250 N3 O5 N4", R::WhenResultNonZero},
    {36, "BNKW30_Write_Key_Block4Vista", 4, 27, "L1:2217 N2 O4 N3", R::WhenResultNonZero},
    {37, "KVL_DeleteCertificateFromStorageEx4Vista", 4, 28, "T1 N2 T3 T4", R::None},
    {39, "BNKW_PutCertKeyToFile_PRI_Drv4Vista", 15, 29, "T1 T2 B3,4 B5,6 B7,8 B9,10 B11,12 C1 O15 N14",
     R::WhenResultNonZero},
    {38, "BNKW_PutCertKeyToFile_Drv4Vista", 17, 30, "T1 T2 B4,5 B6,7 B8,9 B10,11 B12,13 N14 C1 O17 N16",
     R::WhenResultNonZero},
    {42, "BNKW_DeleteCertKeyFromFile_Drv4Vista", 5, 31, "T1 T2 O5 N4", R::WhenResultNonZero},
    {41, "BNKW30_DeleteCertKeyFromFile4Vista", 4, 32, "T1 T2 O4 N3", R::WhenResultNonZero},
    {40, "BNKW_DeleteCertKeyFromFile_PRI_Drv4Vista", 4, 33, "T1 T2 O4 N3", R::WhenResultNonZero},
    {43, "BNKW_ChangePwd_File_Drv_BNCA4Vista", 3, 34, "T1 L2:5250 L3:2217", R::None},
    {44, "RequestCertificateForUAC4Vista", 14, 35, "Q N4 T5 T6 T7 N8 N9 T10 T11 N12 O14 N13", R::WhenResultNonZero},
    {45, "BNKW30_PutCertKeyToFile4Vista2", 7, 36, "T1 I2 I3 T4 C0 N6 O7", R::WhenResultNonZero},
    {46, "BNKW30_PutCertKeyToHard4Vista", 6, 37, "I1 I2 T3 C0 N5 O6", R::WhenResultNonZero},
    {47, "CreateWebPopup4Vista", 1, 38, "T1", R::None},
    {55, "BNKW30_Write_Key4Vista", 6, 39, "X1 X2 T3 N4 O6 N5", R::WhenReturned},
    {56, "BNKW30_Write_Cert4Vista", 8, 40, "N1 T2 X3 N4 T5 N6 O8 N7", R::WhenReturned},
    {57, "BNKW30_Link_Key_Cert4Vista", 5, 41, "X1 T2 N3 O5 N4", R::WhenReturned},
    {58, "UnzipFile4Vista", 3, 42, "T1 T2 N3", R::None},
};

namespace {

using stand_in::hex;

// Values no export may read: arguments that the tables leave out.
constexpr intptr_t kIgnored = 0x5EED0000;

std::string bytes_word(const void *data, std::size_t size) {
    return "V2011=" + hex(data, size);
}

struct Word {
    char kind;
    int k = 0, l = 0;
};

Word parse(const std::string &word) {
    Word w{word[0]};
    const char *rest = word.c_str() + 1;
    char *end = nullptr;
    w.k = static_cast<int>(std::strtol(rest, &end, 10));
    if (*end == ',' || *end == ':') w.l = static_cast<int>(std::strtol(end + 1, nullptr, 10));
    return w;
}

}  // namespace

DriverArguments::DriverArguments(const UacExport &row) {
    const int ord = row.ordinal;
    for (int k = 1; k <= row.arguments; ++k) values_[k] = kIgnored + k;
    auto number = [&](int k) { return ord * 100 + k; };
    auto text = [&](int k, const std::string &value) {
        texts_[k].assign(value.begin(), value.end());
        texts_[k].push_back('\0');
        values_[k] = reinterpret_cast<intptr_t>(texts_[k].data());
    };
    auto out_buffer = [&](int k, const std::string &initial) {
        texts_[k].assign(1024, '\0');
        std::memcpy(texts_[k].data(), initial.c_str(), initial.size());
        initialTexts_[k] = initial;
        values_[k] = reinterpret_cast<intptr_t>(texts_[k].data());
    };
    auto pattern = [&](int k, std::size_t size) -> const std::vector<uint8_t> & {
        bytes_[k].resize(size);
        for (std::size_t i = 0; i < size; ++i) bytes_[k][i] = static_cast<uint8_t>(ord * 7 + k * 13 + i);
        return bytes_[k];
    };

    std::istringstream words(row.parameters);
    std::string word;
    expectedCall_ = "UAC " + std::to_string(row.slot);
    while (words >> word) {
        const Word w = parse(word);
        std::string recorded;
        switch (w.kind) {
        case 'T': {
            const std::string value = "t" + std::to_string(ord) + "_" + std::to_string(w.k);
            text(w.k, value);
            recorded = "T=" + hex(value);
            break;
        }
        case 'X': {
            const std::string value = "x" + std::to_string(ord) + "_" + std::to_string(w.k);
            text(w.k, value);
            recorded = bytes_word(value.data(), value.size());
            break;
        }
        case 'W': {
            const std::string narrow = "w" + std::to_string(ord) + "_" + std::to_string(w.k);
            wideTexts_[w.k].assign(narrow.begin(), narrow.end());
            values_[w.k] = reinterpret_cast<intptr_t>(wideTexts_[w.k].c_str());
            std::string little;  // UTF-16LE without the terminator
            for (char c : narrow) little += {c, '\0'};
            recorded = bytes_word(little.data(), little.size());
            break;
        }
        case 'B': {
            const auto &bytes = pattern(w.k, static_cast<std::size_t>(2 + w.k % 4));
            values_[w.k] = reinterpret_cast<intptr_t>(bytes.data());
            values_[w.l] = static_cast<intptr_t>(bytes.size());
            recorded = bytes_word(bytes.data(), bytes.size());
            break;
        }
        case 'I': {
            const auto &bytes = pattern(w.k, static_cast<std::size_t>(3 + w.k % 3));
            bins_[w.k] = BIN{static_cast<int>(bytes.size()), bytes_[w.k].data()};
            values_[w.k] = reinterpret_cast<intptr_t>(&bins_[w.k]);
            recorded = bytes_word(bytes.data(), bytes.size());
            break;
        }
        case 'L': {
            const auto &bytes = pattern(w.k, static_cast<std::size_t>(w.l));
            values_[w.k] = reinterpret_cast<intptr_t>(bytes.data());
            recorded = bytes_word(bytes.data(), bytes.size());
            break;
        }
        case 'F': {  // int32 a1..a4 at 0..12, the texts of a5 and a6 at 16 and 1,040
            std::vector<uint8_t> record(2064, 0);
            for (int k = 1; k <= 4; ++k) {
                values_[k] = number(k);
                const int32_t value = number(k);
                std::memcpy(record.data() + 4 * (k - 1), &value, 4);
            }
            for (int k : {5, 6}) {
                const std::string initial = "path" + std::to_string(k);
                out_buffer(k, initial);
                std::memcpy(record.data() + (k == 5 ? 16 : 1040), initial.c_str(), initial.size());
            }
            recorded = bytes_word(record.data(), record.size());
            break;
        }
        case 'Q': {  // int32 a1 at 0, the texts of a2 and a3 at 4 and 1,028
            std::vector<uint8_t> record(6152, 0);
            values_[1] = number(1);
            const int32_t value = number(1);
            std::memcpy(record.data(), &value, 4);
            for (int k : {2, 3}) {
                const std::string value = "q" + std::to_string(k);
                text(k, value);
                std::memcpy(record.data() + (k == 2 ? 4 : 1028), value.c_str(), value.size());
            }
            recorded = bytes_word(record.data(), record.size());
            break;
        }
        case 'N':
            values_[w.k] = number(w.k);
            recorded = "N=" + std::to_string(number(w.k));
            break;
        case 'C':
            recorded = "N=" + std::to_string(w.k);
            break;
        case 'O':
            if (texts_[w.k].empty()) out_buffer(w.k, "before" + std::to_string(w.k));
            outputs_.push_back(w.k);
            recorded = "OUT";
            break;
        case 'V':
            readBuffer_.assign(4096, 0xEE);
            values_[w.k] = reinterpret_cast<intptr_t>(readBuffer_.data());
            outputs_.push_back(w.k);
            recorded = "OUTV";
            break;
        }
        expectedCall_ += " " + recorded;
    }
    expectedCall_ += " R";
}

namespace {

template <std::size_t... I>
int call_with(FARPROC function, const std::array<intptr_t, 18> &a, std::index_sequence<I...>) {
    using Function = int(WINAPI *)(decltype((void)I, intptr_t())...);
    return reinterpret_cast<Function>(reinterpret_cast<void *>(function))(a[I + 1]...);
}

template <std::size_t... N>
int call_count(FARPROC function, int count, const std::array<intptr_t, 18> &a, std::index_sequence<N...>) {
    int result = -999;
    ((count == static_cast<int>(N) + 1 ? (result = call_with(function, a, std::make_index_sequence<N + 1>()), 0) : 0),
     ...);
    return result;
}

}  // namespace

#if defined(__i386__)
extern "C" int korvan_counted_call(FARPROC function, int count, const intptr_t *arguments, int *popped);

// 32-bit: the export must take its arguments off the stack itself (stdcall). One built as
// cdecl, or with another count of arguments, fails the calling test here rather than
// leaving the caller's stack off by some bytes.
int call_export(FARPROC function, int count, const std::array<intptr_t, 18> &arguments) {
    int popped = -1;
    const int result = korvan_counted_call(function, count, arguments.data() + 1, &popped);
    EXPECT_EQ(popped, 4 * count) << "bytes of arguments the export took off the stack";
    return result;
}
#else
int call_export(FARPROC function, int count, const std::array<intptr_t, 18> &arguments) {
    return call_count(function, count, arguments, std::make_index_sequence<17>());
}
#endif

}  // namespace hexmire::testing
