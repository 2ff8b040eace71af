#include "com/Registry.h"

#include "com/Utf.h"
#include "support/FileIo.h"
#include "support/Paths.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

struct RegistryKey {
    std::u16string path;  // "HKEY_CURRENT_USER\..."
    bool writable = true;
};

namespace {

constexpr char16_t kRootName[] = u"HKEY_CURRENT_USER";
constexpr char16_t kClassesPath[] = u"HKEY_CURRENT_USER\\Software\\Classes";
constexpr char kHeader[] = "Windows Registry Editor Version 5.00";
constexpr LSTATUS ERROR_KEY_DELETED = 1018;

struct Value {
    std::u16string name;  // empty: the default value
    DWORD type = REG_SZ;
    std::vector<BYTE> data;
};

// One key of the tree, with its values and subkeys by folded name (so subkeys are in name order).
// A key holds only its own name: a deep path costs its length once, not once per level.
struct Key {
    std::u16string name;
    std::map<std::u16string, Value> values;
    std::map<std::u16string, std::unique_ptr<Key>> subKeys;
};

// HKEY_CURRENT_USER with everything below it.
struct Store {
    Key root;
};

std::u16string Fold(std::u16string_view text) { return AsciiLower(text); }
bool SameName(std::u16string_view a, std::u16string_view b) { return AsciiEqualNoCase(a, b); }

bool IsPredefined(HKEY key)
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(key);
    return value >= 0x80000000u && value <= 0x8000000Fu;
}

// The names of the levels below HKEY_CURRENT_USER in a full path ("HKEY_CURRENT_USER\a\b": a, b);
// empty levels ("a\\b") are skipped.
std::vector<std::u16string_view> Levels(std::u16string_view path)
{
    std::vector<std::u16string_view> levels;
    size_t start = std::char_traits<char16_t>::length(kRootName);
    while (start < path.size()) {
        ++start;  // past the backslash
        size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) end = path.size();
        if (end > start) levels.push_back(path.substr(start, end - start));
        start = end;
    }
    return levels;
}

// Whether keys with these levels fit the limits and the one-key-a-line file.
bool ValidLevels(const std::vector<std::u16string_view>& levels)
{
    if (levels.size() > kRegistryMaxDepth) return false;
    for (std::u16string_view name : levels)
        if (name.size() > kRegistryMaxKeyName || name.find_first_of(u"\r\n") != std::u16string_view::npos) return false;
    return true;
}

// The full path without empty levels, or ERROR_INVALID_PARAMETER beyond the limits.
LSTATUS NormalPath(std::u16string_view path, std::u16string& out)
{
    const std::vector<std::u16string_view> levels = Levels(path);
    if (!ValidLevels(levels)) return ERROR_INVALID_PARAMETER;
    out = kRootName;
    for (std::u16string_view name : levels) {
        out += u'\\';
        out += name;
    }
    return ERROR_SUCCESS;
}

// The full path that key + subKey name, and whether it may be written.
LSTATUS ResolvePath(HKEY key, LPCWSTR subKey, std::u16string& path, bool& writable)
{
    if (!key) return ERROR_INVALID_HANDLE;
    std::u16string full;
    if (key == HKEY_CURRENT_USER) {
        full = kRootName;
        writable = true;
    } else if (key == HKEY_CLASSES_ROOT) {
        full = kClassesPath;
        writable = false;
    } else if (IsPredefined(key)) {
        return ERROR_ACCESS_DENIED;  // no machine part here
    } else {
        full = key->path;
        writable = key->writable;
    }
    if (subKey) {
        full += u'\\';
        full += subKey;
    }
    return NormalPath(full, path);
}

LSTATUS ErrorFromErrno(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENOMEM: return ERROR_OUTOFMEMORY;
    case ENOENT:
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    default: return ERROR_WRITE_FAULT;
    }
}

std::string ConfigFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/corvale";
    const char* home = std::getenv("HOME");
    if (!home || !home[0]) {
        const passwd* user = ::getpwuid(::getuid());
        home = user ? user->pw_dir : "";
    }
    return std::string(home) + "/.config/corvale";
}

// Whether a failure to find a path says that it does not exist (rather than that it cannot be
// reached).
bool IsMissing(int error) { return error == ENOENT || error == ENOTDIR; }

