/*
 * Applies a registry script, either adding its keys or taking them away. RunRegistryScript cuts
 * the text into tokens, expands the %name% parts inside them, lets Parser build a tree of
 * ScriptKey under each ScriptRoot, and then walks that tree with RegisterKey or UnregisterKey.
 * Parsing ends before the first registry call, so a malformed script touches nothing. The registry
 * work runs inside one RegistryTransaction, and any failure returns before its Commit.
 */
#include "com/Registrar.h"

#include "com/Registry.h"
#include "com/Utf.h"

#include <new>

namespace {

// The quoted flag lets a name such as '{' or 'NoRemove' be told from the syntax of the same
// spelling.
struct Token {
    std::u16string text;
    bool quoted = false;
};

struct ScriptKey {
    std::u16string name;
    bool noRemove = false;
    bool forceRemove = false;
    // Kept apart from the text because = s '' sets an empty default, while no assignment leaves
    // the default alone.
    bool hasDefault = false;
    std::u16string defaultValue;
    std::vector<std::pair<std::u16string, std::u16string>> values;
    std::vector<ScriptKey> subKeys;
};

struct ScriptRoot {
    HKEY root = nullptr;
    std::u16string prefix;  // path below the root that the script's keys hang from
    std::vector<ScriptKey> keys;
};

// Unquoted tokens end only at blanks, so braces and "=" must stand apart: Key{ is a single token.
// The one failure is a quoted text that is never closed.
bool Tokenize(const std::u16string& script, std::vector<Token>& tokens)
{
    size_t i = 0;
    const size_t n = script.size();
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xFEFF; };
    while (i < n) {
        if (blank(script[i])) {
            ++i;
            continue;
        }
        Token token;
        if (script[i] == u'\'') {
            token.quoted = true;
            for (++i;; ++i) {
                if (i >= n) return false;
                if (script[i] == u'\'') {
                    // A doubled quote stands for one: 'it''s' gives it's.
                    if (i + 1 < n && script[i + 1] == u'\'') {
                        token.text += u'\'';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                token.text += script[i];
            }
        } else {
            while (i < n && !blank(script[i])) token.text += script[i++];
        }
        tokens.push_back(std::move(token));
    }
    return true;
}

// Expands %name% from the first entry that matches without regard to case, and turns %% into a
// single percent sign. An unknown name or a lone percent sign fails and leaves the text as it was.
// Inserted values are not scanned again, so they may contain percent signs.
bool Replace(std::u16string& text, const std::vector<RegistrarReplacement>& replacements)
{
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            out += text[i];
            continue;
        }
        const size_t end = text.find(u'%', i + 1);
        if (end == std::u16string::npos) return false;
        const std::u16string_view name(text.data() + i + 1, end - i - 1);
        if (name.empty()) {
            out += u'%';
        } else {
            bool found = false;
            for (const RegistrarReplacement& r : replacements)
                if (AsciiEqualNoCase(r.name, name)) {
                    out += r.value;
                    found = true;
                    break;
                }
            if (!found) return false;
        }
        // Stops on the closing percent sign, which the loop's ++i then passes: in a%X%b, i goes
        // from 1 to 3 and goes on at b.
        i = end;
    }
    text = std::move(out);
    return true;
}

// Recursive descent over the tokens, with m_pos as the shared read position. A failed step may
// already have moved it and filled part of the output, so after a false result both are to be
// discarded.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

    bool ParseScript(std::vector<ScriptRoot>& roots, bool perUser)
    {
        while (m_pos < m_tokens.size()) {
            ScriptRoot root;
            const Token& name = m_tokens[m_pos++];
            if (name.quoted) return false;
            if (AsciiEqualNoCase(name.text, u"HKCR") || AsciiEqualNoCase(name.text, u"HKEY_CLASSES_ROOT")) {
                // Registry.cpp maps HKEY_CLASSES_ROOT to this same per-user path but refuses
                // writes through it, so only the perUser form can register classes.
                root.root = perUser ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT;
                if (perUser) root.prefix = u"Software\\Classes";
            } else if (AsciiEqualNoCase(name.text, u"HKCU") || AsciiEqualNoCase(name.text, u"HKEY_CURRENT_USER")) {
                root.root = HKEY_CURRENT_USER;
            } else if (AsciiEqualNoCase(name.text, u"HKLM") || AsciiEqualNoCase(name.text, u"HKEY_LOCAL_MACHINE")) {
                // Accepted by the parser, but Registry.cpp has no machine part: registering below
                // it fails with access denied, while unregistering finds no key and succeeds.
                root.root = HKEY_LOCAL_MACHINE;
            } else {
                return false;
            }
            if (!Expect(u"{") || !ParseKeys(root.keys)) return false;
            roots.push_back(std::move(root));
        }
        return true;
    }

