#include "engine/NPublicFiles.h"

#include "engine/NPublicText.h"
#include "engine/TextUtil.h"

#include "support/FileIo.h"
#include "support/Move.h"
#include "support/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace NPublic {

namespace {

// A path's bytes as the support library takes them.
std::string Native(const QString& path) { return NativePath(path); }

}  // namespace

int OpenForRead(const QString& path, support::UniqueFd& fd) { return support::OpenForRead(Native(path), fd); }

int FileExists(const QString& path, bool& exists)
{
    exists = false;
    const std::string bytes = Native(path);
    if (bytes.empty()) return 0;
    if (!support::IsUsablePath(bytes)) return EINVAL;
    struct stat st;
    if (::stat(bytes.c_str(), &st) == 0) {
        exists = true;
        return 0;
    }
    // Nothing there, also when a level of the path is not a folder.
    return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
}

int DeleteFileIfExists(const QString& path)
{
    const std::string bytes = Native(path);
    if (bytes.empty()) return 0;
    if (!support::IsUsablePath(bytes)) return EINVAL;
    if (::unlink(bytes.c_str()) == 0) return 0;
    return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
}

int CreateFolderPath(const QString& path, bool* created) { return support::CreateFolderPath(Native(path), created); }

int ReadWholeFile(const QString& path, QByteArray& data)
{
    // Only a regular file is read, opened without blocking (a pipe or device fails with EINVAL).
    struct stat st;
    support::UniqueFd fd;
    if (const int error = support::OpenForRead(Native(path), fd, &st); error != 0) return error;
    if (st.st_size > INT_MAX) return EFBIG;
    const int size = static_cast<int>(st.st_size);
    QByteArray buffer(size, Qt::Uninitialized);
    if (size > 0) {
        if (const int error = support::ReadAllAt(fd.get(), buffer.data(), static_cast<size_t>(size), 0); error != 0)
            return error;
    }
    data.swap(buffer);
    return 0;
}

int WriteWholeFile(const QString& path, const QByteArray& data)
{
    return support::WriteWholeFileInPlace(Native(path),
                                          std::string_view(data.constData(), static_cast<size_t>(data.size())));
}

namespace {

// The order of a listing: without regard to case, then by the bytes, as names that differ only in
// case are told apart by them (the wide form keeps them exactly).
bool ListedBefore(const FolderEntry& a, const FolderEntry& b)
{
    // While both names are ASCII, folding their case is lowering A to Z, and QString::compare
    // answers at the first unit that differs or else by length: the same answer, worked out here.
    const qsizetype common = std::min(a.name.size(), b.name.size());
    const QChar* x = a.name.constData();
    const QChar* y = b.name.constData();
    const auto fold = [](char16_t c) { return TextUtil::AsciiLower(c).unicode(); };
    qsizetype i = 0;
    for (; i < common; ++i) {
        const char16_t cx = x[i].unicode(), cy = y[i].unicode();
        if ((cx | cy) >= 0x80) break;
        if (cx != cy && fold(cx) != fold(cy)) return fold(cx) < fold(cy);
    }
    int c = 0;
    if (i < common)
        c = a.name.compare(b.name, Qt::CaseInsensitive);
    else if (a.name.size() != b.name.size())
        c = a.name.size() < b.name.size() ? -1 : 1;
    return c != 0 ? c < 0 : Native(a.name) < Native(b.name);
}

// A listed entry's place in the sort. A name that is ASCII throughout is ordered by its bytes with
// A to Z lowered (its key, kept in one arena), then by length, then by its bytes: the order
// ListedBefore gives such names. The key's first 16 bytes, big-endian in two words, decide most
// comparisons without touching the arena.
struct SortPlace {
    uint64_t head[2];  // the key's first bytes, zero-padded
    size_t keyStart;   // in the arena
    uint32_t keyLength;
    uint32_t index;  // in the listing
    bool ascii;
};

uint64_t BigEndianWord(const char* bytes, size_t length)
{
    uint64_t word = 0;
    for (size_t i = 0; i < 8; ++i) word = (word << 8) | (i < length ? static_cast<unsigned char>(bytes[i]) : 0u);
    return word;
}

// Thrown out of a sort that was told to stop.
struct SortStopped {};

// How many entries, or comparisons, between two looks at a listing's stop.
constexpr unsigned kStopEvery = 4096;

void SortListing(QList<FolderEntry>& entries, std::vector<SortPlace>& places, const std::string& keys,
                 const std::function<bool()>& stop)
{
    const FolderEntry* listed = entries.constData();
    const char* arena = keys.data();
    unsigned untilLook = kStopEvery;
    const auto before = [&](const SortPlace& a, const SortPlace& b) {
        if (stop && --untilLook == 0) {
            untilLook = kStopEvery;
            if (stop()) throw SortStopped();
        }
        if (!a.ascii || !b.ascii) return ListedBefore(listed[a.index], listed[b.index]);
        if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
        const uint32_t common = std::min(a.keyLength, b.keyLength);
        if (common > 16) {
            const int c = std::memcmp(arena + a.keyStart + 16, arena + b.keyStart + 16, common - 16);
            if (c != 0) return c < 0;
        }
        if (a.keyLength != b.keyLength) return a.keyLength < b.keyLength;
        // Names that differ only in case: by their bytes, which for ASCII are their units.
        return QStringView(listed[a.index].name) < QStringView(listed[b.index].name);
    };
    std::sort(places.begin(), places.end(), before);
    // The entries are put in that order in place, one cycle of the permutation at a time: the
    // entry at place i comes from places[i].index. A place done is marked by its own index.
    FolderEntry* list = entries.data();
    for (uint32_t start = 0; start < places.size(); ++start) {
        if (places[start].index == start) continue;
        FolderEntry held = std::move(list[start]);
        uint32_t at = start;
        while (places[at].index != start) {
            const uint32_t from = places[at].index;
            list[at] = std::move(list[from]);
            places[at].index = at;
            at = from;
        }
        list[at] = std::move(held);
        places[at].index = at;
    }
}

}  // namespace