bool MakeFolders(const std::string& folder)
{
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string level = folder.substr(0, slash);
        if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

// --- the tree -------------------------------------------------------------------------------

const Key* Find(const Store& store, const std::u16string& path)
{
    const Key* key = &store.root;
    for (std::u16string_view name : Levels(path)) {
        auto it = key->subKeys.find(Fold(name));
        if (it == key->subKeys.end()) return nullptr;
        key = it->second.get();
    }
    return key;
}

Key* Find(Store& store, const std::u16string& path)
{
    return const_cast<Key*>(Find(static_cast<const Store&>(store), path));
}

bool Exists(const Store& store, const std::u16string& path) { return Find(store, path) != nullptr; }

// The key at these levels, made with every missing level above it.
Key& AddKey(Store& store, const std::vector<std::u16string_view>& levels)
{
    Key* key = &store.root;
    for (std::u16string_view name : levels) {
        std::unique_ptr<Key>& sub = key->subKeys[Fold(name)];
        if (!sub) {
            sub = std::make_unique<Key>();
            sub->name = name;
        }
        key = sub.get();
    }
    return *key;
}

Key& AddKey(Store& store, const std::u16string& path) { return AddKey(store, Levels(path)); }

void SetValue(Key& key, Value value)
{
    std::u16string folded = Fold(value.name);
    key.values.insert_or_assign(std::move(folded), std::move(value));
}

// --- text form ------------------------------------------------------------------------------

// Texts and names are written as bytes (support::WideToBytes), so a byte that is not UTF-8 comes
// back as itself.
void AppendQuoted(std::string& out, const std::u16string& text)
{
    out += '"';
    for (char c : support::WideToBytes(text)) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    out += '"';
}

void AppendValue(std::string& out, const Value& value)
{
    if (value.name.empty())
        out += '@';
    else
        AppendQuoted(out, value.name);
    out += '=';
    if (value.type == REG_DWORD) {
        DWORD number = 0;
        std::memcpy(&number, value.data.data(), std::min<size_t>(value.data.size(), 4));
        char buf[20];
        std::snprintf(buf, sizeof buf, "dword:%08x", number);
        out += buf;
    } else {
        std::u16string text(value.data.size() / 2, u'\0');
        std::memcpy(text.data(), value.data.data(), text.size() * 2);
        while (!text.empty() && text.back() == u'\0') text.pop_back();
        AppendQuoted(out, text);
    }
    out += '\n';
}

// A key is written when it has values or no subkeys: the levels above a written key are implied,
// so every path is written once. Depth is bounded by kRegistryMaxDepth.
void AppendKey(std::string& out, const Key& key, std::u16string& path, bool isRoot)
{
    if (!key.values.empty() || (key.subKeys.empty() && !isRoot)) {
        out += "\n[";
        support::AppendBytes(out, path);
        out += "]\n";
        for (const auto& [folded, value] : key.values) AppendValue(out, value);
    }
    for (const auto& [folded, sub] : key.subKeys) {
        const size_t length = path.size();
        path += u'\\';
        path += sub->name;
        AppendKey(out, *sub, path, false);
        path.resize(length);
    }
}

std::string Serialize(const Store& store)
{
    std::string out = std::string(kHeader) + "\n";
    std::u16string path = kRootName;
    AppendKey(out, store.root, path, true);
    return out;
}

// Reads a quoted text at line[pos] (the opening quote); pos ends past the closing quote.
bool ParseQuoted(std::string_view line, size_t& pos, std::u16string& text)
{
    if (pos >= line.size() || line[pos] != '"') return false;
    std::string bytes;
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            text = support::BytesToWide(bytes);
            return true;
        }
        if (c == '\\') {
            if (++pos >= line.size()) return false;
            switch (line[pos]) {
            case '\\': c = '\\'; break;
            case '"': c = '"'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            default: return false;
            }
        }
        bytes += c;
    }
    return false;
}

// Where a damaged text first goes wrong: its line (from 1) and what that line should have been.
struct ParseError {
    size_t line = 0;
    const char* expected = "";
};

