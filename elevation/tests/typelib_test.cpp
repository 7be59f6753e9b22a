// The servers' type library (from HexmireServers.idl) against the servers' tables: every
// custom method at its slot, with its name and parameter types in order.
#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "HexmireServers.h"
#include "uac_export_table.h"

using namespace hexmire::testing;

namespace {

struct Parameter {
    VARTYPE type;  // VT_BSTR, VT_VARIANT or VT_I4; pointed to when out
    bool out, retval;
    bool operator==(const Parameter &) const = default;
};

std::string describe(const std::vector<Parameter> &parameters) {
    std::string text;
    for (const auto &p : parameters) text += std::to_string(p.type) + (p.out ? (p.retval ? "*r " : "* ") : " ");
    return text;
}

// Parameters of a table's words: texts are BSTRs, integers longs, bytes VARIANTs; the
// result comes last as [out, retval] long*.
std::vector<Parameter> expected_parameters(const std::string &words) {
    std::vector<Parameter> out;
    std::istringstream in(words);
    std::string word;
    while (in >> word) {
        switch (word[0]) {
        case 'T':
            out.push_back({VT_BSTR, false, false});
            break;
        case 'N':
        case 'C':
            out.push_back({VT_I4, false, false});
            break;
        case 'O':
            out.push_back({VT_BSTR, true, false});
            break;
        case 'V':
            out.push_back({VT_VARIANT, true, false});
            break;
        case 'P':
            out.push_back({VT_I4, true, false});
            break;  // a long returned beside the result
        default:
            out.push_back({VT_VARIANT, false, false});
            break;
        }
    }
    out.push_back({VT_I4, true, true});
    return out;
}

struct Method {
    int slot;
    std::string name;
    std::vector<Parameter> parameters;
};

std::vector<Method> methods_of(const IID &iid) {
    std::vector<Method> methods;
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring standIn(path, length);
    standIn = standIn.substr(0, standIn.find_last_of(L'\\') + 1) + L"hexmire_stand_in.exe";
    ITypeLib *library = nullptr;
    if (FAILED(LoadTypeLibEx(standIn.c_str(), REGKIND_NONE, &library))) return methods;
    ITypeInfo *dispatch = nullptr, *info = nullptr;
    HREFTYPE vtable = 0;
    // A dual interface's own entry is its dispatch side; the vtable side is reference -1.
    if (SUCCEEDED(library->GetTypeInfoOfGuid(iid, &dispatch)) &&
        SUCCEEDED(dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtable)) &&
        SUCCEEDED(dispatch->GetRefTypeInfo(vtable, &info))) {
        TYPEATTR *attributes = nullptr;
        info->GetTypeAttr(&attributes);
        for (UINT i = 0; i < attributes->cFuncs; ++i) {
            FUNCDESC *function = nullptr;
            info->GetFuncDesc(i, &function);
            BSTR name = nullptr;
            info->GetDocumentation(function->memid, &name, nullptr, nullptr, nullptr);
            Method method{static_cast<int>(function->oVft / sizeof(void *)), {}, {}};
            for (const wchar_t *c = name; c && *c; ++c) method.name += static_cast<char>(*c);
            SysFreeString(name);
            for (SHORT p = 0; p < function->cParams; ++p) {
                const ELEMDESC &element = function->lprgelemdescParam[p];
                const USHORT flags = element.paramdesc.wParamFlags;
                const bool pointer = element.tdesc.vt == VT_PTR;
                method.parameters.push_back({pointer ? element.tdesc.lptdesc->vt : element.tdesc.vt,
                                             (flags & PARAMFLAG_FOUT) != 0, (flags & PARAMFLAG_FRETVAL) != 0});
            }
            methods.push_back(method);
            info->ReleaseFuncDesc(function);
        }
        info->ReleaseTypeAttr(attributes);
    }
    if (info) info->Release();
    if (dispatch) dispatch->Release();
    library->Release();
    return methods;
}

void expect_methods(const IID &iid, const std::vector<Method> &expected) {
    const std::vector<Method> found = methods_of(iid);
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].slot, expected[i].slot) << expected[i].name;
        EXPECT_EQ(found[i].name, expected[i].name) << "slot " << expected[i].slot;
        EXPECT_EQ(found[i].parameters, expected[i].parameters)
            << expected[i].name << ": " << describe(found[i].parameters) << "/ " << describe(expected[i].parameters);
    }
}

TEST(ServerInterfaces, StorageServerMethodsFollowTheTable) {
    std::vector<Method> expected;
    for (const auto &row : kUacExports) expected.push_back({row.slot, row.name, expected_parameters(row.parameters)});
    std::sort(expected.begin(), expected.end(), [](const Method &a, const Method &b) { return a.slot < b.slot; });
    expect_methods(IID_IUAC, expected);
}

TEST(ServerInterfaces, ProviderServerMethodsFollowTheTable) {
    // A: bytes sent, V: bytes returned, P: a long returned beside the result.
    expect_methods(IID_ICSPSvr, {{7, "OpenProvider", expected_parameters("T T N")},
                                 {8, "NextItem", expected_parameters("N V P N")},
                                 {9, "EndEnumeration", expected_parameters("")},
                                 {10, "GetCertificate", expected_parameters("V P")},
                                 {11, "GetRandom", expected_parameters("V P")},
                                 {12, "HashAndSign", expected_parameters("N V P A")}});
}

}  // namespace
