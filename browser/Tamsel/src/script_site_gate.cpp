/*
 * Decides whether the page holding the control may script it. PageUrl reads the page address from
 * the container's moniker, ScriptSitesSetting reads the site list from the machine registry, and
 * PageMayScript passes both to browser::IsAllowedSite. The setting is read again on each check,
 * and any failure on the way gives an empty text and so a refusal.
 */
#include "script_site_gate.h"

#include "olekit/com_ptr.h"
#include "olekit/text.h"
#include "script_sites.h"

namespace tamsel {

std::wstring PageUrl(IOleClientSite *site) {
    if (!site) return {};
    olekit::ComPtr<IMoniker> moniker;
    if (FAILED(site->GetMoniker(OLEGETMONIKER_ONLYIFTHERE, OLEWHICHMK_CONTAINER, moniker.receive())) || !moniker)
        return {};
    olekit::ComPtr<IBindCtx> context;
    if (FAILED(CreateBindCtx(0, context.receive()))) return {};
    LPOLESTR name = nullptr;
    if (FAILED(moniker->GetDisplayName(context.get(), nullptr, &name)) || !name) return {};
    std::wstring url(name);
    // GetDisplayName allocates the name with the COM task allocator, so it is freed here once
    // copied.
    CoTaskMemFree(name);
    return url;
}

std::string ScriptSitesSetting() {
    char text[2048] = "";
    // One byte short of the buffer; a value that does not fit makes RegGetValueA fail, and the
    // list then reads as empty.
    DWORD size = sizeof text - 1;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, "Software\\Brennic\\Pelorin", browser::kScriptSitesValue, RRF_RT_REG_SZ,
                     nullptr, text, &size) != ERROR_SUCCESS)
        return {};
    return text;
}

bool PageMayScript(IOleClientSite *site) {
    const std::wstring url = PageUrl(site);
    return !url.empty() && browser::IsAllowedSite(olekit::AnsiFromWide(url), ScriptSitesSetting());
}

}  // namespace tamsel
