/*
 * Starts a program from a file and a parameter string. ShellExecuteW splits the parameters with
 * SplitCommandLine, puts the file in front as its own argument, converts each piece to bytes and
 * hands the list to support::StartProcess. The outcome comes back as a number cast to HINSTANCE:
 * 42 for success, an error code otherwise. QuoteArgument goes the other way, writing one argument
 * so that SplitCommandLine reads it back unchanged.
 */
#include "com/Process.h"

#include "com/Utf.h"
#include "support/Paths.h"
#include "support/Process.h"

#include <cerrno>
#include <new>

namespace {

// An errno not listed gives 0, which still reads as failure because ShellExecuteW reports success
// only with values above 32.
INT ErrorFromErrno(int error)
{
    switch (error) {
    case ENOENT: return SE_ERR_FNF;
    case ENOTDIR: return SE_ERR_PNF;
    case EACCES:
    case EPERM: return SE_ERR_ACCESSDENIED;
    case ENOMEM:
    case E2BIG: return SE_ERR_OOM;
    case ENOEXEC: return ERROR_BAD_FORMAT;
    default: return 0;
    }
}

HINSTANCE Result(INT value) { return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(value)); }

}  // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view text)
{
    std::vector<std::u16string> args;
    size_t i = 0;
    const size_t n = text.size();
    for (;;) {
        while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
        if (i >= n) break;
        std::u16string arg;
        bool quoted = false;
        while (i < n) {
            const char16_t c = text[i];
            if (!quoted && (c == u' ' || c == u'\t')) break;
            if (c == u'\\') {
                size_t backslashes = 0;
                while (i < n && text[i] == u'\\') ++backslashes, ++i;
                // Backslashes are special only before a quote: two and a quote give one backslash
                // and leave the quote to toggle quoting, three give one backslash and a literal
                // quote.
                if (i < n && text[i] == u'"') {
                    arg.append(backslashes / 2, u'\\');
                    if (backslashes % 2) {
                        arg += u'"';
                        ++i;
                    }
                } else {
                    arg.append(backslashes, u'\\');
                }
                continue;
            }
            if (c == u'"') {
                if (quoted && i + 1 < n && text[i + 1] == u'"') {
                    arg += u'"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        // Pushed even when empty, so a bare "" yields an empty argument.
        args.push_back(std::move(arg));
    }
    return args;
}

std::u16string QuoteArgument(std::u16string_view argument)
{
    std::u16string out = u"\"";
    size_t backslashes = 0;
    for (char16_t c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"') {
            out.append(backslashes * 2 + 1, u'\\');
        } else {
            out.append(backslashes, u'\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, u'\\');
    out += u'"';
    return out;
}

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show)
{
    if (verb && std::u16string_view(verb) != u"open") return Result(SE_ERR_NOASSOC);
    if (!file || !file[0]) return Result(SE_ERR_FNF);
    try {
        // Paths travel in their lossless wide form and reach the new process as their own bytes.
        std::vector<std::string> args;
        // The file is not split, so a path with spaces stays one argument.
        args.push_back(support::WideToBytes(file));
        if (parameters)
            for (const std::u16string& arg : SplitCommandLine(parameters)) args.push_back(support::WideToBytes(arg));
        support::StartOptions options;
        options.hidden = show == SW_HIDE;
        options.searchPath = true;
        options.detached = true;
        if (directory) options.directory = support::WideToBytes(directory);
        if (const int error = support::StartProcess(args, options); error != 0) return Result(ErrorFromErrno(error));
        return Result(42);
    } catch (const std::bad_alloc&) {
        return Result(SE_ERR_OOM);
    }
}