// The key a "[...]" line names, made when missing; null, with what was expected, when the line is
// damaged.
Key* ParseKeyLine(std::string_view line, Store& store, const char*& expected)
{
    if (line.size() < 2 || line.back() != ']') {
        expected = "a key line closed by \"]\"";
        return nullptr;
    }
    const std::u16string path = support::BytesToWide(line.substr(1, line.size() - 2));
    const std::u16string_view root = kRootName;
    if (path.size() < root.size() || !SameName(std::u16string_view(path).substr(0, root.size()), root) ||
        (path.size() > root.size() && path[root.size()] != u'\\')) {
        expected = "a key in HKEY_CURRENT_USER (\"[HKEY_CURRENT_USER\\...]\")";
        return nullptr;
    }
    const std::vector<std::u16string_view> levels = Levels(path);
    if (!ValidLevels(levels)) {
        expected = "a key at most 512 levels deep, each name at most 255 characters";
        return nullptr;
    }
    return &AddKey(store, levels);
}

bool ParseValueLine(std::string_view line, Key& key)
{
    Value value;
    size_t pos = 0;
    if (line[0] == '@') {
        pos = 1;
    } else if (!ParseQuoted(line, pos, value.name) || value.name.empty()) {
        return false;
    }
    if (pos >= line.size() || line[pos] != '=') return false;
    ++pos;
    if (line.substr(pos, 6) == "dword:") {
        const std::string_view digits = line.substr(pos + 6);
        if (digits.size() != 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
            return false;
        const DWORD number = static_cast<DWORD>(std::strtoul(std::string(digits).c_str(), nullptr, 16));
        value.type = REG_DWORD;
        value.data.resize(4);
        std::memcpy(value.data.data(), &number, 4);
    } else {
        std::u16string text16;
        if (!ParseQuoted(line, pos, text16) || pos != line.size()) return false;
        text16.push_back(u'\0');
        value.type = REG_SZ;
        value.data.resize(text16.size() * 2);
        std::memcpy(value.data.data(), text16.data(), value.data.size());
    }
    SetValue(key, std::move(value));
    return true;
}

// One pass over the text, each line looked at once. False for a damaged text, with the first
// damaged line in `error`: a line that is neither a key nor a value, a key outside
// HKEY_CURRENT_USER or beyond the limits, a value before the first key.
bool Parse(std::string_view text, Store& store, ParseError* error = nullptr)
{
    Key* current = nullptr;
    size_t start = 0;
    size_t number = 0;
    auto fail = [&](const char* expected) {
        if (error) *error = {number, expected};
        return false;
    };
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line == kHeader) continue;
        if (line.front() == '[') {
            const char* expected = "";
            current = ParseKeyLine(line, store, expected);
            if (!current) return fail(expected);
        } else if (!current) {
            return fail("a key line \"[HKEY_CURRENT_USER\\...]\" before the first value");
        } else if (!ParseValueLine(line, *current)) {
            return fail(
                "a key line \"[...]\" or a value line: @ or a quoted name, \"=\", then a quoted text or "
                "\"dword:\" with 8 hexadecimal digits");
        }
    }
    return true;
}

// --- access ---------------------------------------------------------------------------------

constexpr char kFileName[] = "/HKEY_CURRENT_USER.reg";
constexpr char kLockName[] = "/HKEY_CURRENT_USER.lock";

