#include "com/DataObject.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

struct GlobalBlock {
    size_t size;
    int locks;
    alignas(std::max_align_t) unsigned char data[1];
};

HGLOBAL GlobalAlloc(UINT flags, size_t bytes)
{
    const size_t total = offsetof(GlobalBlock, data) + (bytes ? bytes : 1);
    void* raw = (flags & GMEM_ZEROINIT) ? std::calloc(1, total) : std::malloc(total);
    if (!raw) return nullptr;
    auto* block = static_cast<GlobalBlock*>(raw);
    block->size = bytes;
    block->locks = 0;
    return block;
}

void* GlobalLock(HGLOBAL mem)
{
    if (!mem) return nullptr;
    ++mem->locks;
    return mem->data;
}

BOOL GlobalUnlock(HGLOBAL mem)
{
    if (!mem || mem->locks == 0) return FALSE;
    return --mem->locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL mem)
{
    std::free(mem);
    return nullptr;
}

size_t GlobalSize(HGLOBAL mem) { return mem ? mem->size : 0; }

void ReleaseStgMedium(STGMEDIUM* medium)
{
    if (!medium) return;
    if (medium->pUnkForRelease) {
        medium->pUnkForRelease->Release();
    } else if (medium->tymed == TYMED_HGLOBAL && medium->hGlobal) {
        GlobalFree(medium->hGlobal);
    }
    medium->tymed = TYMED_NULL;
    medium->hGlobal = nullptr;
    medium->pUnkForRelease = nullptr;
}

UINT DragQueryFileW(HDROP drop, UINT iFile, LPWSTR buffer, UINT cch)
{
    if (!drop) return 0;
    const auto* head = reinterpret_cast<const DROPFILES*>(drop);
    if (!head->fWide) return 0;  // lists of 8-bit names are not made here
    const auto* p = reinterpret_cast<const char16_t*>(reinterpret_cast<const unsigned char*>(drop) + head->pFiles);
    UINT index = 0;
    while (*p) {
        size_t length = 0;
        while (p[length]) ++length;
        if (index == iFile) {
            if (!buffer) return static_cast<UINT>(length);
            if (cch == 0) return 0;
            const size_t copied = length < cch ? length : cch - 1;
            std::memcpy(buffer, p, copied * sizeof(char16_t));
            buffer[copied] = 0;
            return static_cast<UINT>(copied);
        }
        p += length + 1;
        ++index;
    }
    return iFile == 0xFFFFFFFFu ? index : 0;
}

HGLOBAL CreateDropFilesBlock(const std::vector<std::u16string>& paths)
{
    size_t chars = 1;
    for (const std::u16string& path : paths) chars += path.size() + 1;
    HGLOBAL mem = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(char16_t));
    if (!mem) return nullptr;
    auto* base = static_cast<unsigned char*>(GlobalLock(mem));
    auto* head = reinterpret_cast<DROPFILES*>(base);
    head->pFiles = sizeof(DROPFILES);
    head->fWide = TRUE;
    auto* out = reinterpret_cast<char16_t*>(base + sizeof(DROPFILES));
    for (const std::u16string& path : paths) {
        std::memcpy(out, path.data(), path.size() * sizeof(char16_t));
        out += path.size();
        *out++ = 0;
    }
    *out = 0;
    GlobalUnlock(mem);
    return mem;
}

namespace {

class DropFilesDataObject final : public IDataObject {
public:
    explicit DropFilesDataObject(std::vector<std::u16string> paths) : m_paths(std::move(paths)) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDataObject) {
            *ppv = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0) delete this;
        return left;
    }

    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (!format || !medium) return E_INVALIDARG;
        const HRESULT hr = QueryGetData(format);
        if (FAILED(hr)) return hr;
        HGLOBAL mem = CreateDropFilesBlock(m_paths);
        if (!mem) return E_OUTOFMEMORY;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = mem;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC* format) override
    {
        if (!format) return E_INVALIDARG;
        if (format->cfFormat != CF_HDROP) return DV_E_FORMATETC;
        if (format->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
        if (format->lindex != -1) return DV_E_LINDEX;
        if (!(format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
        return S_OK;
    }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        if (out) out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC** out) override
    {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT EnumDAdvise(IEnumSTATDATA** out) override
    {
        if (out) *out = nullptr;
        return OLE_E_ADVISENOTSUPPORTED;
    }

private:
    ~DropFilesDataObject() = default;
    std::atomic<ULONG> m_refs{1};
    std::vector<std::u16string> m_paths;
};

}  // namespace

IDataObject* CreateDropFilesDataObject(const std::vector<std::u16string>& paths)
{
    try {
        return new DropFilesDataObject(paths);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