private:
    bool IsSymbol(const char16_t* symbol) const
    {
        return m_pos < m_tokens.size() && !m_tokens[m_pos].quoted && m_tokens[m_pos].text == symbol;
    }
    bool Expect(const char16_t* symbol)
    {
        if (!IsSymbol(symbol)) return false;
        ++m_pos;
        return true;
    }
    bool IsKeyword(const char16_t* word) const
    {
        return m_pos < m_tokens.size() && !m_tokens[m_pos].quoted && AsciiEqualNoCase(m_tokens[m_pos].text, word);
    }
    // "= s 'text'"
    bool ParseAssignment(std::u16string& value)
    {
        // Only the type s is accepted; the text after it may be any token, quoted or not, and may
        // be empty.
        if (!Expect(u"=") || !IsKeyword(u"s")) return false;
        ++m_pos;
        if (m_pos >= m_tokens.size()) return false;
        value = m_tokens[m_pos++].text;
        return true;
    }
    bool ParseName(std::u16string& name)
    {
        if (m_pos >= m_tokens.size()) return false;
        const Token& token = m_tokens[m_pos];
        if (!token.quoted && (token.text == u"{" || token.text == u"}" || token.text == u"=")) return false;
        name = token.text;
        ++m_pos;
        // A name is exactly one level. A backslash would make the registry calls reach several
        // levels at once, and an empty name would address the parent key itself.
        return !name.empty() && name.find(u'\\') == std::u16string::npos;
    }
    // Expects the opening brace to be consumed already, and consumes the closing one itself.
    bool ParseKeys(std::vector<ScriptKey>& keys)
    {
        while (!IsSymbol(u"}")) {
            if (m_pos >= m_tokens.size()) return false;
            if (IsKeyword(u"val")) {
                ++m_pos;
                std::u16string name, value;
                if (!ParseName(name) || !ParseAssignment(value)) return false;
                // The owner is null directly inside a root's braces, where no script key is open
                // yet.
                if (!m_owner) return false;  // a value needs its key
                m_owner->values.emplace_back(name, value);
                continue;
            }
            ScriptKey key;
            // The two words may come in any order and be repeated; a key really called NoRemove
            // has to be quoted.
            for (;;) {
                if (IsKeyword(u"NoRemove")) {
                    key.noRemove = true;
                    ++m_pos;
                } else if (IsKeyword(u"ForceRemove")) {
                    key.forceRemove = true;
                    ++m_pos;
                } else {
                    break;
                }
            }
            if (!ParseName(key.name)) return false;
            if (IsSymbol(u"=")) {
                if (!ParseAssignment(key.defaultValue)) return false;
                key.hasDefault = true;
            }
            if (IsSymbol(u"{")) {
                ++m_pos;
                // The outer owner is put back so that a val after a nested block goes to the
                // enclosing key. It also drops the pointer to the local key before that key is
                // moved into the list.
                ScriptKey* outer = m_owner;
                m_owner = &key;
                const bool ok = ParseKeys(key.subKeys);
                m_owner = outer;
                if (!ok) return false;
            }
            keys.push_back(std::move(key));
        }
        ++m_pos;  // "}"
        return true;
    }

    std::vector<Token> m_tokens;
    size_t m_pos = 0;
    ScriptKey* m_owner = nullptr;  // the key whose braces are being read
};

HRESULT Fail(LSTATUS status) { return HRESULT_FROM_WIN32(status); }

// Creates or opens the key, writes its default and values, then uses the open handle as parent for
// its subkeys. The first failure ends the loops, and the handle is still closed.
HRESULT RegisterKey(HKEY parent, const ScriptKey& key)
{
    // Clearing the old tree first means nothing from an earlier registration survives; a key that
    // is not there yet is no error.
    if (key.forceRemove) {
        const LSTATUS removed = RegDeleteTreeW(parent, key.name.c_str());
        if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND) return Fail(removed);
    }
    HKEY opened = nullptr;
    LSTATUS status =
        RegCreateKeyExW(parent, key.name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr);
    if (status != ERROR_SUCCESS) return Fail(status);
    HRESULT hr = S_OK;
    if (key.hasDefault) {
        status = RegSetString(opened, nullptr, key.defaultValue);
        if (status != ERROR_SUCCESS) hr = Fail(status);
    }
    for (size_t i = 0; SUCCEEDED(hr) && i < key.values.size(); ++i) {
        status = RegSetString(opened, key.values[i].first.c_str(), key.values[i].second);
        if (status != ERROR_SUCCESS) hr = Fail(status);
    }
    for (size_t i = 0; SUCCEEDED(hr) && i < key.subKeys.size(); ++i) hr = RegisterKey(opened, key.subKeys[i]);
    RegCloseKey(opened);
    return hr;
}

