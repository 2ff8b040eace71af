/*
 * Hands over a list of file paths as CF_HDROP data, using global memory blocks built on malloc.
 * CreateDropFilesDataObject wraps the paths, GetData writes them into a fresh block through
 * CreateDropFilesBlock, and the receiver reads them with DragQueryFileW and ends with
 * ReleaseStgMedium. An HGLOBAL is the address of the block's header, while an HDROP is the data
 * address that GlobalLock returns, so the receiver locks before it queries. Locking and unlocking
 * clear the header's cursor; a query for a file sets it.
 */
#include "com/DataObject.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

// A global block: this header, then the data at kDataOffset.
struct GlobalBlock {
    uint64_t tag;  // kBlockTag while the block lives
    size_t size;
    int locks;
    // Where DragQueryFileW found its last file: index << 32 | offset of the name in UTF-16 units.
    // Asking for the files one after the other then costs the length of the list, not its square.
    std::atomic<uint64_t> cursor;
};

namespace {

constexpr uint64_t kBlockTag = 0x6B636F6C426C6267ull;
// Rounds the header up to the strictest alignment, so that the data can hold ordinary types. With
// 16-byte alignment a 40-byte header would give (40 + 15) / 16 * 16 = 48.
constexpr size_t kDataOffset =
    (sizeof(GlobalBlock) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

unsigned char* DataOf(GlobalBlock* block) { return reinterpret_cast<unsigned char*>(block) + kDataOffset; }

// The block whose data `data` is; null when it carries no live block's tag.
GlobalBlock* BlockOf(const void* data)
{
    // Steps back from the data to its header and reads the tag there, so kDataOffset bytes in
    // front of `data` must be readable. The caller turns null away.
    auto* block = reinterpret_cast<GlobalBlock*>(const_cast<unsigned char*>(static_cast<const unsigned char*>(data)) -
                                                 kDataOffset);
    return block->tag == kBlockTag ? block : nullptr;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, size_t bytes)
{
    // Keeps the sum below from wrapping round to a small allocation. A request for 0 bytes still
    // gets one byte, while its recorded size stays 0.
    if (bytes > SIZE_MAX - kDataOffset - 1) return nullptr;
    const size_t total = kDataOffset + (bytes ? bytes : 1);
    void* raw = (flags & GMEM_ZEROINIT) ? std::calloc(1, total) : std::malloc(total);
    if (!raw) return nullptr;
    auto* block = new (raw) GlobalBlock;
    block->tag = kBlockTag;
    block->size = bytes;
    block->locks = 0;
    block->cursor.store(0, std::memory_order_relaxed);
    return block;
}

void* GlobalLock(HGLOBAL mem)
{
    if (!mem) return nullptr;
    ++mem->locks;
    mem->cursor.store(0, std::memory_order_relaxed);  // the data may have changed since
    return DataOf(mem);
}

// TRUE means that locks remain: after two GlobalLock calls the first unlock returns TRUE and the
// second FALSE. A block that is not locked also gives FALSE.
BOOL GlobalUnlock(HGLOBAL mem)
{
    if (!mem || mem->locks == 0) return FALSE;
    mem->cursor.store(0, std::memory_order_relaxed);
    return --mem->locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL mem)
{
    if (mem) {
        mem->tag = 0;
        mem->~GlobalBlock();
    }
    std::free(mem);
    return nullptr;
}

void ReleaseStgMedium(STGMEDIUM* medium)
{
    if (!medium) return;
    // An owner named in pUnkForRelease looks after the data, so the block is freed here only when
    // there is none. Clearing the fields afterwards makes a second call do nothing.
    if (medium->pUnkForRelease) {
        medium->pUnkForRelease->Release();
    } else if (medium->tymed == TYMED_HGLOBAL && medium->hGlobal) {
        GlobalFree(medium->hGlobal);
    }
    medium->tymed = TYMED_NULL;
    medium->hGlobal = nullptr;
    medium->pUnkForRelease = nullptr;
}

namespace {

// The UTF-16 names of a dropped-file list, bounded by its block.
class DropList {
public:
    // An early return leaves m_count at 0, which the caller must take as no usable list before it
    // touches block() or At().
    explicit DropList(HDROP drop)
    {
        if (!drop) return;
        m_block = BlockOf(drop);
        if (!m_block || m_block->size < sizeof(DROPFILES)) return;
        DROPFILES head;
        std::memcpy(&head, drop, sizeof head);
        if (!head.fWide) return;  // lists of 8-bit names are not made here
        // An offset past the end would make the subtraction below wrap to a huge count, and one
        // inside the header would read header fields as names.
        if (head.pFiles < sizeof(DROPFILES) || head.pFiles > m_block->size) return;
        m_units = reinterpret_cast<const unsigned char*>(drop) + head.pFiles;
        m_count = (m_block->size - head.pFiles) / sizeof(char16_t);
    }

    char16_t At(size_t i) const
    {
        // Copied as bytes because pFiles may be odd, which leaves the names unaligned for
        // char16_t.
        char16_t c;
        std::memcpy(&c, m_units + i * sizeof(char16_t), sizeof c);
        return c;
    }
    // Offset of the first NUL at or after `from`; size() when the block ends first.
    size_t EndOf(size_t from) const
    {
        while (from < m_count && At(from) != 0) ++from;
        return from;
    }
    size_t size() const { return m_count; }
    GlobalBlock* block() const { return m_block; }
    void CopyOut(size_t offset, size_t length, char16_t* out) const
    {
        std::memcpy(out, m_units + offset * sizeof(char16_t), length * sizeof(char16_t));
    }

private:
    GlobalBlock* m_block = nullptr;
    const unsigned char* m_units = nullptr;
    size_t m_count = 0;
};

}  // namespace

// Returns the number of files for index 0xFFFFFFFF, the length without its NUL for a null buffer,
// and otherwise the units copied. With "/a" and "/b", file 0 starts at offset 0 and file 1 at 3;
// the empty name at 6 ends the walk with a count of 2.
UINT DragQueryFileW(HDROP drop, UINT iFile, LPWSTR buffer, UINT cch)
{
    constexpr UINT kCount = 0xFFFFFFFFu;
    const DropList list(drop);
    if (list.size() == 0) return 0;
    UINT index = 0;
    size_t offset = 0;
    if (iFile != kCount) {
        // Start at the file found last when it lies at or before the one asked for. The cursor is
        // checked to stay in the block at the start of a name.
        const uint64_t cursor = list.block()->cursor.load(std::memory_order_relaxed);
        // File 1 at offset 3 is stored as 0x100000003. Sharing one atomic value keeps index and
        // offset a matching pair, and 0 means file 0 at the start of the list.
        const UINT known = static_cast<UINT>(cursor >> 32);
        const size_t at = static_cast<size_t>(cursor & 0xFFFFFFFFu);
        if (known <= iFile && at < list.size() && (at == 0 || list.At(at - 1) == 0)) index = known, offset = at;
    }
    // The list ends at an empty name; a name that the end of the block cuts off is no file.
    while (index < kCount && offset < list.size()) {
        const size_t end = list.EndOf(offset);
        if (end == offset || end == list.size()) break;
        const size_t length = end - offset;
        if (index == iFile) {
            if (offset <= 0xFFFFFFFFu)
                list.block()->cursor.store(uint64_t(index) << 32 | offset, std::memory_order_relaxed);
            if (length > 0xFFFFFFFEu) return 0;
            if (!buffer) return static_cast<UINT>(length);
            if (cch == 0) return 0;
            // Leaves room for the NUL: a name of 5 units is whole with cch 6 and cut to 4 with cch
            // 5.
            const size_t copied = length < cch ? length : cch - 1;
            list.CopyOut(offset, copied, buffer);
            buffer[copied] = 0;
            return static_cast<UINT>(copied);
        }
        offset = end + 1;
        ++index;
    }
    return iFile == kCount ? index : 0;
}

// The caller owns the block; null means no memory. Paths must not be empty, since an empty name
// ends the list for the reader.
HGLOBAL CreateDropFilesBlock(const std::vector<std::u16string>& paths)
{
    // The 1 is the closing empty name, and each path adds its own NUL: "/a" and "/b" need 1 + 3 +
    // 3 = 7 units.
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

// Offers a single format, CF_HDROP in an HGLOBAL. The count starts at one reference, held by the
// creator, and the private destructor leaves Release as the way to end the object.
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
        // A new block for each call, with pUnkForRelease null, makes the receiver its owner, and
        // ReleaseStgMedium then frees it. On failure the medium stays untouched.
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
        // tymed is a set of bits, so a caller that accepts other media as well still passes.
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

// Copies the paths, so the caller's vector may go away. The caller gives the object back with
// Release; null means no memory.
IDataObject* CreateDropFilesDataObject(const std::vector<std::u16string>& paths)
{
    try {
        return new DropFilesDataObject(paths);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
