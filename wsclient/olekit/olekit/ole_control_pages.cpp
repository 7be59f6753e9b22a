// OleControl's ISpecifyPropertyPages.
#include "olekit/ole_control.h"

namespace olekit {

STDMETHODIMP OleControl::GetPages(CAUUID *pages) {
    if (!pages) return E_POINTER;
    pages->cElems = 0;
    pages->pElems = nullptr;
    if (!identity_.propertyPage) return S_OK;
    pages->pElems = static_cast<GUID *>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems) return E_OUTOFMEMORY;
    pages->pElems[0] = *identity_.propertyPage;
    pages->cElems = 1;
    return S_OK;
}

}  // namespace olekit
