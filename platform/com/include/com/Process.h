// Starting programs: ShellExecuteW over support::StartProcess, with an argument vector, never a
// shell. The parameter string is split by the Windows command-line rules first (SplitCommandLine);
// paths are in their lossless wide form. A hidden start sends standard output and error to
// /dev/null. The new process is detached: a session of its own, not waited for.
#pragma once

#include "com/ComTypes.h"

#include <string>
#include <vector>

using HWND = struct HWND__*;
using HINSTANCE = struct ModuleInstance*;

inline constexpr INT SW_HIDE = 0;
inline constexpr INT SW_SHOWNORMAL = 1;
inline constexpr INT SW_SHOW = 5;

inline constexpr INT SE_ERR_FNF = 2;
inline constexpr INT SE_ERR_PNF = 3;
inline constexpr INT SE_ERR_ACCESSDENIED = 5;
inline constexpr INT SE_ERR_OOM = 8;
inline constexpr INT SE_ERR_NOASSOC = 31;

// Splits a parameter string as the C runtime of Windows does: blanks and tabs separate arguments
// outside double quotes; 2n backslashes before a quote give n backslashes and the quote opens or
// closes a quoted part, 2n+1 give n backslashes and a literal quote; inside a quoted part two
// quotes give one literal quote; other backslashes are literal.
std::vector<std::u16string> SplitCommandLine(std::u16string_view parameters);
// Quotes one argument so that SplitCommandLine gives it back unchanged.
std::u16string QuoteArgument(std::u16string_view argument);

// Starts `file` (a full path, or a name looked up in PATH) with the parameters. `verb` null or
// "open". Returns a value above 32 on success, else an SE_ERR_ code (0 for other failures).
// `directory` is the new process's working folder (null: the caller's).
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show);