// The lock that programs sharing the registry hold while they change it, on a file of its own
// beside the registry. Readers take no lock: the file is only ever replaced whole, so a reader
// finds it as it was before a change or after it. The lock is waited for at most
// kRegistryLockWait: a program that holds it longer makes the change fail, never hang.
class StoreLock {
public:
    StoreLock() = default;
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    // ERROR_SUCCESS; ERROR_LOCK_VIOLATION when another program held the lock for the whole wait;
    // else the status of the lock file that cannot be opened.
    LSTATUS Take(const std::string& folder)
    {
        const auto deadline = std::chrono::steady_clock::now() + kRegistryLockWait;
        m_fd = support::UniqueFd(::open((folder + kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (!m_fd) return ErrorFromErrno(errno);
        auto pause = std::chrono::milliseconds(1);
        for (;;) {
            if (::flock(m_fd.get(), LOCK_EX | LOCK_NB) == 0) return ERROR_SUCCESS;
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) return ErrorFromErrno(errno);
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) return ERROR_LOCK_VIOLATION;
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
        }
    }

private:
    support::UniqueFd m_fd;  // closing it lets the lock go
};

// Reads the registry file into `store`; a missing file is an empty registry.
LSTATUS Load(const std::string& file, Store& store, ParseError* error = nullptr)
{
    // Only a regular file is read, without blocking: anything else is damage, not a wait. It takes
    // no lock: the file is only ever replaced whole.
    support::UniqueFd fd;
    const int openError = support::OpenRegularForRead(file, fd);
    if (openError != 0)
        return openError == ENOENT                          ? ERROR_SUCCESS
               : openError == EINVAL || openError == EISDIR ? ERROR_BADDB
                                                            : ErrorFromErrno(openError);
    std::string text;
    struct stat st;
    if (::fstat(fd.get(), &st) == 0 && st.st_size > 0) text.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ERROR_ACCESS_DENIED;
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    fd.reset();
    return Parse(text, store, error) ? ERROR_SUCCESS : ERROR_BADDB;
}

// The file a path names once symbolic links are followed (the last name need not exist), so a
// linked registry is replaced where it lies and the link stays. 0 or the errno.
int FollowLinks(std::string path, std::string& target)
{
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = path;
            return 0;
        }
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return errno;
        if (static_cast<size_t>(n) >= link.size()) continue;  // grew meanwhile: read it again
        link.resize(static_cast<size_t>(n));
        path = link.starts_with('/') ? link : std::string(support::FolderOf(path)) + link;
    }
    return ELOOP;
}

// Removes the temporary files that writers killed during a change left beside the registry file
// (support::CreateTemporaryBeside names them ".<name>.<8 letters or digits>.tmp"): only regular
// files of exactly that form, for this file's name. Called with the writers' lock held, so none of
// them is being made by a live writer.
void RemoveStaleTemporaries(const std::string& file)
{
    std::string target;
    if (FollowLinks(file, target) != 0) return;
    const std::string folder(support::FolderOf(target));
    const std::string prefix = "." + target.substr(folder.size()) + ".";
    constexpr std::string_view kSuffix = ".tmp";
    constexpr size_t kRandom = 8;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name.size() != prefix.size() + kRandom + kSuffix.size() || !name.starts_with(prefix) ||
            !name.ends_with(kSuffix))
            continue;
        const std::string_view random = name.substr(prefix.size(), kRandom);
        if (!std::all_of(random.begin(), random.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            }))
            continue;
        struct stat st;
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(::dirfd(dir.get()), entry->d_name, 0);
    }
}

LSTATUS Save(const std::string& file, const Store& store)
{
    // Written whole through a temporary file beside the file itself, private to its user.
    std::string target;
    int error = FollowLinks(file, target);
    if (!error) error = support::ReplaceWholeFile(target, Serialize(store), 0600);
    return error ? ErrorFromErrno(error) : ERROR_SUCCESS;
}

// The registry as one transaction of a thread sees it: read once (under the lock when it may
// write), changed in memory, written once.
class Transaction {
public:
    std::string file;
    Store store;
    StoreLock lock;
    LSTATUS readStatus = ERROR_SUCCESS;   // fails every call
    LSTATUS writeStatus = ERROR_SUCCESS;  // fails every change
    bool changed = false;
    int depth = 1;
    // Where the last enumeration of subkeys stopped (RegEnumKeyExW), so that asking for the next
    // index takes one step; any change forgets it.
    const Key* cursorKey = nullptr;
    DWORD cursorIndex = 0;
    std::map<std::u16string, std::unique_ptr<Key>>::const_iterator cursorAt;

    void Begin(bool write)
    {
        try {
            Open(write);
        } catch (const std::bad_alloc&) {
            readStatus = writeStatus = ERROR_OUTOFMEMORY;
        }
    }

private:
    void Open(bool write)
    {
        const std::string folder = ConfigFolder();
        file = folder + kFileName;
        if (!write)
            writeStatus = ERROR_ACCESS_DENIED;
        else if (!MakeFolders(folder))
            writeStatus = ErrorFromErrno(errno);
        // No folder, no registry: reads find it empty, as outside a transaction. A folder that
        // cannot be reached (a link loop) fails every call.
        struct stat st;
        if (::stat(folder.c_str(), &st) != 0) {
            const int error = errno;
            if (!IsMissing(error)) readStatus = ErrorFromErrno(error);
            if (writeStatus == ERROR_SUCCESS) writeStatus = ErrorFromErrno(error);
            return;
        }
        if (write) {
            const LSTATUS locked = lock.Take(folder);
            if (locked == ERROR_LOCK_VIOLATION) readStatus = locked;
            if (locked != ERROR_SUCCESS && writeStatus == ERROR_SUCCESS) writeStatus = locked;
            if (locked == ERROR_SUCCESS) RemoveStaleTemporaries(file);
        }
        if (readStatus == ERROR_SUCCESS) readStatus = Load(file, store);
        if (readStatus != ERROR_SUCCESS) writeStatus = readStatus;
    }
};

