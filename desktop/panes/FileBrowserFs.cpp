#include "panes/FileBrowserFs.h"

#include <QByteArray>

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "engine/NPublicText.h"
#include "engine/NPublicFiles.h"
#include "support/Paths.h"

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

QString ShownName(const QString& text)
{
    const auto plain = [](QChar c) {
        const char16_t u = c.unicode();
        return u >= 0x20 && (u < 0x7F || u > 0x9F) && !c.isSurrogate();
    };
    if (std::all_of(text.cbegin(), text.cend(), plain)) return text;

    const std::u16string escaped = support::EscapeControls(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
    static const char16_t kHex[] = u"0123456789ABCDEF";
    QString shown;
    shown.reserve(static_cast<qsizetype>(escaped.size()) + 8);
    for (size_t i = 0; i < escaped.size(); ++i) {
        const char16_t c = escaped[i];
        if (QChar::isHighSurrogate(c) && i + 1 < escaped.size() && QChar::isLowSurrogate(escaped[i + 1])) {
            shown += QChar(c);
            shown += QChar(escaped[++i]);
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            const int byte = c - 0xDC00;
            shown += u"\\x"_qs;
            shown += QChar(kHex[byte >> 4]);
            shown += QChar(kHex[byte & 0xF]);
        } else if (QChar::isSurrogate(c)) {
            shown += QChar::ReplacementCharacter;  // as the bytes of such a unit would read
        } else {
            shown += QChar(c);
        }
    }
    return shown;
}

bool ListFolder(const QString& folder, std::vector<Entry>& entries)
{
    // The one listing every program uses, so that a folder lists in the same order everywhere.
    QList<NPublic::FolderEntry> listed;
    if (NPublic::ListFolder(folder, listed) != 0) return false;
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
