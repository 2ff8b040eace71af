// Identities of the extension: its class, its dual interface and its type library, and the
// identifiers of the library's resources.
#pragma once

#include "com/ComTypes.h"

inline constexpr CLSID CLSID_CorvaleShell = {
    0x407B7FEE, 0x9820, 0x4B36, {0xA1, 0xBF, 0x64, 0x69, 0xC5, 0x23, 0x00, 0xA0}};
inline constexpr IID IID_ICorvaleShell = {0xD2BCBA45, 0xF5E4, 0x4014, {0xB4, 0x35, 0x6B, 0x97, 0x9F, 0x2E, 0xCE, 0xB8}};
inline constexpr GUID LIBID_CorvShellLib = {
    0x506651E0, 0x976A, 0x4E59, {0x8E, 0x95, 0xAF, 0x9C, 0x21, 0x98, 0x58, 0x34}};

// Resources.
inline constexpr uint16_t IDR_TYPELIB = 1;
inline constexpr uint16_t IDS_PROJNAME = 100;
inline constexpr uint16_t IDR_CORVALESHELL = 102;
inline constexpr uint16_t IDI_CORVSHELL = 204;
inline constexpr uint16_t IDR_VERSION = 1;

// The dual interface of CorvaleShell: IDispatch and nothing of its own.
struct ICorvaleShell : IDispatch {
protected:
    ~ICorvaleShell() = default;
};