thread_local Transaction* t_transaction = nullptr;
// Transactions of this thread that could not be begun for want of memory: every call fails.
thread_local int t_brokenTransactions = 0;

// Runs `change` on the store and writes the store when it reports a change: under the exclusive
// lock on its own, within the thread's transaction when there is one.
template <class F>
LSTATUS Modify(F change)
{
    try {
        if (t_brokenTransactions > 0) return ERROR_OUTOFMEMORY;
        if (Transaction* transaction = t_transaction) {
            if (transaction->writeStatus != ERROR_SUCCESS) return transaction->writeStatus;
            transaction->cursorKey = nullptr;
            bool changed = false;
            const LSTATUS status = change(transaction->store, changed);
            if (changed) transaction->changed = true;
            return status;
        }
        const std::string folder = ConfigFolder();
        if (!MakeFolders(folder)) return ErrorFromErrno(errno);
        StoreLock lock;
        LSTATUS status = lock.Take(folder);
        if (status != ERROR_SUCCESS) return status;
        const std::string file = folder + kFileName;
        RemoveStaleTemporaries(file);
        Store store;
        status = Load(file, store);
        if (status != ERROR_SUCCESS) return status;
        bool changed = false;
        status = change(store, changed);
        if (status == ERROR_SUCCESS && changed) status = Save(file, store);
        return status;
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    }
}

template <class F>
LSTATUS Read(F look)
{
    try {
        if (t_brokenTransactions > 0) return ERROR_OUTOFMEMORY;
        if (const Transaction* transaction = t_transaction) {
            if (transaction->readStatus != ERROR_SUCCESS) return transaction->readStatus;
            return look(static_cast<const Store&>(transaction->store));
        }
        const std::string folder = ConfigFolder();
        Store store;
        struct stat st;
        if (::stat(folder.c_str(), &st) == 0) {
            const LSTATUS status = Load(folder + kFileName, store);
            if (status != ERROR_SUCCESS) return status;
        } else if (!IsMissing(errno)) {
            return ErrorFromErrno(errno);
        }
        return look(static_cast<const Store&>(store));
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    }
}

HKEY NewHandle(const std::u16string& path, bool writable)
{
    auto* key = new RegistryKey;
    key->path = path;
    key->writable = writable;
    return key;
}

const Value* FindValue(const Key& key, LPCWSTR name)
{
    auto it = key.values.find(Fold(name ? std::u16string_view(name) : std::u16string_view()));
    return it == key.values.end() ? nullptr : &it->second;
}

// Runs `change(store, changed, path)` on the key that key + subKey names, when it may be written.
template <class F>
LSTATUS ModifyKey(HKEY key, LPCWSTR subKey, F change)
{
    std::u16string path;
    bool writable = false;
    const LSTATUS status = ResolvePath(key, subKey, path, writable);
    if (status != ERROR_SUCCESS) return status;
    if (!writable) return ERROR_ACCESS_DENIED;
    return Modify([&](Store& store, bool& changed) { return change(store, changed, path); });
}

// Runs `look(store, path)` for the key that key + subKey names.
template <class F>
LSTATUS ReadKey(HKEY key, LPCWSTR subKey, F look)
{
    std::u16string path;
    bool writable = false;
    const LSTATUS status = ResolvePath(key, subKey, path, writable);
    if (status != ERROR_SUCCESS) return status;
    return Read([&](const Store& store) { return look(store, path); });
}

LSTATUS NewHandleFor(const std::u16string& path, bool writable, HKEY* result)
{
    try {
        *result = NewHandle(path, writable);
        return ERROR_SUCCESS;
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    }
}

