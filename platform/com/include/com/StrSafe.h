// Bounded string copies with the results of the system's safe-string functions.
#pragma once

#include "com/ComTypes.h"

inline constexpr size_t STRSAFE_MAX_CCH = 2147483647;
inline constexpr HRESULT STRSAFE_E_INSUFFICIENT_BUFFER = static_cast<HRESULT>(0x8007007Au);
inline constexpr HRESULT STRSAFE_E_INVALID_PARAMETER = static_cast<HRESULT>(0x80070057u);

// Copies `src` into `dest` of `cchDest` characters, terminator included. S_OK; or
// STRSAFE_E_INSUFFICIENT_BUFFER with the text cut to cchDest - 1 characters and terminated; or
// STRSAFE_E_INVALID_PARAMETER with nothing written when cchDest is 0 or above STRSAFE_MAX_CCH.
HRESULT StringCchCopyA(LPSTR dest, size_t cchDest, LPCSTR src);
HRESULT StringCchCopyW(LPWSTR dest, size_t cchDest, LPCWSTR src);
