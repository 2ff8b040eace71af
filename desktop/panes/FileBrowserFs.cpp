#include "panes/FileBrowserFs.h"

#include <QByteArray>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "engine/NPublicText.h"
#include "engine/NPublicFiles.h"

namespace FileBrowserFs {

namespace {

// The path's bytes, or an empty array when it cannot name anything (empty, or holding a NUL).
QByteArray Native(const QString& path)
{
    QByteArray bytes = NPublic::PathToBytes(path);
    if (bytes.contains('\0')) bytes.clear();
    return bytes;
}

// `map` applied to each run of `text` between lone surrogates, which stay as they are.
template <class Map>
QString MapKeepingSurrogates(const QString& text, Map map)
{
    QString mapped;
    mapped.reserve(text.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (!c.isSurrogate()) continue;
        mapped += map(text.sliced(start, i - start));
        mapped += c;
        start = i + 1;
    }
    mapped += map(text.sliced(start));
    return mapped;
}

}  // namespace

QString FoldCase(const QString& text)
{
    return MapKeepingSurrogates(text, [](const QString& run) { return run.toCaseFolded(); });
}

QString ToLower(const QString& text)
{
    return MapKeepingSurrogates(text, [](const QString& run) { return run.toLower(); });
}

namespace {

// Characters that change how the text around them reads without showing themselves: the
// bidirectional marks, embeddings, overrides and isolates, and the zero-width characters.
bool Invisible(char16_t c)
{
    return c == 0x061C || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

bool Plain(char16_t c)
{
    return c >= 0x20 && (c < 0x7F || c > 0x9F) && c != u'\\' && !QChar::isSurrogate(c) && !Invisible(c);
}

void AppendHex(QString& out, char16_t prefix, unsigned value, int digits)
{
    static const char16_t kHex[] = u"0123456789ABCDEF";
    out += u'\\';
    out += QChar(prefix);
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += QChar(kHex[(value >> shift) & 0xF]);
}

}  // namespace

QString ShownName(const QString& text)
{
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    if (std::all_of(units, units + size, Plain)) return text;

    QString shown;
    shown.reserve(size + 8);
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = units[i];
        if (Plain(c)) {
            shown += QChar(c);
        } else if (c == u'\\') {
            // A backslash that would read as the start of an escape is itself written as one.
            const char16_t next = i + 1 < size ? units[i + 1] : 0;
            if (next == u'x' || next == u'u')
                AppendHex(shown, u'x', c, 2);
            else
                shown += QChar(c);
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            AppendHex(shown, u'x', c, 2);
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            shown += QChar(c);
            shown += QChar(units[++i]);
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            AppendHex(shown, u'x', c - 0xDC00, 2);  // a byte that is not UTF-8
        } else if (QChar::isSurrogate(c)) {
            shown += QChar::ReplacementCharacter;  // as the bytes of such a unit would read
        } else {
            AppendHex(shown, u'u', c, 4);  // Invisible
        }
    }
    return shown;
}

bool ListFolder(const QString& folder, std::vector<Entry>& entries) { return ListFolder(folder, entries, {}); }

bool ListFolder(const QString& folder, std::vector<Entry>& entries, const std::function<bool()>& stop)
{
    // The one listing every program uses, so that a folder lists in the same order everywhere.
    QList<NPublic::FolderEntry> listed;
    NPublic::ListOptions options;
    options.stop = stop;
    if (NPublic::ListFolder(folder, listed, options) != 0) return false;
    entries.reserve(entries.size() + static_cast<size_t>(listed.size()));
    for (const NPublic::FolderEntry& entry : listed) entries.push_back({entry.name, entry.isFolder});
    return true;
}

bool Exists(const QString& path)
{
    const QByteArray native = Native(path);
    struct stat st;
    return !native.isEmpty() && ::lstat(native.constData(), &st) == 0;
}

bool StatFolder(const QString& path, FolderId* id)
{
    const QByteArray native = Native(path);
    if (native.isEmpty()) return false;
    struct stat st;
    if (::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (id) *id = FolderId{st.st_dev, st.st_ino};
    return true;
}

bool CanListFolder(const QString& path)
{
    const QByteArray native = Native(path);
    if (native.isEmpty()) return false;
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool ResolveShownPath(const QString& shown, QString& exact, bool lastMayBeNew)
{
    if (!shown.contains(QChar::ReplacementCharacter)) {
        exact = shown;
        return true;
    }
    QString resolved;
    qsizetype start = 0;
    while (start <= shown.size()) {
        qsizetype slash = shown.indexOf(u'/', start);
        if (slash < 0) slash = shown.size();
        const QString name = shown.mid(start, slash - start);
        if (name.contains(QChar::ReplacementCharacter)) {
            // The entries of the folder so far whose names read as UTF-8 show as this name.
            std::vector<Entry> entries;
            if (!ListFolder(resolved.isEmpty() ? u"."_qs : resolved, entries)) return false;
            const QString* match = nullptr;
            for (const Entry& entry : entries) {
                if (QString::fromUtf8(NPublic::PathToBytes(entry.name)) != name) continue;
                if (match) return false;  // two entries look alike: which one was meant is unknown
                match = &entry.name;
            }
            if (match)
                resolved += *match;
            else if (lastMayBeNew && slash == shown.size())
                resolved += name;
            else
                return false;
        } else {
            resolved += name;
        }
        if (slash < shown.size()) resolved += u'/';
        start = slash + 1;
    }
    exact = resolved;
    return true;
}

QString UnresolvedPathText(const QString& shown)
{
    return u"\"%1\" is left alone: its name is not valid UTF-8 and cannot be told apart from another "
           u"name in its folder."_qs.arg(shown);
}

}  // namespace FileBrowserFs
