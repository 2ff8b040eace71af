#include "com/Registry.h"

#include "com/Utf.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <new>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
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

struct Key {
    std::u16string path;
    std::vector<Value> values;
};

using Store = std::map<std::u16string, Key>;  // by folded path

std::u16string Fold(std::u16string_view text) { return AsciiLower(text); }
bool SameName(std::u16string_view a, std::u16string_view b) { return AsciiEqualNoCase(a, b); }

std::u16string ParentPath(const std::u16string& path)
{
    const size_t slash = path.rfind(u'\\');
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

std::u16string LastName(const std::u16string& path)
{
    const size_t slash = path.rfind(u'\\');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

bool IsPredefined(HKEY key)
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(key);
    return value >= 0x80000000u && value <= 0x8000000Fu;
}

// The full path that key + subKey name, and whether it may be written.
LSTATUS ResolvePath(HKEY key, LPCWSTR subKey, std::u16string& path, bool& writable)
{
    if (!key) return ERROR_INVALID_HANDLE;
    if (key == HKEY_CURRENT_USER) {
        path = kRootName;
        writable = true;
    } else if (key == HKEY_CLASSES_ROOT) {
        path = kClassesPath;
        writable = false;
    } else if (IsPredefined(key)) {
        return ERROR_ACCESS_DENIED;  // no machine part here
    } else {
        path = key->path;
        writable = key->writable;
    }
    if (subKey) {
        std::u16string_view rest(subKey);
        while (!rest.empty()) {
            const size_t slash = rest.find(u'\\');
            const std::u16string_view part = rest.substr(0, slash);
            if (!part.empty()) {
                path += u'\\';
                path += part;
            }
            if (slash == std::u16string_view::npos) break;
            rest.remove_prefix(slash + 1);
        }
    }
    return ERROR_SUCCESS;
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

bool MakeFolders(const std::string& folder)
{
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string level = folder.substr(0, slash);
        if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

// --- text form ------------------------------------------------------------------------------

void AppendQuoted(std::string& out, const std::u16string& text)
{
    out += '"';
    for (char c : Utf16ToUtf8(text)) {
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

std::string Serialize(const Store& store)
{
    std::string out = std::string(kHeader) + "\n";
    for (const auto& [folded, key] : store) {
        out += "\n[" + Utf16ToUtf8(key.path) + "]\n";
        for (const Value& value : key.values) {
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
    }
    return out;
}

// Reads a quoted text at line[pos] (the opening quote); pos ends past the closing quote.
bool ParseQuoted(const std::string& line, size_t& pos, std::u16string& text)
{
    if (pos >= line.size() || line[pos] != '"') return false;
    std::string bytes;
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            text = Utf8ToUtf16(bytes);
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

Key& AddKey(Store& store, const std::u16string& path)
{
    // Every level above a key exists as a key of its own.
    const std::u16string parent = ParentPath(path);
    if (!parent.empty() && !store.count(Fold(parent))) AddKey(store, parent);
    Key& key = store[Fold(path)];
    if (key.path.empty()) key.path = path;
    return key;
}

bool Parse(const std::string& text, Store& store)
{
    Key* current = nullptr;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line == kHeader) continue;
        if (line.front() == '[') {
            if (line.back() != ']') return false;
            const std::u16string path = Utf8ToUtf16(line.substr(1, line.size() - 2));
            const std::u16string root = kRootName;
            if (!SameName(path.substr(0, root.size()), root) || (path.size() > root.size() && path[root.size()] != u'\\'))
                return false;
            current = &AddKey(store, path);
            continue;
        }
        if (!current) return false;
        Value value;
        size_t pos = 0;
        if (line[0] == '@') {
            pos = 1;
        } else if (!ParseQuoted(line, pos, value.name) || value.name.empty()) {
            return false;
        }
        if (pos >= line.size() || line[pos] != '=') return false;
        ++pos;
        if (line.compare(pos, 6, "dword:") == 0) {
            const std::string digits = line.substr(pos + 6);
            if (digits.size() != 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
            const DWORD number = static_cast<DWORD>(std::strtoul(digits.c_str(), nullptr, 16));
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
        auto same = std::find_if(current->values.begin(), current->values.end(),
                                 [&](const Value& v) { return SameName(v.name, value.name); });
        if (same != current->values.end())
            *same = std::move(value);
        else
            current->values.push_back(std::move(value));
    }
    return true;
}

// --- access ---------------------------------------------------------------------------------

class StoreLock {
public:
    StoreLock(const std::string& folder, bool exclusive)
    {
        m_fd = ::open((folder + "/HKEY_CURRENT_USER.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            while (::flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {}
        }
    }
    ~StoreLock()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool locked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

LSTATUS Load(const std::string& file, Store& store)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    std::string text;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return ERROR_ACCESS_DENIED;
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return Parse(text, store) ? ERROR_SUCCESS : ERROR_BADDB;
}

LSTATUS Save(const std::string& file, const Store& store)
{
    const std::string text = Serialize(store);
    std::string temp = file + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return ErrorFromErrno(errno);
    size_t done = 0;
    int error = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(temp.c_str(), file.c_str()) != 0) error = errno;
    if (error) {
        ::unlink(temp.c_str());
        return ErrorFromErrno(error);
    }
    return ERROR_SUCCESS;
}

// Runs `change` on the store under the exclusive lock and writes the store when it reports a change.
template <class F>
LSTATUS Modify(F change)
{
    try {
        const std::string folder = ConfigFolder();
        if (!MakeFolders(folder)) return ErrorFromErrno(errno);
        StoreLock lock(folder, true);
        if (!lock.locked()) return ErrorFromErrno(errno);
        const std::string file = folder + "/HKEY_CURRENT_USER.reg";
        Store store;
        LSTATUS status = Load(file, store);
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
        const std::string folder = ConfigFolder();
        Store store;
        struct stat st;
        if (::stat(folder.c_str(), &st) == 0) {
            StoreLock lock(folder, false);
            const LSTATUS status = Load(folder + "/HKEY_CURRENT_USER.reg", store);
            if (status != ERROR_SUCCESS) return status;
        }
        return look(static_cast<const Store&>(store));
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    }
}

bool Exists(const Store& store, const std::u16string& path)
{
    return path == kRootName || store.count(Fold(path)) != 0;
}

// Folded paths of the direct subkeys, in name order.
std::vector<const Key*> SubKeys(const Store& store, const std::u16string& path)
{
    std::vector<const Key*> out;
    const std::u16string prefix = Fold(path) + u'\\';
    for (auto it = store.lower_bound(prefix); it != store.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
        if (it->first.find(u'\\', prefix.size()) == std::u16string::npos) out.push_back(&it->second);
    return out;
}

void EraseTree(Store& store, const std::u16string& path, bool keepTop)
{
    const std::u16string folded = Fold(path);
    const std::u16string prefix = folded + u'\\';
    for (auto it = store.lower_bound(prefix); it != store.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
        it = store.erase(it);
    if (keepTop) {
        auto top = store.find(folded);
        if (top != store.end()) top->second.values.clear();
    } else {
        store.erase(folded);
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
    const std::u16string_view wanted = name ? std::u16string_view(name) : std::u16string_view();
    for (const Value& value : key.values)
        if (SameName(value.name, wanted)) return &value;
    return nullptr;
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

}  // namespace

std::string RegistryFilePath() { return ConfigFolder() + "/HKEY_CURRENT_USER.reg"; }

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
        if (!Exists(store, path)) return ERROR_KEY_DELETED;
        Key& target = AddKey(store, path);
        Value value;
        value.name = name ? name : u"";
        value.type = type;
        value.data.assign(data, data + size);
        auto same = std::find_if(target.values.begin(), target.values.end(),
                                 [&](const Value& v) { return SameName(v.name, value.name); });
        if (same != target.values.end())
            *same = std::move(value);
        else
            target.values.push_back(std::move(value));
        changed = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, DWORD*, DWORD* type, BYTE* data, DWORD* size)
{
    if (data && !size) return ERROR_INVALID_PARAMETER;
    return ReadKey(key, nullptr, [&](const Store& store, const std::u16string& path) {
        auto it = store.find(Fold(path));
        if (it == store.end()) return path == kRootName ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
        const Value* value = FindValue(it->second, name);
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
        auto it = store.find(Fold(path));
        if (it == store.end()) return ERROR_FILE_NOT_FOUND;
        const std::u16string_view wanted = name ? std::u16string_view(name) : std::u16string_view();
        auto& values = it->second.values;
        auto found = std::find_if(values.begin(), values.end(), [&](const Value& v) { return SameName(v.name, wanted); });
        if (found == values.end()) return ERROR_FILE_NOT_FOUND;
        values.erase(found);
        changed = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey)
{
    if (!subKey || !subKey[0]) return ERROR_INVALID_PARAMETER;
    return ModifyKey(key, subKey, [&](Store& store, bool& changed, const std::u16string& path) {
        if (path == kRootName) return ERROR_ACCESS_DENIED;
        if (!Exists(store, path)) return ERROR_FILE_NOT_FOUND;
        if (!SubKeys(store, path).empty()) return ERROR_ACCESS_DENIED;
        store.erase(Fold(path));
        changed = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey)
{
    return ModifyKey(key, subKey, [&](Store& store, bool& changed, const std::u16string& path) {
        if (!Exists(store, path)) return ERROR_FILE_NOT_FOUND;
        EraseTree(store, path, !subKey || !subKey[0] || path == kRootName);
        changed = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD*, LPWSTR, DWORD*, void*)
{
    if (!name || !nameLength) return ERROR_INVALID_PARAMETER;
    return ReadKey(key, nullptr, [&](const Store& store, const std::u16string& path) {
        if (!Exists(store, path)) return ERROR_KEY_DELETED;
        const std::vector<const Key*> keys = SubKeys(store, path);
        if (index >= keys.size()) return ERROR_NO_MORE_ITEMS;
        const std::u16string found = LastName(keys[index]->path);
        if (found.size() + 1 > *nameLength) return ERROR_MORE_DATA;
        std::memcpy(name, found.data(), found.size() * sizeof(char16_t));
        name[found.size()] = 0;
        *nameLength = static_cast<DWORD>(found.size());
        return ERROR_SUCCESS;
    });
}

LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR, DWORD*, DWORD*, DWORD* subKeys, DWORD* maxSubKeyLength, DWORD*,
                         DWORD* values, DWORD* maxValueNameLength, DWORD* maxValueLength, DWORD*, void*)
{
    return ReadKey(key, nullptr, [&](const Store& store, const std::u16string& path) {
        if (!Exists(store, path)) return ERROR_KEY_DELETED;
        const std::vector<const Key*> keys = SubKeys(store, path);
        DWORD longestKey = 0, longestName = 0, longestValue = 0, valueCount = 0;
        for (const Key* k : keys) longestKey = std::max<DWORD>(longestKey, static_cast<DWORD>(LastName(k->path).size()));
        auto it = store.find(Fold(path));
        if (it != store.end()) {
            valueCount = static_cast<DWORD>(it->second.values.size());
            for (const Value& v : it->second.values) {
                longestName = std::max<DWORD>(longestName, static_cast<DWORD>(v.name.size()));
                longestValue = std::max<DWORD>(longestValue, static_cast<DWORD>(v.data.size()));
            }
        }
        if (subKeys) *subKeys = static_cast<DWORD>(keys.size());
        if (maxSubKeyLength) *maxSubKeyLength = longestKey;
        if (values) *values = valueCount;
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
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(bytes));
}
