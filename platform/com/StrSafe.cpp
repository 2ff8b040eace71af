/*
 * Copies narrow and wide strings through one template that, once the arguments pass its check,
 * ends the destination with a zero even when the text is cut.
 */
#include "com/StrSafe.h"

namespace {

template <class C>
HRESULT CopyBounded(C* dest, size_t cchDest, const C* src)
{
    if (cchDest == 0 || cchDest > STRSAFE_MAX_CCH || !dest) return STRSAFE_E_INVALID_PARAMETER;
    size_t i = 0;
    if (src) {
        for (; i + 1 < cchDest && src[i] != C(0); ++i) dest[i] = src[i];
    }
    dest[i] = C(0);
    // With cchDest 4, "abcd" stops at i = 3, leaves "abc" and reports the cut; "abc" fits.
    return src && src[i] != C(0) ? STRSAFE_E_INSUFFICIENT_BUFFER : S_OK;
}

}  // namespace

HRESULT StringCchCopyA(LPSTR dest, size_t cchDest, LPCSTR src) { return CopyBounded(dest, cchDest, src); }
HRESULT StringCchCopyW(LPWSTR dest, size_t cchDest, LPCWSTR src) { return CopyBounded(dest, cchDest, src); }
