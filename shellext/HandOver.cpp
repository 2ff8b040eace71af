// InvokeCommand: hands the selection to Corvale4 through the hand-over file, or to cvcmd with a
// favourite rule file.
#include "CorvaleShell.h"

#include "com/Process.h"
#include "com/Utf.h"
#include "support/ErrorLog.h"
#include "support/FileIo.h"
#include "support/Paths.h"

namespace {

constexpr char kHandOverFile[] = "Corv.cv";
constexpr char16_t kDesktopProgram[] = u"Corvale4";
constexpr char16_t kRenamerProgram[] = u"cvcmd";

// Linux takes at most this many bytes in one argument, its ending NUL included.
constexpr size_t kArgumentLimit = 128 * 1024;

// The first selected path that the renamer's file list cannot carry: "|" separates its entries
// and "*" makes an entry a wildcard, so such a path would name other files; a line break (CR or
// LF, alone or together) is never handed to it either.
std::u16string PathUnfitForRenamer(const std::u16string& selection)
{
    size_t start = 0;
    for (size_t end = selection.find(u"\r\n"); end != std::u16string::npos; end = selection.find(u"\r\n", start)) {
        const std::u16string path = selection.substr(start, end - start);
        if (path.find_first_of(u"|*\r\n") != std::u16string::npos) return path;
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
        const uintptr_t verb =
            unicode ? reinterpret_cast<uintptr_t>(ex->lpVerbW) : reinterpret_cast<uintptr_t>(pici->lpVerb);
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
        support::WriteErrorLog(u"Error caught in CorvaleShell::InvokeCommand.");
    }
    return S_OK;
}

void CorvaleShell::OpenWithCorvale()
{
    if (m_pathWithLineBreak) {
        support::WriteErrorLog(
            u"(CorvaleShell::InvokeCommand) A selected path holds a line break; nothing handed over.");
        return;
    }
    // The data folder is made first: before Corvale4 has ever run for this user it is missing.
    // Names go as their own bytes: UTF-8 where they are UTF-8, exactly as on disk otherwise.
    const std::string folder = support::DataFolder();
    if (folder.empty()) return;
    support::CreateFolderPath(folder);
    if (const int error = support::ReplaceWholeFile(folder + kHandOverFile, support::WideToBytes(m_selectedPaths));
        error != 0) {
        support::WriteErrorLog(u"(CorvaleShell::InvokeCommand) Cannot write the hand-over file %s: %d.",
                               support::BytesToWide(folder + kHandOverFile), error);
        return;
    }
    ShellExecuteW(nullptr, nullptr, (GetLibraryFolder() + kDesktopProgram).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CorvaleShell::RunFavorite(const std::u16string& name)
{
    if (m_pathWithLineBreak) {
        support::WriteErrorLog(
            u"(CorvaleShell::InvokeCommand) A selected path holds a line break; nothing handed over.");
        return;
    }
    const std::u16string unfit = PathUnfitForRenamer(m_selectedPaths);
    if (unfit.find_first_of(u"\r\n") != std::u16string::npos) {
        support::WriteErrorLog(
            u"(CorvaleShell::InvokeCommand) A selected path holds a line break; nothing handed over.");
        return;
    }
    if (!unfit.empty()) {
        support::WriteErrorLog(u"(CorvaleShell::InvokeCommand) Path holds '|' or '*', cvcmd not started: %s", unfit);
        return;
    }
    std::u16string joined;
    size_t start = 0;
    for (size_t end = m_selectedPaths.find(u"\r\n"); end != std::u16string::npos;
         end = m_selectedPaths.find(u"\r\n", start)) {
        joined += std::u16string_view(m_selectedPaths).substr(start, end - start);
        joined += u'|';
        start = end + 2;
    }
    // /f="<paths|>" /r="<name>.cvr", each value quoted so that it reaches the renamer unchanged.
    const std::u16string parameters = u"/f=" + QuoteArgument(joined) + u" /r=" + QuoteArgument(name + u".cvr");
    // The renamer runs hidden: whatever stops it must leave a trace here.
    const size_t argumentBytes = support::WideToBytes(joined).size() + 4;
    if (argumentBytes > kArgumentLimit) {
        support::WriteErrorLog(
            u"(CorvaleShell::InvokeCommand) Selection too long for one argument (%u bytes), cvcmd not started.",
            static_cast<uint64_t>(argumentBytes));
        return;
    }
    ShellExecuteW(nullptr, nullptr, (GetLibraryFolder() + kRenamerProgram).c_str(), parameters.c_str(), nullptr,
                  SW_HIDE);
}