// The key above `path` and the folded name of its last level; null for the root or a missing parent.
Key* ParentOf(Store& store, const std::u16string& path, std::u16string& folded)
{
    const size_t slash = path.rfind(u'\\');
    if (slash == std::u16string::npos) return nullptr;
    folded = Fold(std::u16string_view(path).substr(slash + 1));
    return Find(store, path.substr(0, slash));
}

// The index-th subkey of `key` (index within range). Within a transaction the walk goes on from
// where the last one stopped, so enumerating a key's subkeys in order costs one step each.
const Key& SubKeyAt(const Store& store, const Key& key, DWORD index)
{
    Transaction* transaction = t_transaction;
    const bool kept = transaction && &store == &transaction->store;
    auto at = key.subKeys.begin();
    if (kept && transaction->cursorKey == &key && transaction->cursorIndex <= index)
        at = std::next(transaction->cursorAt, index - transaction->cursorIndex);
    else
        at = std::next(at, index);
    if (kept) {
        transaction->cursorKey = &key;
        transaction->cursorIndex = index;
        transaction->cursorAt = at;
    }
    return *at->second;
}

}  // namespace

std::string RegistryFilePath() { return ConfigFolder() + kFileName; }

bool NormalizeRegistryText(std::string_view text, std::string& normalized)
{
    Store store;
    if (!Parse(text, store)) return false;
    normalized = Serialize(store);
    return true;
}

namespace {

// The errno that a status made by ErrorFromErrno stands for; 0 when it stands for none.
int ErrnoOf(LSTATUS status)
{
    switch (status) {
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_DISK_FULL: return ENOSPC;
    default: return 0;
    }
}

// "<path>: <reason>", or "<path> (a link to <target>): <reason>" for a symbolic link.
std::string Named(const std::string& path, int error)
{
    std::string text = path;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::string link(4096, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n > 0 && static_cast<size_t>(n) < link.size())
            text += " (a link to " + link.substr(0, static_cast<size_t>(n)) + ")";
    }
    return text + ": " + std::strerror(error);
}

// The first name on the way to `path` (the path included) that cannot be followed, with why; empty
// when every name up to `path` resolves (the last one need not exist when `lastMayBeMissing`).
std::string UnreachablePart(const std::string& path, bool lastMayBeMissing)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        struct stat st;
        const bool last = slash == std::string::npos;
        if (::stat(part.c_str(), &st) != 0) {
            const int error = errno;
            if (!(last && lastMayBeMissing && error == ENOENT)) return Named(part, error);
        } else if (!last && !S_ISDIR(st.st_mode)) {
            return Named(part, ENOTDIR);
        }
        if (last) return std::string();
    }
}

}  // namespace

std::string RegistryFailureText(LSTATUS status)
{
    try {
        const std::string file = RegistryFilePath();
        if (const int error = ErrnoOf(status)) {
            // What stood in the way is looked for again: the folder, the lock file, then the file
            // and, for a linked file, where it points.
            const std::string folder = ConfigFolder();
            std::string part = UnreachablePart(folder, false);
            if (part.empty()) part = UnreachablePart(folder + kLockName, true);
            if (part.empty()) part = UnreachablePart(file, true);
            std::string target;
            if (part.empty() && FollowLinks(file, target) == ELOOP) part = Named(file, ELOOP);
            if (part.empty() && !target.empty() && target != file) {
                part = UnreachablePart(target, true);
                if (part.empty()) part = Named(target, error);
            }
            const std::string failed =
                "The registry file " + file + (error == ENOSPC ? " cannot be written: " : " cannot be reached: ");
            return failed + (part.empty() ? std::string(std::strerror(error)) : part) + ".";
        }
        if (status == ERROR_LOCK_VIOLATION)
            return "The registry file " + file + " is locked by another process (its lock file " + ConfigFolder() +
                   kLockName + " was held for more than " + std::to_string(kRegistryLockWait.count()) + " seconds).";
        if (status != ERROR_BADDB) return std::string();
        Store store;
        ParseError error;
        if (Load(file, store, &error) == ERROR_BADDB) {
            if (error.line == 0) return "The registry file " + file + " is not a regular file.";
            return "The registry file " + file + " is damaged: line " + std::to_string(error.line) + ": expected " +
                   error.expected + ".";
        }
        return "The registry file " + file + " is damaged.";
    } catch (const std::bad_alloc&) {
        return std::string();
    }
}