// Works from the inside out, since RegDeleteKeyW refuses a key that still has subkeys. A missing
// key or value counts as done, so unregistering twice succeeds.
HRESULT UnregisterKey(HKEY parent, const ScriptKey& key)
{
    HKEY opened = nullptr;
    LSTATUS status = RegOpenKeyExW(parent, key.name.c_str(), 0, KEY_ALL_ACCESS, &opened);
    if (status == ERROR_FILE_NOT_FOUND) return S_OK;
    if (status != ERROR_SUCCESS) return Fail(status);
    HRESULT hr = S_OK;
    // Listed values are removed even from a NoRemove key.
    for (size_t i = 0; SUCCEEDED(hr) && i < key.values.size(); ++i) {
        status = RegDeleteValueW(opened, key.values[i].first.c_str());
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) hr = Fail(status);
    }
    for (size_t i = 0; SUCCEEDED(hr) && i < key.subKeys.size(); ++i) hr = UnregisterKey(opened, key.subKeys[i]);
    DWORD subKeys = 0;
    // Counted after the script's own subkeys were handled. If the script lists A and B and the key
    // also holds C, the count is 1 and the key stays. Values do not count: foreign ones go with
    // the key.
    if (SUCCEEDED(hr) && !key.noRemove && !key.forceRemove) {
        status = RegQueryInfoKeyW(opened, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS) hr = Fail(status);
    }
    RegCloseKey(opened);
    // NoRemove wins when a key carries both words.
    if (FAILED(hr) || key.noRemove) return hr;
    if (key.forceRemove)
        status = RegDeleteTreeW(parent, key.name.c_str());
    else if (subKeys == 0)
        status = RegDeleteKeyW(parent, key.name.c_str());
    else
        status = ERROR_SUCCESS;  // something else still lives below it
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK : Fail(status);
}

}  // namespace

HRESULT RunRegistryScript(std::string_view scriptUtf8, const std::vector<RegistrarReplacement>& replacements,
                          bool doRegister, bool perUser)
{
    try {
        std::vector<Token> tokens;
        if (!Tokenize(Utf8ToUtf16(scriptUtf8), tokens)) return DISP_E_EXCEPTION;
        // Expanding after tokenizing keeps a value with blanks or quotes, such as a module path,
        // inside its one token.
        for (Token& token : tokens)
            if (!Replace(token.text, replacements)) return DISP_E_EXCEPTION;
        std::vector<ScriptRoot> roots;
        if (!Parser(std::move(tokens)).ParseScript(roots, perUser)) return DISP_E_EXCEPTION;
        // From here the registry calls of this thread share one in-memory store. Leaving without
        // Commit drops the changes, unless an outer transaction is open, which then still holds
        // them.
        RegistryTransaction transaction;
        for (const ScriptRoot& root : roots) {
            HKEY base = root.root;
            HKEY opened = nullptr;
            if (!root.prefix.empty()) {
                // The per-user classes key is never removed.
                const LSTATUS status = doRegister
                                           ? RegCreateKeyExW(root.root, root.prefix.c_str(), 0, nullptr, 0,
                                                             KEY_ALL_ACCESS, nullptr, &opened, nullptr)
                                           : RegOpenKeyExW(root.root, root.prefix.c_str(), 0, KEY_ALL_ACCESS, &opened);
                // Without the classes key there is nothing to unregister, so the next root is
                // taken.
                if (status == ERROR_FILE_NOT_FOUND && !doRegister) continue;
                if (status != ERROR_SUCCESS) return Fail(status);
                base = opened;
            }
            HRESULT hr = S_OK;
            for (size_t i = 0; SUCCEEDED(hr) && i < root.keys.size(); ++i)
                hr = doRegister ? RegisterKey(base, root.keys[i]) : UnregisterKey(base, root.keys[i]);
            if (opened) RegCloseKey(opened);
            if (FAILED(hr)) return hr;
        }
        const LSTATUS status = transaction.Commit();
        return status == ERROR_SUCCESS ? S_OK : Fail(status);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
