// InvokeCommand: hands the selection to Corvale4 through the hand-over file, or to cvcmd with a
// favourite rule file.
#include "CorvaleShell.h"

#include "SupportHelpers.h"
#include "com/Process.h"
#include "com/Utf.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace {

constexpr char16_t kHandOverFile[] = u"Corv.cv";
constexpr char16_t kDesktopProgram[] = u"Corvale4";
constexpr char16_t kRenamerProgram[] = u"cvcmd";

// Writes the file whole: a temporary file in the same folder, then a rename over the old one, so
// a reader finds the old file or the complete new one. False, and nothing changed, on failure.
bool ReplaceWholeFile(const std::u16string& path, const std::string& bytes)
{
    std::string temp = Utf16ToUtf8(path) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), Utf16ToUtf8(path).c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

// The first selected path that the renamer's file list cannot carry: "|" separates its entries
// and "*" makes an entry a wildcard, so such a path would name other files.
std::u16string PathUnfitForRenamer(const std::u16string& selection)
{
    size_t start = 0;
    for (size_t end = selection.find(u"\r\n"); end != std::u16string::npos; end = selection.find(u"\r\n", start)) {
        const std::u16string path = selection.substr(start, end - start);
        if (path.find_first_of(u"|*") != std::u16string::npos) return path;
        start = end + 2;
    }
    return std::u16string();
}

}  // namespace

HRESULT CorvaleShell::InvokeCommand(CMINVOKECOMMANDINFO* pici)
{
    if (!pici) return E_INVALIDARG;
    try {
        const bool unicode = pici->cbSize == sizeof(CMINVOKECOMMANDINFOEX) && (pici->fMask & CMIC_MASK_UNICODE);
        const auto* ex = reinterpret_cast<CMINVOKECOMMANDINFOEX*>(pici);
        const uintptr_t verb = unicode ? reinterpret_cast<uintptr_t>(ex->lpVerbW) : reinterpret_cast<uintptr_t>(pici->lpVerb);
        if (!IS_INTRESOURCE(verb)) {
            const bool ours = unicode ? AsciiEqualNoCase(ex->lpVerbW, u"Corvale")
                                      : AsciiEqualNoCase(Utf8ToUtf16(pici->lpVerb), u"Corvale");
            if (!ours) return E_FAIL;
            OpenWithCorvale();
            return S_OK;
        }
        const UINT offset = LOWORD(reinterpret_cast<uintptr_t>(pici->lpVerb));
        if (uint64_t(m_idCmdFirst) + offset >= m_idCmdLimit) return E_FAIL;
        const auto favorite = m_favoriteNames.find(offset);
        if (favorite != m_favoriteNames.end() && !favorite->second.empty())
            RunFavorite(favorite->second);
        else
            OpenWithCorvale();
    } catch (...) {
        NPublic::WriteErrorLog(u"Error caught in CorvaleShell::InvokeCommand.");
    }
    return S_OK;
}

void CorvaleShell::OpenWithCorvale()
{
    if (m_pathWithLineBreak) {
        NPublic::WriteErrorLog(u"(CorvaleShell::InvokeCommand) A selected path holds a line break; nothing handed over.");
        return;
    }
    // The data folder is not made here: before Corvale4 has run once, nothing is handed over.
    const std::u16string path = NPublic::GetDataFolder() + kHandOverFile;
    if (!ReplaceWholeFile(path, NPublic::WideToUtf8(m_selectedPaths))) return;
    ShellExecuteW(nullptr, nullptr, (GetLibraryFolder() + kDesktopProgram).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CorvaleShell::RunFavorite(const std::u16string& name)
{
    if (m_pathWithLineBreak) {
        NPublic::WriteErrorLog(u"(CorvaleShell::InvokeCommand) A selected path holds a line break; nothing handed over.");
        return;
    }
    const std::u16string unfit = PathUnfitForRenamer(m_selectedPaths);
    if (!unfit.empty()) {
        NPublic::WriteErrorLog(u"(CorvaleShell::InvokeCommand) Path holds '|' or '*', cvcmd not started: %s", unfit);
        return;
    }
    std::u16string joined;
    size_t start = 0;
    for (size_t end = m_selectedPaths.find(u"\r\n"); end != std::u16string::npos; end = m_selectedPaths.find(u"\r\n", start)) {
        joined += std::u16string_view(m_selectedPaths).substr(start, end - start);
        joined += u'|';
        start = end + 2;
    }
    // /f="<paths|>" /r="<name>.cvr", each value quoted so that it reaches the renamer unchanged.
    const std::u16string parameters = u"/f=" + QuoteArgument(joined) + u" /r=" + QuoteArgument(name + u".cvr");
    ShellExecuteW(nullptr, nullptr, (GetLibraryFolder() + kRenamerProgram).c_str(), parameters.c_str(), nullptr, SW_HIDE);
}