RegistryTransaction::RegistryTransaction(RegistryAccess access)
{
    if (t_brokenTransactions > 0) {
        ++t_brokenTransactions;
        m_broken = true;
    } else if (Transaction* open = t_transaction) {
        ++open->depth;
    } else if (auto* transaction = new (std::nothrow) Transaction) {
        transaction->Begin(access == RegistryAccess::Write);
        t_transaction = transaction;
    } else {
        ++t_brokenTransactions;
        m_broken = true;
    }
}

RegistryTransaction::~RegistryTransaction()
{
    if (m_broken) {
        --t_brokenTransactions;
        return;
    }
    Transaction* transaction = t_transaction;
    if (--transaction->depth > 0) return;
    t_transaction = nullptr;
    delete transaction;  // releases the lock
}

LSTATUS RegistryTransaction::Commit()
{
    if (m_broken) return ERROR_OUTOFMEMORY;
    const Transaction* transaction = t_transaction;
    // A transaction opened within another one is written by the outer one.
    if (transaction->depth > 1 || !transaction->changed) return ERROR_SUCCESS;
    try {
        const LSTATUS status = Save(transaction->file, transaction->store);
        if (status == ERROR_SUCCESS) t_transaction->changed = false;
        return status;
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    }
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM, void*, HKEY* result, DWORD* disposition)
{
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    bool created = false;
    std::u16string opened;
    LSTATUS status = ModifyKey(key, subKey, [&](Store& store, bool& changed, const std::u16string& path) {
        opened = path;
        if (!Exists(store, path)) {
            AddKey(store, path);
            changed = created = true;
        }
        return ERROR_SUCCESS;
    });
    if (status == ERROR_SUCCESS) status = NewHandleFor(opened, true, result);
    if (status == ERROR_SUCCESS && disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return status;
}

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, HKEY* result)
{
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (IsPredefined(key) && key != HKEY_CURRENT_USER && key != HKEY_CLASSES_ROOT) return ERROR_FILE_NOT_FOUND;
    std::u16string path;
    bool writable = false;
    LSTATUS status = ResolvePath(key, subKey, path, writable);
    if (status == ERROR_SUCCESS)
        status = Read([&](const Store& store) { return Exists(store, path) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND; });
    if (status == ERROR_SUCCESS) status = NewHandleFor(path, writable, result);
    return status;
}

