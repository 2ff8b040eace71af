// Data transfer objects: global memory blocks, the dropped-file list (CF_HDROP) and IDataObject
// with the Windows method order, plus a data object that carries a list of paths.
#pragma once

#include "com/ComTypes.h"

#include <string>
#include <vector>

using CLIPFORMAT = uint16_t;
using HGLOBAL = struct GlobalBlock*;
using HDROP = struct HDROP__*;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL mem);    // null for a null handle
BOOL GlobalUnlock(HGLOBAL mem);   // FALSE once the block is no longer locked
HGLOBAL GlobalFree(HGLOBAL mem);  // null on success

inline constexpr CLIPFORMAT CF_HDROP = 15;
inline constexpr DWORD DVASPECT_CONTENT = 1;
inline constexpr DWORD TYMED_NULL = 0;
inline constexpr DWORD TYMED_HGLOBAL = 1;

inline constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064u);
inline constexpr HRESULT DV_E_LINDEX = static_cast<HRESULT>(0x80040068u);
inline constexpr HRESULT DV_E_TYMED = static_cast<HRESULT>(0x80040069u);
inline constexpr HRESULT DV_E_DVASPECT = static_cast<HRESULT>(0x8004006Bu);
inline constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = static_cast<HRESULT>(0x80040003u);

struct DVTARGETDEVICE;
struct IEnumFORMATETC;
struct IAdviseSink;
struct IEnumSTATDATA;

struct FORMATETC {
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};

struct STGMEDIUM {
    DWORD tymed;
    HGLOBAL hGlobal;
    IUnknown* pUnkForRelease;
};

// Frees the medium's data (or hands it back to pUnkForRelease).
void ReleaseStgMedium(STGMEDIUM* medium);

struct POINT {
    LONG x;
    LONG y;
};

// Head of a dropped-file list; the paths follow at pFiles, each ended by a NUL, the list by a
// second NUL; UTF-16 when fWide is set.
struct DROPFILES {
    DWORD pFiles;
    POINT pt;
    BOOL fNC;
    BOOL fWide;
};

// `drop` is the data of a locked global block (GlobalLock of the medium's hGlobal).
// iFile 0xFFFFFFFF: the number of files. A null buffer: the length of file iFile in characters.
// Otherwise copies at most cch - 1 characters and a terminator; returns the characters copied.
// Nothing is read outside the block: the list ends at an empty name or where the block ends, and
// a name that the end of the block cuts off is no file. Asking for the files in order costs the
// length of the list in all.
UINT DragQueryFileW(HDROP drop, UINT iFile, LPWSTR buffer, UINT cch);

inline constexpr IID IID_IDataObject = {0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct IDataObject : IUnknown {
    virtual HRESULT GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) = 0;
    virtual HRESULT GetDataHere(FORMATETC* pformatetc, STGMEDIUM* pmedium) = 0;
    virtual HRESULT QueryGetData(FORMATETC* pformatetc) = 0;
    virtual HRESULT GetCanonicalFormatEtc(FORMATETC* pformatectIn, FORMATETC* pformatetcOut) = 0;
    virtual HRESULT SetData(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) = 0;
    virtual HRESULT EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) = 0;
    virtual HRESULT DAdvise(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink, DWORD* pdwConnection) = 0;
    virtual HRESULT DUnadvise(DWORD dwConnection) = 0;
    virtual HRESULT EnumDAdvise(IEnumSTATDATA** ppenumAdvise) = 0;

protected:
    ~IDataObject() = default;
};

// A data object whose one format is the dropped-file list of `paths`, in order (reference count 1).
IDataObject* CreateDropFilesDataObject(const std::vector<std::u16string>& paths);
// The dropped-file list of `paths` in a new global block.
HGLOBAL CreateDropFilesBlock(const std::vector<std::u16string>& paths);
