// OleControl's IDataObject: the content drawn as a metafile picture, read only.
#include "olekit/ole_control.h"

#include <shlobj.h>

namespace olekit {
namespace {

// The one format of the data object: the content as a metafile picture.
constexpr FORMATETC kPictureFormat{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};

}  // namespace

HRESULT OleControl::CheckPictureFormat(const FORMATETC *format) const {
    if (!format) return E_POINTER;
    if (format->cfFormat != kPictureFormat.cfFormat) return DV_E_FORMATETC;
    if (format->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (format->lindex != -1) return DV_E_LINDEX;
    if (!(format->tymed & TYMED_MFPICT)) return DV_E_TYMED;
    return S_OK;
}

STDMETHODIMP OleControl::GetData(FORMATETC *format, STGMEDIUM *medium) {
    if (!medium) return E_POINTER;
    if (const HRESULT hr = CheckPictureFormat(format); FAILED(hr)) return hr;
    // The content drawn at its extent in HIMETRIC units, as a metafile picture wants it.
    HDC dc = CreateMetaFileW(nullptr);
    if (!dc) return E_OUTOFMEMORY;
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, extent_.cx, extent_.cy, nullptr);
    DrawContent(dc, RECT{0, 0, extent_.cx, extent_.cy});
    HMETAFILE metafile = CloseMetaFile(dc);
    if (!metafile) return E_OUTOFMEMORY;
    HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, sizeof(METAFILEPICT));
    auto *picture = global ? static_cast<METAFILEPICT *>(GlobalLock(global)) : nullptr;
    if (!picture) {
        if (global) GlobalFree(global);
        DeleteMetaFile(metafile);
        return E_OUTOFMEMORY;
    }
    picture->mm = MM_ANISOTROPIC;
    picture->xExt = extent_.cx;
    picture->yExt = extent_.cy;
    picture->hMF = metafile;
    GlobalUnlock(global);
    medium->tymed = TYMED_MFPICT;
    medium->hMetaFilePict = global;
    medium->pUnkForRelease = nullptr;
    return S_OK;
}

// A metafile picture cannot be drawn into a medium the caller made.
STDMETHODIMP OleControl::GetDataHere(FORMATETC *format, STGMEDIUM *medium) {
    if (!medium) return E_POINTER;
    const HRESULT hr = CheckPictureFormat(format);
    return FAILED(hr) ? hr : DV_E_TYMED;
}

STDMETHODIMP OleControl::QueryGetData(FORMATETC *format) {
    return CheckPictureFormat(format);
}

STDMETHODIMP OleControl::GetCanonicalFormatEtc(FORMATETC *in, FORMATETC *out) {
    if (!in || !out) return E_POINTER;
    *out = *in;
    out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

STDMETHODIMP OleControl::EnumFormatEtc(DWORD direction, IEnumFORMATETC **formats) {
    if (!formats) return E_POINTER;
    *formats = nullptr;
    if (direction != DATADIR_GET) return E_NOTIMPL;  // nothing can be set
    return SHCreateStdEnumFmtEtc(1, &kPictureFormat, formats);
}

STDMETHODIMP OleControl::DAdvise(FORMATETC *format, DWORD flags, IAdviseSink *sink, DWORD *connection) {
    if (!format || !sink || !connection) return E_POINTER;
    *connection = 0;
    if (const HRESULT hr = CheckPictureFormat(format); FAILED(hr)) return hr;
    if (!dataAdviseHolder_) {
        const HRESULT hr = CreateDataAdviseHolder(dataAdviseHolder_.receive());
        if (FAILED(hr)) return hr;
    }
    return dataAdviseHolder_->Advise(this, format, flags, sink, connection);
}

STDMETHODIMP OleControl::DUnadvise(DWORD connection) {
    return dataAdviseHolder_ ? dataAdviseHolder_->Unadvise(connection) : OLE_E_NOCONNECTION;
}

STDMETHODIMP OleControl::EnumDAdvise(IEnumSTATDATA **advise) {
    if (!advise) return E_POINTER;
    *advise = nullptr;
    if (!dataAdviseHolder_) {
        const HRESULT hr = CreateDataAdviseHolder(dataAdviseHolder_.receive());
        if (FAILED(hr)) return hr;
    }
    return dataAdviseHolder_->EnumAdvise(advise);
}

}  // namespace olekit