LSTATUS RegCloseKey(HKEY key)
{
    if (!key) return ERROR_INVALID_HANDLE;
    if (!IsPredefined(key)) delete key;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    if (type != REG_SZ && type != REG_DWORD) return ERROR_INVALID_PARAMETER;
    if (type == REG_DWORD && size != 4) return ERROR_INVALID_PARAMETER;
    if (size && !data) return ERROR_INVALID_PARAMETER;
    return ModifyKey(key, nullptr, [&](Store& store, bool& changed, const std::u16string& path) {
        Key* target = Find(store, path);
        if (!target) return ERROR_KEY_DELETED;
        Value value;
        value.name = name ? name : u"";
        value.type = type;
        value.data.assign(data, data + size);
        SetValue(*target, std::move(value));
        changed = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, DWORD*, DWORD* type, BYTE* data, DWORD* size)
{
    if (data && !size) return ERROR_INVALID_PARAMETER;
    return ReadKey(key, nullptr, [&](const Store& store, const std::u16string& path) {
        const Key* found = Find(store, path);
        if (!found) return ERROR_KEY_DELETED;
        const Value* value = FindValue(*found, name);
        if (!value) return ERROR_FILE_NOT_FOUND;
        if (type) *type = value->type;
        const DWORD bytes = static_cast<DWORD>(value->data.size());
        if (data) {
            if (*size < bytes) {
                *size = bytes;
                return ERROR_MORE_DATA;
            }
            std::memcpy(data, value->data.data(), bytes);
        }
        if (size) *size = bytes;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name)
{
    return ModifyKey(key, nullptr, [&](Store& store, bool& changed, const std::u16string& path) {
        Key* found = Find(store, path);
        if (!found) return ERROR_FILE_NOT_FOUND;
        if (found->values.erase(Fold(name ? std::u16string_view(name) : std::u16string_view())) == 0)
            return ERROR_FILE_NOT_FOUND;
        changed = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey)
{
    if (!subKey || !subKey[0]) return ERROR_INVALID_PARAMETER;
    return ModifyKey(key, subKey, [&](Store& store, bool& changed, const std::u16string& path) {
        if (path == kRootName) return ERROR_ACCESS_DENIED;
        const Key* found = Find(store, path);
        if (!found) return ERROR_FILE_NOT_FOUND;
        if (!found->subKeys.empty()) return ERROR_ACCESS_DENIED;
        std::u16string folded;
        ParentOf(store, path, folded)->subKeys.erase(folded);
        changed = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey)
{
    return ModifyKey(key, subKey, [&](Store& store, bool& changed, const std::u16string& path) {
        Key* found = Find(store, path);
        if (!found) return ERROR_FILE_NOT_FOUND;
        if (!subKey || !subKey[0] || path == kRootName) {
            found->subKeys.clear();
            found->values.clear();
        } else {
            std::u16string folded;
            ParentOf(store, path, folded)->subKeys.erase(folded);
        }
        changed = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD*, LPWSTR, DWORD*, void*)
{
    if (!name || !nameLength) return ERROR_INVALID_PARAMETER;
    return ReadKey(key, nullptr, [&](const Store& store, const std::u16string& path) {
        const Key* found = Find(store, path);
        if (!found) return ERROR_KEY_DELETED;
        if (index >= found->subKeys.size()) return ERROR_NO_MORE_ITEMS;
        const std::u16string& sub = SubKeyAt(store, *found, index).name;
        if (sub.size() + 1 > *nameLength) return ERROR_MORE_DATA;
        std::memcpy(name, sub.data(), sub.size() * sizeof(char16_t));
        name[sub.size()] = 0;
        *nameLength = static_cast<DWORD>(sub.size());
        return ERROR_SUCCESS;
    });
}

LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR, DWORD*, DWORD*, DWORD* subKeys, DWORD* maxSubKeyLength, DWORD*,
                         DWORD* values, DWORD* maxValueNameLength, DWORD* maxValueLength, DWORD*, void*)
{
    return ReadKey(key, nullptr, [&](const Store& store, const std::u16string& path) {
        const Key* found = Find(store, path);
        if (!found) return ERROR_KEY_DELETED;
        DWORD longestKey = 0, longestName = 0, longestValue = 0;
        for (const auto& [folded, sub] : found->subKeys)
            longestKey = std::max<DWORD>(longestKey, static_cast<DWORD>(sub->name.size()));
        for (const auto& [folded, v] : found->values) {
            longestName = std::max<DWORD>(longestName, static_cast<DWORD>(v.name.size()));
            longestValue = std::max<DWORD>(longestValue, static_cast<DWORD>(v.data.size()));
        }
        if (subKeys) *subKeys = static_cast<DWORD>(found->subKeys.size());
        if (maxSubKeyLength) *maxSubKeyLength = longestKey;
        if (values) *values = static_cast<DWORD>(found->values.size());
        if (maxValueNameLength) *maxValueNameLength = longestName;
        if (maxValueLength) *maxValueLength = longestValue;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegGetString(HKEY key, LPCWSTR subKey, LPCWSTR name, std::u16string& value)
{
    HKEY opened = nullptr;
    LSTATUS status = RegOpenKeyExW(key, subKey, 0, KEY_READ, &opened);
    if (status != ERROR_SUCCESS) return status;
    DWORD type = 0, size = 0;
    status = RegQueryValueExW(opened, name, nullptr, &type, nullptr, &size);
    if (status == ERROR_SUCCESS && type != REG_SZ) status = ERROR_FILE_NOT_FOUND;
    if (status == ERROR_SUCCESS) {
        try {
            std::u16string text(size / 2, u'\0');
            status = RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size);
            while (!text.empty() && text.back() == u'\0') text.pop_back();
            if (status == ERROR_SUCCESS) value = text;
        } catch (const std::bad_alloc&) {
            status = ERROR_OUTOFMEMORY;
        }
    }
    RegCloseKey(opened);
    return status;
}

LSTATUS RegSetString(HKEY key, LPCWSTR name, const std::u16string& value)
{
    const size_t bytes = (value.size() + 1) * sizeof(char16_t);
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(bytes));
}
