/*
 * Serves a small late-bound object tree in which each object hands out the next: an application
 * gives documents, an opened document gives words, and one word item gives its text. Every object
 * keeps a table of named members filled in its constructor; a caller first turns a name into an
 * id, then invokes that id. All objects grown from one application hold the same server state, so
 * a quit reaches them all. Creation starts at the two free functions, which first consult a
 * process-wide registration flag.
 */
#include "word/WordApplication.h"

#include "word/DocumentText.h"

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

namespace word {

namespace {

const QUuid kWordApplicationClsid(u"{000209FF-0000-0000-C000-000000000046}"_qs);

// Atomic, so the flag may be switched while another thread looks up or creates the class. Clearing
// it stops new lookups and creations only; objects already made don't consult it.
std::atomic<bool> g_registered{true};

// Shared by every object of one application: after Quit none of them answers.
struct Server {
    bool running = true;
};
using ServerPtr = std::shared_ptr<Server>;
using Items = std::shared_ptr<DocumentItems>;

// Members by name; ids are positions in the table, starting at 1.
class NamedDispatch : public Dispatch {
public:
    using Member = std::function<HResult(InvokeKind, const QList<Variant>&, Variant&)>;

    explicit NamedDispatch(ServerPtr server) : m_server(std::move(server)) {}

    HResult GetIDsOfNames(const QString& name, int, int& dispId) override
    {
        for (size_t i = 0; i < m_members.size(); ++i) {
            // Ids follow the order of the AddMember calls: in Words, "count" gives 1 and "ITEM"
            // gives 2. Reordering those calls changes the ids.
            if (m_members[i].first.compare(name, Qt::CaseInsensitive) == 0) {
                dispId = static_cast<int>(i) + 1;
                return kOk;
            }
        }
        dispId = -1;
        return kUnknownName;
    }

    HResult Invoke(int dispId, int, InvokeKind kind, const QList<Variant>& args, Variant& result) override
    {
        // Cleared before any check, so a refused call can't leave the caller an earlier result.
        result = Variant();
        // Tested before the id, so after Quit even an invalid id gives kDisconnected. Name lookup
        // doesn't test it and still succeeds.
        if (!m_server->running) return kDisconnected;
        // Also turns away the -1 that a failed name lookup leaves behind.
        if (dispId < 1 || dispId > static_cast<int>(m_members.size())) return kMemberNotFound;
        return m_members[static_cast<size_t>(dispId) - 1].second(kind, args, result);
    }

protected:
    void AddMember(const char16_t* name, Member member)
    {
        m_members.emplace_back(QString::fromUtf16(name), std::move(member));
    }

    // A read-only property: reachable as a property read or as a method without arguments.
    void AddProperty(const char16_t* name, std::function<Variant()> get)
    {
        AddMember(name, [get = std::move(get)](InvokeKind, const QList<Variant>& args, Variant& result) {
            if (!args.isEmpty()) return kBadParamCount;
            result = get();
            return kOk;
        });
    }

    ServerPtr m_server;

private:
    std::vector<std::pair<QString, Member>> m_members;
};

bool ToInt(const Variant& v, int32_t& out)
{
    // Both integer types keep their value in `number`; for other types `out` stays untouched.
    if (v.type != Variant::I2 && v.type != Variant::I4) return false;
    out = v.number;
    return true;
}

class Range : public NamedDispatch {
public:
    Range(ServerPtr server, const QString& text) : NamedDispatch(std::move(server))
    {
        // The text is captured by value, so a Range never goes back to the document.
        AddProperty(u"Text", [text] { return Variant::FromBstr(text); });
    }
};

// Items are read from the document as they are asked for.
class Words : public NamedDispatch {
public:
    Words(ServerPtr server, Items items) : NamedDispatch(std::move(server))
    {
        AddMember(u"Count", [items](InvokeKind, const QList<Variant>& args, Variant& r) {
            if (!args.isEmpty()) return kBadParamCount;
            int32_t count = 0;
            if (items->count(count) != DocumentItems::Status::Ok) return kException;
            r = Variant::FromI4(count);
            return kOk;
        });
        AddMember(u"Item", [this, items](InvokeKind, const QList<Variant>& args, Variant& r) {
            if (args.size() != 1) return kBadParamCount;
            int32_t index = 0;
            if (!ToInt(args[0], index)) return kTypeMismatch;
            QString text;
            // The index goes on unchecked; DocumentItems decides whether it is in range.
            switch (items->item(index, text)) {
            case DocumentItems::Status::Ok: break;
            case DocumentItems::Status::BadIndex: return kBadIndex;
            case DocumentItems::Status::Unreadable: return kException;
            }
            r = Variant::FromObject(std::make_shared<Range>(m_server, text));
            return kOk;
        });
    }
};

class Document : public NamedDispatch {
public:
    Document(ServerPtr server, Items items) : NamedDispatch(std::move(server))
    {
        // Each read makes a new Words over the same items, so they share one reading position and
        // known count, and keep the items alive after the Document is released.
        AddProperty(u"Words", [this, items] { return Variant::FromObject(std::make_shared<Words>(m_server, items)); });
    }
};

class Documents : public NamedDispatch {
public:
    explicit Documents(ServerPtr server) : NamedDispatch(std::move(server))
    {
        // Open(FileName, ConfirmConversions, ReadOnly, ...): documents are only ever read.
        AddMember(u"Open", [this](InvokeKind kind, const QList<Variant>& args, Variant& r) {
            // The one member that looks at the call kind: reading Open as a property is refused.
            if (kind != InvokeKind::Method) return kMemberNotFound;
            if (args.isEmpty()) return kBadParamCount;
            if (args[0].type != Variant::Bstr) return kTypeMismatch;
            // Only the types of the second and third arguments are checked; their values have no
            // effect. With five arguments, i takes 1 and 2, and the last two are ignored.
            for (qsizetype i = 1; i < args.size() && i < 3; ++i) {
                int32_t flag = 0;
                if (!ToInt(args[i], flag)) return kTypeMismatch;
            }
            Items items = DocumentItems::Open(args[0].text);
            if (!items) return kException;
            r = Variant::FromObject(std::make_shared<Document>(m_server, std::move(items)));
            return kOk;
        });
    }
};

class Application : public NamedDispatch {
public:
    Application() : NamedDispatch(std::make_shared<Server>())
    {
        AddProperty(u"Documents", [this] { return Variant::FromObject(std::make_shared<Documents>(m_server)); });
        AddMember(u"Quit", [this](InvokeKind, const QList<Variant>&, Variant&) {
            // Invoke tested the flag before this call, so the first Quit returns kOk and a second
            // one kDisconnected.
            m_server->running = false;
            return kOk;
        });
    }
};

}  // namespace

HResult CLSIDFromProgID(const QString& progId, QUuid& clsid)
{
    clsid = QUuid();
    if (progId.compare(u"Word.Application"_qs, Qt::CaseInsensitive) != 0 || !g_registered) return kInvalidClassString;
    clsid = kWordApplicationClsid;
    return kOk;
}

HResult CoCreateInstance(const QUuid& clsid, DispatchPtr& object)
{
    object.reset();
    // The flag is tested again here because a caller may hold a class id from before it was
    // cleared.
    if (clsid != kWordApplicationClsid || !g_registered) return kClassNotRegistered;
    object = std::make_shared<Application>();
    return kOk;
}

void SetWordRegistered(bool registered) { g_registered = registered; }

}  // namespace word