int ListFolder(const QString& folder, QList<FolderEntry>& entries) { return ListFolder(folder, entries, {}); }

int ListFolder(const QString& folder, QList<FolderEntry>& entries, const ListOptions& options)
{
    entries.clear();
    const std::string bytes = Native(folder.isEmpty() ? u"."_qs : folder);
    if (!support::IsUsablePath(bytes)) return EINVAL;
    DIR* dir = ::opendir(bytes.c_str());
    if (!dir) return errno;
    const int dirFd = ::dirfd(dir);
    size_t nameBytes = 0;
    unsigned untilLook = kStopEvery;
    while (const dirent* e = ::readdir(dir)) {
        if (options.stop && --untilLook == 0) {
            untilLook = kStopEvery;
            if (options.stop()) {
                ::closedir(dir);
                entries.clear();
                return ECANCELED;
            }
        }
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        // The entry's type comes with the listing; only a link, or a file system that leaves the
        // type out, needs a look at the entry itself.
        bool isFolder = e->d_type == DT_DIR;
        const bool mayBeLink = e->d_type == DT_UNKNOWN || e->d_type == DT_LNK;
        if (mayBeLink) {
            struct stat st;
            isFolder = ::fstatat(dirFd, n, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (options.foldersOnly && !isFolder) continue;
        const size_t length = std::strlen(n);
        nameBytes += length;
        entries.append({PathFromBytes(QByteArrayView(n, static_cast<qsizetype>(length))), isFolder, mayBeLink});
    }
    ::closedir(dir);
    // The sort keys, made once the count is known: an ASCII name's units are its bytes.
    std::vector<SortPlace> places(static_cast<size_t>(entries.size()));
    std::string keys;
    keys.reserve(nameBytes);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        SortPlace& place = places[static_cast<size_t>(i)];
        place.index = static_cast<uint32_t>(i);
        const QString& name = entries.at(i).name;
        const char16_t* units = reinterpret_cast<const char16_t*>(name.utf16());
        const size_t length = static_cast<size_t>(name.size());
        place.ascii = std::all_of(units, units + length, [](char16_t c) { return c < 0x80; });
        if (!place.ascii) continue;
        place.keyStart = keys.size();
        place.keyLength = static_cast<uint32_t>(length);
        for (size_t k = 0; k < length; ++k) {
            const char16_t c = units[k];
            keys.push_back(static_cast<char>(c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c));
        }
        place.head[0] = BigEndianWord(keys.data() + place.keyStart, length);
        place.head[1] = length > 8 ? BigEndianWord(keys.data() + place.keyStart + 8, length - 8) : 0;
    }
    try {
        SortListing(entries, places, keys, options.stop);
    } catch (const SortStopped&) {
        entries.clear();
        return ECANCELED;
    }
    return 0;
}

int ReplaceWholeFile(const QString& path, const QByteArray& data)
{
    return support::ReplaceWholeFile(Native(path),
                                     std::string_view(data.constData(), static_cast<size_t>(data.size())));
}

int MoveFileNoReplace(const QString& from, const QString& to)
{
    return support::MoveNoReplace(Native(from), Native(to));
}
}  // namespace NPublic
