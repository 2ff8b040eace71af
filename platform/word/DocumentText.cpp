// The main story of a document as text, and its word items.
#include "word/WordApplication.h"
#include "word/ZipPackage.h"

#include <QFile>
#include <QStringDecoder>
#include <QXmlStreamReader>

namespace word {

namespace {

constexpr QStringView kWordMainNs = u"http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr QStringView kWordStrictNs = u"http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr QStringView kCompatibilityNs = u"http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr QStringView kOdfTextNs = u"urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr QStringView kOdfOfficeNs = u"urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr QStringView kOdfDrawNs = u"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0";

// Word's main story from word/document.xml: the text runs, tabs and breaks of the body's paragraphs.
class DocxStory {
public:
    QString text;

    void operator()(QXmlStreamReader& xml)
    {
        const bool wordNs = xml.namespaceUri() == kWordMainNs || xml.namespaceUri() == kWordStrictNs;
        const QStringView name = xml.name();
        if (xml.isStartElement()) {
            if (m_skipDepth > 0) {
                ++m_skipDepth;
                return;
            }
            if ((wordNs && (name == u"txbxContent" || name == u"del" || name == u"moveFrom"))
                || (xml.namespaceUri() == kCompatibilityNs && name == u"Fallback")) {
                m_skipDepth = 1;
                return;
            }
            if (!wordNs) return;
            if (name == u"body") m_inBody = true;
            else if (name == u"r") m_inRun = true;
            else if (name == u"t") m_inText = true;
            else if (!m_inBody || !m_inRun) return;
            else if (name == u"tab" || name == u"ptab") text += u'\t';
            else if (name == u"br" || name == u"cr") text += xml.attributes().value(xml.namespaceUri().toString(), u"type"_qs) == u"page" ? u'\f' : u'\v';
            else if (name == u"noBreakHyphen") text += u'-';
        } else if (xml.isEndElement()) {
            if (m_skipDepth > 0) {
                --m_skipDepth;
                return;
            }
            if (!wordNs) return;
            if (name == u"body") m_inBody = false;
            else if (name == u"r") m_inRun = false;
            else if (name == u"t") m_inText = false;
            else if (name == u"p" && m_inBody) text += u'\r';
        } else if (xml.isCharacters() && m_skipDepth == 0 && m_inBody && m_inText) {
            text += xml.text();
        }
    }

private:
    int m_skipDepth = 0;
    bool m_inBody = false;
    bool m_inRun = false;
    bool m_inText = false;
};

// The text body of content.xml: paragraphs and headings with their spans, spaces, tabs and breaks.
// Notes, annotations, frames and tracked deletions are not part of the main story.
class OdtStory {
public:
    QString text;

