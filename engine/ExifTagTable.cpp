// The tag table of the EXIF reader: its file, its names and types. Reading pictures (Exiv2) is in
// readers/ExifEditor.cpp.
#include "engine/ExifEditor.h"

#include "engine/NPublicText.h"
#include "engine/NPublicFiles.h"

#include <exception>

namespace {

constexpr uint16_t kDefaultType = ExifEditor::kTypeUndefined;

struct TypeName {
    const char16_t* name;
    uint16_t type;
};

constexpr TypeName kTypeNames[] = {
    {u"PropertyTagTypeByte", ExifEditor::kTypeByte},         {u"PropertyTagTypeASCII", ExifEditor::kTypeASCII},
    {u"PropertyTagTypeShort", ExifEditor::kTypeShort},       {u"PropertyTagTypeLong", ExifEditor::kTypeLong},
    {u"PropertyTagTypeRational", ExifEditor::kTypeRational}, {u"PropertyTagTypeUndefined", ExifEditor::kTypeUndefined},
    {u"PropertyTagTypeSLONG", ExifEditor::kTypeSLONG},       {u"PropertyTagTypeSRational", ExifEditor::kTypeSRational},
};

// Applied to every field of the tag file: "PropertyTagX" becomes "X"; type names keep their text.
QString DropPropertyTagPrefix(QStringView field)
{
    if (field.startsWith(u"PropertyTag") && !field.startsWith(u"PropertyTagType")) field = field.mid(11);
    return field.toString();
}

// Takes the next field of a tag line: the text before the next TAB, which is used up with it. A TAB
// at the current position gives an empty field and stays, so every later field is empty too. The
// last field is the rest of the line.
QString TakeField(QStringView& rest, bool last)
{
    const qsizetype tab = rest.indexOf(u'\t');
    if (tab == 0) return QString();
    QStringView field = rest;
    if (last || tab < 0) {
        rest = QStringView();
    } else {
        field = rest.left(tab);
        rest = rest.mid(tab + 1);
    }
    return DropPropertyTagPrefix(field);
}

int DigitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int v = -1;
    if (u >= u'0' && u <= u'9')
        v = u - u'0';
    else if (u >= u'a' && u <= u'f')
        v = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        v = u - u'A' + 10;
    return v < base ? v : -1;
}

// An identifier: optional blanks and sign, then "0x" with hexadecimal digits or decimal digits, read
// up to the first other character. False when there is no digit.
bool ParseIdentifier(QStringView text, uint32_t& id)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    int base = 10;
    if (text.mid(i).startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        i += 2;
    }
    uint32_t value = 0;
    const qsizetype first = i;
    for (int d; i < text.size() && (d = DigitValue(text[i], base)) >= 0; ++i)
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
    if (i == first) return false;
    id = negative ? 0u - value : value;
    return true;
}

}  // namespace

ExifEditor::ExifEditor() = default;

ExifEditor::~ExifEditor() = default;

bool ExifEditor::LoadTagTable(const QString& path)
{
    m_tagTable.RemoveAll();
    QByteArray bytes;
    try {
        if (NPublic::ReadWholeFile(path, bytes) != 0 || bytes.isEmpty()) return false;
    } catch (const std::exception&) {
        return false;
    }
    const QString whole = NPublic::Utf8ToWide(bytes);
    QStringView rest(whole);
    // An empty line ends the table, and so does a last line without CR LF.
    for (qsizetype end; (end = rest.indexOf(u"\r\n")) >= 1; rest = rest.mid(end + 2)) {
        QStringView line = rest.left(end);
        const QString name = TakeField(line, false);
        const QString idText = TakeField(line, false);
        const QString typeName = TakeField(line, false);
        const QString flag = TakeField(line, false);
        const QString text = TakeField(line, true);
        ExifIDInfo info;
        if (name.isEmpty() || idText.isEmpty() || !ParseIdentifier(idText, info.id)) continue;
        info.type = TypeFromName(typeName);
        info.flag = flag == u"1";
        info.text = text;
        info.displayName = name;
        m_tagTable.SetAt(GetTagKey(name), info);
    }
    return !m_tagTable.IsEmpty();
}

QString ExifEditor::GetTagKey(const QString& name)
{
    const qsizetype paren = name.indexOf(u'(');
    return paren >= 1 ? name.left(paren) : name;
}

QString ExifEditor::FindTagKey(const QString& name) const
{
    const QString key = GetTagKey(name);
    return m_tagTable.Contains(key) ? key : QString();
}

uint16_t ExifEditor::GetTagType(const QString& name) const
{
    ExifIDInfo info;
    const QString key = FindTagKey(name);
    if (key.isEmpty() || !m_tagTable.Lookup(key, info)) return kDefaultType;
    return info.type;
}

uint16_t ExifEditor::TypeFromName(const QString& typeName)
{
    for (const TypeName& t : kTypeNames)
        if (typeName == QStringView(t.name)) return t.type;
    return kDefaultType;
}

QString ExifEditor::GetTagNameById(uint32_t id) const
{
    for (const auto& entry : m_tagTable.Items())
        if (entry.second.id == id) return entry.first;
    return QString::asprintf("ID: 0x%X", id);
}

void ExifEditor::GetTagNames(QStringList& names) const
{
    names.clear();
    for (const auto& entry : m_tagTable.Items())
        if (!entry.second.displayName.isEmpty()) names.append(entry.second.displayName);
}
