// A "Word.Application" automation object: opens Word documents (.docx, .docm), OpenDocument text
// (.odt) and plain text read-only, and serves their word items through late-bound calls by name
// (Documents, Open, Words, Count, Item, Text, Quit).
#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <memory>

namespace word {

using HResult = int32_t;
inline constexpr HResult kOk = 0;
inline constexpr HResult kClassNotRegistered = static_cast<HResult>(0x80040154u);  // REGDB_E_CLASSNOTREG
inline constexpr HResult kInvalidClassString = static_cast<HResult>(0x800401F3u);  // CO_E_CLASSSTRING
inline constexpr HResult kUnknownName = static_cast<HResult>(0x80020006u);         // DISP_E_UNKNOWNNAME
inline constexpr HResult kMemberNotFound = static_cast<HResult>(0x80020003u);      // DISP_E_MEMBERNOTFOUND
inline constexpr HResult kBadParamCount = static_cast<HResult>(0x8002000Eu);       // DISP_E_BADPARAMCOUNT
inline constexpr HResult kTypeMismatch = static_cast<HResult>(0x80020005u);        // DISP_E_TYPEMISMATCH
inline constexpr HResult kBadIndex = static_cast<HResult>(0x8002000Bu);            // DISP_E_BADINDEX
inline constexpr HResult kException = static_cast<HResult>(0x80020009u);           // DISP_E_EXCEPTION
inline constexpr HResult kDisconnected = static_cast<HResult>(0x80010108u);        // RPC_E_DISCONNECTED
inline constexpr int kLocaleUserDefault = 0x400;

inline bool Failed(HResult hr) { return hr < 0; }

class Dispatch;
using DispatchPtr = std::shared_ptr<Dispatch>;

// An automation argument or result.
struct Variant {
    enum Type { Empty, I2, I4, Bstr, Object };
    Type type = Empty;
    int32_t number = 0;
    QString text;
    DispatchPtr object;

    static Variant FromI2(int16_t v)
    {
        Variant r;
        r.type = I2;
        r.number = v;
        return r;
    }
    static Variant FromI4(int32_t v)
    {
        Variant r;
        r.type = I4;
        r.number = v;
        return r;
    }
    static Variant FromBstr(const QString& v)
    {
        Variant r;
        r.type = Bstr;
        r.text = v;
        return r;
    }
    static Variant FromObject(DispatchPtr v)
    {
        Variant r;
        r.type = Object;
        r.object = std::move(v);
        return r;
    }
};

enum class InvokeKind { Method, PropertyGet };

// Late-bound calls: a member's id by its name, then the call with positional arguments.
class Dispatch {
public:
    virtual ~Dispatch() = default;
    virtual HResult GetIDsOfNames(const QString& name, int locale, int& dispId) = 0;
    virtual HResult Invoke(int dispId, int locale, InvokeKind kind, const QList<Variant>& args, Variant& result) = 0;
};

// The class of a program id; only "Word.Application" is known.
HResult CLSIDFromProgID(const QString& progId, QUuid& clsid);
// A new application object of that class, running as its own server.
HResult CoCreateInstance(const QUuid& clsid, DispatchPtr& object);

// Whether the application is installed (registered). True by default.
void SetWordRegistered(bool registered);

// Splits a story's text ("\r" paragraph marks, "\v" line breaks, "\t" tabs) into Word's word
// items: a word with its trailing blanks, each punctuation mark and each paragraph mark an item
// of its own.
QList<QString> SplitWordItems(const QString& story);

}  // namespace word