    void operator()(QXmlStreamReader& xml)
    {
        const QStringView ns = xml.namespaceUri();
        const QStringView name = xml.name();
        if (xml.isStartElement()) {
            if (m_skipDepth > 0) {
                ++m_skipDepth;
                return;
            }
            if ((ns == kOdfTextNs && (name == u"note" || name == u"tracked-changes"))
                || (ns == kOdfOfficeNs && name == u"annotation") || ns == kOdfDrawNs) {
                m_skipDepth = 1;
                return;
            }
            if (ns == kOdfOfficeNs && name == u"text") m_inBody = true;
            if (!m_inBody || ns != kOdfTextNs) return;
            if (name == u"p" || name == u"h") {
                ++m_paragraphDepth;
                m_lastWasSpace = true;  // leading white space of a paragraph is dropped
            } else if (m_paragraphDepth > 0 && name == u"s") {
                const int count = qMax(1, xml.attributes().value(kOdfTextNs.toString(), u"c"_qs).toInt());
                text += QString(count, u' ');
                m_lastWasSpace = false;
            } else if (m_paragraphDepth > 0 && name == u"tab") {
                text += u'\t';
                m_lastWasSpace = false;
            } else if (m_paragraphDepth > 0 && name == u"line-break") {
                text += u'\v';
                m_lastWasSpace = true;
            }
        } else if (xml.isEndElement()) {
            if (m_skipDepth > 0) {
                --m_skipDepth;
                return;
            }
            if (ns == kOdfOfficeNs && name == u"text") m_inBody = false;
            if (m_inBody && ns == kOdfTextNs && (name == u"p" || name == u"h") && m_paragraphDepth > 0) {
                --m_paragraphDepth;
                if (m_lastWasSpace && text.endsWith(u' ')) text.chop(1);
                text += u'\r';
                m_lastWasSpace = true;
            }
        } else if (xml.isCharacters() && m_skipDepth == 0 && m_inBody && m_paragraphDepth > 0) {
            // White space in element content collapses to one blank.
            for (QChar c : xml.text()) {
                if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
                    if (!m_lastWasSpace) text += u' ';
                    m_lastWasSpace = true;
                } else {
                    text += c;
                    m_lastWasSpace = false;
                }
            }
        }
    }

private:
    int m_skipDepth = 0;
    bool m_inBody = false;
    int m_paragraphDepth = 0;
    bool m_lastWasSpace = true;
};

bool IsOdtMimeType(const QByteArray& mime)
{
    const QByteArray m = mime.trimmed();
    return m == "application/vnd.oasis.opendocument.text" || m == "application/vnd.oasis.opendocument.text-template";
}

// Plain text: no NUL bytes unless it is UTF-16 with a byte-order mark; UTF-8 when valid, else Latin-1.
bool DecodePlainText(const QByteArray& bytes, QString& text)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        auto decoder = QStringDecoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        text = decoder.decode(bytes.mid(2));
        return !decoder.hasError();
    }
    if (bytes.contains('\0')) return false;
    QStringDecoder utf8(QStringConverter::Utf8);
    text = utf8.decode(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    if (utf8.hasError()) text = QString::fromLatin1(bytes);
    // Line ends become paragraph marks.
    text.replace(u"\r\n"_qs, u"\r"_qs);
    text.replace(u'\n', u'\r');
    return true;
}

bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_SpacingCombining;
}

bool IsBlank(QChar c) { return c == u' ' || c == QChar(0x00A0); }

bool IsApostrophe(QChar c) { return c == u'\'' || c == QChar(0x2019); }

}  // namespace

QList<QString> SplitWordItems(const QString& story)
{
    QList<QString> items;
    const qsizetype n = story.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype start = i;
        const QChar c = story[i];
        bool takesBlanks = true;
        if (IsBlank(c)) {
            // Blanks with nothing before them in the paragraph: an item of their own.
        } else if (IsWordChar(c)) {
            ++i;
            while (i < n) {
                if (IsWordChar(story[i])) ++i;
                else if (IsApostrophe(story[i]) && i + 1 < n && IsWordChar(story[i + 1])) i += 2;
                else break;
            }
        } else if (c == u'\r' || c == u'\v' || c == u'\f' || c == u'\t' || c.category() == QChar::Other_Control) {
            ++i;
            takesBlanks = false;
        } else {
            i += (c.isHighSurrogate() && i + 1 < n && story[i + 1].isLowSurrogate()) ? 2 : 1;
        }
        if (takesBlanks)
            while (i < n && IsBlank(story[i])) ++i;
        items.append(story.mid(start, i - start));
    }
    return items;
}

bool LoadWordItems(const QString& path, QList<QString>& items)
{
    items.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.peek(4);
    QString story;
    if (head.startsWith("PK\x03\x04")) {
        file.close();
        ZipArchive zip(path);
        if (!zip.isOpen()) return false;
        if (zip.contains("word/document.xml")) {
            DocxStory docx;
            if (!ParseXmlEntry(zip, "word/document.xml", docx)) return false;
            story = docx.text;
        } else if (zip.contains("content.xml") && IsOdtMimeType(zip.readAll("mimetype", 256))) {
            OdtStory odt;
            if (!ParseXmlEntry(zip, "content.xml", odt)) return false;
            story = odt.text;
        } else {
            return false;
        }
    } else {
        if (!DecodePlainText(file.readAll(), story)) return false;
    }
    // A document always ends with a paragraph mark.
    if (!story.endsWith(u'\r')) story += u'\r';
    items = SplitWordItems(story);
    return true;
}

}  // namespace word
