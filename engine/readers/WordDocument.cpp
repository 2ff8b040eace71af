#include "WordDocument.h"

#include "engine/NPublicLog.h"

#include "word/WordApplication.h"

#include <cstdint>

namespace {

using word::DispatchPtr;
using word::HResult;
using word::InvokeKind;
using word::Variant;

HResult Call(const DispatchPtr& object, const QString& member, InvokeKind kind, const QList<Variant>& args,
             Variant& result)
{
    int dispId = 0;
    const HResult hr = object->GetIDsOfNames(member, word::kLocaleUserDefault, dispId);
    if (word::Failed(hr)) return hr;
    return object->Invoke(dispId, word::kLocaleUserDefault, kind, args, result);
}

// A property read or method call that must give an object.
DispatchPtr GetObject(const DispatchPtr& object, const QString& member, InvokeKind kind,
                      const QList<Variant>& args = {})
{
    Variant result;
    if (word::Failed(Call(object, member, kind, args, result)) || result.type != Variant::Object) return nullptr;
    return result.object;
}

}  // namespace

QString GetWordDocumentWords(const QString& path, int n)
{
    if (n == 0) return QString();

    QUuid clsid;
    DispatchPtr app;
    if (word::Failed(word::CLSIDFromProgID(u"Word.Application"_qs, clsid)) ||
        word::Failed(word::CoCreateInstance(clsid, app)) || !app)
        return QString();

    QString result;
    DispatchPtr words;
    int32_t last = 0;  // the highest index the walk may visit
    if (DispatchPtr documents = GetObject(app, u"Documents"_qs, InvokeKind::PropertyGet)) {
        const QList<Variant> openArgs = {Variant::FromBstr(path), Variant::FromI2(0), Variant::FromI2(-1)};
        if (DispatchPtr document = GetObject(documents, u"Open"_qs, InvokeKind::Method, openArgs)) {
            words = GetObject(document, u"Words"_qs, InvokeKind::PropertyGet);
            // Counting reads the whole document. A walk from the start ends instead at the first
            // index past the last item, so only a walk from the end asks for the count.
            Variant countValue;
            if (n > 0)
                last = INT32_MAX;
            else if (words && !word::Failed(Call(words, u"Count"_qs, InvokeKind::PropertyGet, {}, countValue)) &&
                     (countValue.type == Variant::I4 || countValue.type == Variant::I2))
                last = countValue.number;
        }
    }

    if (words && last > 0) {
        const int step = n > 0 ? 1 : -1;
        int64_t index = n > 0 ? 1 : last;
        // No cap of n at the item count is needed: the last item is a paragraph mark, so a
        // document of at most n items holds fewer than n words anyway.
        const int64_t wanted = n > 0 ? static_cast<int64_t>(n) : -static_cast<int64_t>(n);
        int64_t counted = 0;
        while (index >= 1 && index <= last) {
            Variant item;
            HResult hr =
                Call(words, u"Item"_qs, InvokeKind::Method, {Variant::FromI4(static_cast<int32_t>(index))}, item);
            if (n > 0 && hr == word::kBadIndex) break;  // past the last item
            if (word::Failed(hr) || item.type != Variant::Object || !item.object) {
                NPublic::WriteErrorLog(u"Get Item error, hr: 0x%08X.", static_cast<uint32_t>(hr));
                break;
            }
            Variant text;
            hr = Call(item.object, u"Text"_qs, InvokeKind::PropertyGet, {}, text);
            if (word::Failed(hr) || text.type != Variant::Bstr) {
                NPublic::WriteErrorLog(u"Get Item text error, hr: 0x%08X.", static_cast<uint32_t>(hr));
                break;
            }
            bool any = false;
            for (QChar c : text.text) {
                if (c.isLetterOrNumber()) {
                    result += c;
                    any = true;
                }
            }
            if (any) {
                if (++counted >= wanted) break;
                result += u' ';
            }
            index += step;
        }
    }

    Variant ignored;
    Call(app, u"Quit"_qs, InvokeKind::Method, {}, ignored);
    return result;
}
