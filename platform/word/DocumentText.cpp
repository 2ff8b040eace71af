// The main story of a document as text, and its word items.
#include "word/DocumentText.h"
#include "word/WordApplication.h"
#include "word/ZipPackage.h"

#include "support/FileIo.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

#include <string>
#include <unistd.h>

namespace word {

namespace {

constexpr QStringView kWordMainNs = u"http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr QStringView kWordStrictNs = u"http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr QStringView kCompatibilityNs = u"http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr QStringView kOdfTextNs = u"urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr QStringView kOdfOfficeNs = u"urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr QStringView kOdfDrawNs = u"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0";

// Plain text is decoded in pieces of this many bytes.
constexpr qsizetype kPieceBytes = 64 * 1024;
// Items kept behind the reader at first.
constexpr qsizetype kInitialWindow = 1024;

bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c.category() == QChar::Mark_NonSpacing ||
           c.category() == QChar::Mark_SpacingCombining;
}

bool IsBlank(QChar c) { return c == u' ' || c == QChar(0x00A0); }

bool IsApostrophe(QChar c) { return c == u'\'' || c == QChar(0x2019); }

// Where the scan of one word item stands: it resumes there when more text arrives.
struct ItemScan {
    enum class Phase { Start, Word, Blanks };
    qsizetype pos = 0;
    Phase phase = Phase::Start;
};

// Scans the item at `scan.pos` on; true once it ends at the new `scan.pos`. False when the text
// stops before the item is known to end and more text may follow (`final` false).
bool ScanItem(QStringView s, ItemScan& scan, bool final)
{
    const qsizetype n = s.size();
    qsizetype& i = scan.pos;
    if (scan.phase == ItemScan::Phase::Start) {
        const QChar c = s[i];
        if (IsBlank(c)) {
            // Blanks with nothing before them in the paragraph: an item of their own.
            scan.phase = ItemScan::Phase::Blanks;
        } else if (IsWordChar(c)) {
            ++i;
            scan.phase = ItemScan::Phase::Word;
        } else if (c == u'\r' || c == u'\v' || c == u'\f' || c == u'\t' || c.category() == QChar::Other_Control) {
            ++i;
            return true;  // takes no blanks
        } else if (c.isHighSurrogate()) {
            if (i + 1 == n && !final) return false;
            i += (i + 1 < n && s[i + 1].isLowSurrogate()) ? 2 : 1;
            scan.phase = ItemScan::Phase::Blanks;
        } else {
            ++i;
            scan.phase = ItemScan::Phase::Blanks;
        }
    }
    while (scan.phase == ItemScan::Phase::Word) {
        if (i == n) {
            if (!final) return false;
            scan.phase = ItemScan::Phase::Blanks;
        } else if (IsWordChar(s[i])) {
            ++i;
        } else if (IsApostrophe(s[i])) {
            if (i + 1 == n && !final) return false;
            if (i + 1 < n && IsWordChar(s[i + 1]))
                i += 2;
            else
                scan.phase = ItemScan::Phase::Blanks;
        } else {
            scan.phase = ItemScan::Phase::Blanks;
        }
    }
    while (i < n && IsBlank(s[i])) ++i;
    return i < n || final;
}

}  // namespace

// Story text as it is produced: blank runs shortened, the total bounded. The reader takes text
// from the front of `pending`.
class StoryText {
public:
    QString pending;

    void append(QChar c) { append(QStringView(&c, 1)); }
    void append(QStringView text)
    {
        if (m_cut) return;
        // Kept characters go in runs; a blank past the run bound ends a run unkept.
        qsizetype run = 0;
        auto flush = [&](qsizetype end) {
            pending.append(text.mid(run, end - run));
            m_total += end - run;
        };
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (IsBlank(text[i])) {
                if (m_blankRun >= kMaxBlankRun) {
                    flush(i);
                    run = i + 1;
                    continue;
                }
                ++m_blankRun;
            } else {
                m_blankRun = 0;
            }
            if (m_total + (i - run) >= kMaxStoryChars) {
                flush(i);
                m_cut = true;
                return;
            }
        }
        flush(text.size());
    }
    void appendBlanks(qint64 count)
    {
        for (qint64 i = 0; i < count && m_blankRun < kMaxBlankRun && !m_cut; ++i) append(QChar(u' '));
    }
    // The reader never takes a trailing blank before the story ends, so this sees the whole story's end.
    bool endsWithSpace() const { return !pending.isEmpty() && pending.back() == u' '; }
    void chopSpace()
    {
        pending.chop(1);
        --m_total;
        if (m_blankRun > 0) --m_blankRun;
    }
    bool cut() const { return m_cut; }

private:
    qint64 m_total = 0;
    int m_blankRun = 0;
    bool m_cut = false;
};

// Produces a story piece by piece.
class StorySource {
public:
    enum class Status { More, End, Cut, Failed };
    virtual ~StorySource() = default;
    // Adds the next piece to `story`. End once the whole story is there, Cut when a bound stopped
    // it, Failed when the document turns out damaged.
    virtual Status pump(StoryText& story) = 0;
};

// Word's main story from word/document.xml: the text runs, tabs and breaks of the body's paragraphs.
class DocxStory {
public:
    void operator()(QXmlStreamReader& xml, StoryText& text)
    {
        const bool wordNs = xml.namespaceUri() == kWordMainNs || xml.namespaceUri() == kWordStrictNs;
        const QStringView name = xml.name();
        if (xml.isStartElement()) {
            if (m_skipDepth > 0) {
                ++m_skipDepth;
                return;
            }
            if ((wordNs && (name == u"txbxContent" || name == u"del" || name == u"moveFrom")) ||
                (xml.namespaceUri() == kCompatibilityNs && name == u"Fallback")) {
                m_skipDepth = 1;
                return;
            }
            if (!wordNs) return;
            if (name == u"body")
                m_inBody = true;
            else if (name == u"r")
                m_inRun = true;
            else if (name == u"t")
                m_inText = true;
            else if (!m_inBody || !m_inRun)
                return;
            else if (name == u"tab" || name == u"ptab")
                text.append(QChar(u'\t'));
            else if (name == u"br" || name == u"cr")
                text.append(QChar(
                    xml.attributes().value(xml.namespaceUri().toString(), u"type"_qs) == u"page" ? u'\f' : u'\v'));
            else if (name == u"noBreakHyphen")
                text.append(QChar(u'-'));
        } else if (xml.isEndElement()) {
            if (m_skipDepth > 0) {
                --m_skipDepth;
                return;
            }
            if (!wordNs) return;
            if (name == u"body")
                m_inBody = false;
            else if (name == u"r")
                m_inRun = false;
            else if (name == u"t")
                m_inText = false;
            else if (name == u"p" && m_inBody)
                text.append(QChar(u'\r'));
        } else if (xml.isCharacters() && m_skipDepth == 0 && m_inBody && m_inText) {
            text.append(xml.text());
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
    void operator()(QXmlStreamReader& xml, StoryText& text)
    {
        const QStringView ns = xml.namespaceUri();
        const QStringView name = xml.name();
        if (xml.isStartElement()) {
            if (m_skipDepth > 0) {
                ++m_skipDepth;
                return;
            }
            if ((ns == kOdfTextNs && (name == u"note" || name == u"tracked-changes")) ||
                (ns == kOdfOfficeNs && name == u"annotation") || ns == kOdfDrawNs) {
                m_skipDepth = 1;
                return;
            }
            if (ns == kOdfOfficeNs && name == u"text") m_inBody = true;
            if (!m_inBody || ns != kOdfTextNs) return;
            if (name == u"p" || name == u"h") {
                ++m_paragraphDepth;
                m_lastWasSpace = true;  // leading white space of a paragraph is dropped
            } else if (m_paragraphDepth > 0 && name == u"s") {
                // The count is read as a whole number; StoryText keeps a run of blanks short.
                const qint64 count = qMax<qint64>(1, xml.attributes().value(kOdfTextNs.toString(), u"c"_qs).toInt());
                text.appendBlanks(count);
                m_lastWasSpace = false;
            } else if (m_paragraphDepth > 0 && name == u"tab") {
                text.append(QChar(u'\t'));
                m_lastWasSpace = false;
            } else if (m_paragraphDepth > 0 && name == u"line-break") {
                text.append(QChar(u'\v'));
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
                if (m_lastWasSpace && text.endsWithSpace()) text.chopSpace();
                text.append(QChar(u'\r'));
                m_lastWasSpace = true;
            }
        } else if (xml.isCharacters() && m_skipDepth == 0 && m_inBody && m_paragraphDepth > 0) {
            // White space in element content collapses to one blank.
            for (QChar c : xml.text()) {
                if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
                    if (!m_lastWasSpace) text.append(QChar(u' '));
                    m_lastWasSpace = true;
                } else {
                    text.append(c);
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

// A story parsed from an XML entry of a package by one of the handlers above.
template <class Handler>
class XmlStorySource : public StorySource {
public:
    XmlStorySource(std::shared_ptr<const ZipArchive> zip, const char* entry)
        : m_zip(std::move(zip)), m_reader(*m_zip, entry)
    {}

    Status pump(StoryText& story) override
    {
        // Stops at the first token that adds text, so a reader that has its items reads no further.
        Status status = Status::More;
        const qsizetype before = story.pending.size();
        while (status == Status::More && story.pending.size() == before && !story.cut()) {
            switch (m_reader.readNext()) {
            case XmlEntryReader::Status::Token: m_handler(m_reader.xml(), story); break;
            case XmlEntryReader::Status::Complete: status = Status::End; break;
            case XmlEntryReader::Status::TooLarge: status = Status::Cut; break;
            case XmlEntryReader::Status::Malformed:
            case XmlEntryReader::Status::Failed: status = Status::Failed; break;
            }
        }
        return story.cut() && status != Status::Failed ? Status::Cut : status;
    }

private:
    std::shared_ptr<const ZipArchive> m_zip;
    XmlEntryReader m_reader;
    Handler m_handler;
};

// The first bytes of a plain-text file and how they are decoded.
struct PlainText {
    enum class Codec { Utf8, Latin1, Utf16LE, Utf16BE };
    QByteArray bytes;
    Codec codec = Codec::Utf8;
    qsizetype start = 0;  // after the byte-order mark
    bool cut = false;     // the file goes on past kMaxTextFileBytes
};

class PlainTextSource : public StorySource {
public:
    explicit PlainTextSource(std::shared_ptr<const PlainText> text) : m_text(std::move(text)), m_pos(m_text->start)
    {
        switch (m_text->codec) {
        case PlainText::Codec::Utf8: m_decoder = QStringDecoder(QStringConverter::Utf8); break;
        case PlainText::Codec::Utf16LE: m_decoder = QStringDecoder(QStringConverter::Utf16LE); break;
        case PlainText::Codec::Utf16BE: m_decoder = QStringDecoder(QStringConverter::Utf16BE); break;
        case PlainText::Codec::Latin1: break;
        }
    }

    Status pump(StoryText& story) override
    {
        const QByteArray& bytes = m_text->bytes;
        if (m_pos >= bytes.size()) return m_text->cut ? Status::Cut : Status::End;
        const QByteArrayView piece(bytes.constData() + m_pos, qMin(kPieceBytes, bytes.size() - m_pos));
        m_pos += piece.size();
        if (m_text->codec == PlainText::Codec::Utf16LE || m_text->codec == PlainText::Codec::Utf16BE) {
            const QString text = m_decoder.decode(piece);
            story.append(QStringView(text));
        } else {
            QString text = m_text->codec == PlainText::Codec::Latin1 ? QString::fromLatin1(piece)
                                                                     : QString(m_decoder.decode(piece));
            // Line ends become paragraph marks.
            QChar* chars = text.data();
            qsizetype kept = 0;
            for (qsizetype i = 0; i < text.size(); ++i) {
                const QChar c = chars[i];
                if (c == u'\n') {
                    if (!m_afterCr) chars[kept++] = u'\r';
                    m_afterCr = false;
                } else {
                    chars[kept++] = c;
                    m_afterCr = c == u'\r';
                }
            }
            text.truncate(kept);
            story.append(QStringView(text));
        }
        return story.cut() ? Status::Cut : Status::More;
    }

private:
    std::shared_ptr<const PlainText> m_text;
    qsizetype m_pos;
    QStringDecoder m_decoder;
    bool m_afterCr = false;
};

namespace {

// Whether the bytes decode without error, fed to the decoder in pieces as the story reads them.
bool DecodesCleanly(const QByteArray& bytes, qsizetype start, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding);
    for (qsizetype at = start; at < bytes.size() && !decoder.hasError(); at += kPieceBytes)
        (void)QString(decoder.decode(QByteArrayView(bytes.constData() + at, qMin(kPieceBytes, bytes.size() - at))));
    return !decoder.hasError();
}

// Plain text: no NUL bytes unless it is UTF-16 with a byte-order mark; UTF-8 when valid, else Latin-1.
bool ClassifyPlainText(PlainText& text)
{
    const QByteArray& bytes = text.bytes;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        text.codec = bytes.startsWith("\xFF\xFE") ? PlainText::Codec::Utf16LE : PlainText::Codec::Utf16BE;
        text.start = 2;
        return DecodesCleanly(
            bytes, 2, text.codec == PlainText::Codec::Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    }
    if (bytes.contains('\0')) return false;
    text.start = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (DecodesCleanly(bytes, text.start, QStringConverter::Utf8)) {
        text.codec = PlainText::Codec::Utf8;
    } else {
        text.codec = PlainText::Codec::Latin1;
        text.start = 0;
    }
    return true;
}

bool IsOdtMimeType(const QByteArray& mime)
{
    const QByteArray m = mime.trimmed();
    return m == "application/vnd.oasis.opendocument.text" || m == "application/vnd.oasis.opendocument.text-template";
}

}  // namespace

// An opened document: the file was checked and opened once; every pass reads its story anew.
class DocumentFile {
public:
    enum class Kind { Docx, Odt, PlainText };

    static std::shared_ptr<const DocumentFile> Open(const QString& path)
    {
        support::UniqueFd fd;
        if (support::OpenForRead(PathBytes(path), fd) != 0) return nullptr;
        std::string head;
        if (support::ReadUpTo(fd.get(), head, 4) != 0) return nullptr;
        auto file = std::make_shared<DocumentFile>();
        if (head == std::string_view("PK\x03\x04", 4)) {
            if (::lseek(fd.get(), 0, SEEK_SET) != 0) return nullptr;
            auto zip = std::make_shared<const ZipArchive>(fd.release());
            if (!zip->isOpen()) return nullptr;
            if (zip->contains("word/document.xml"))
                file->m_kind = Kind::Docx;
            else if (zip->contains("content.xml") && IsOdtMimeType(zip->readAll("mimetype", 256)))
                file->m_kind = Kind::Odt;
            else
                return nullptr;
            // A story part that is no XML, or declares entities, is refused before any word is read.
            if (!XmlPrologReadable(*zip, file->storyEntry())) return nullptr;
            file->m_zip = std::move(zip);
            return file;
        }
        // One byte past the bound tells whether the file goes on.
        std::string rest;
        if (support::ReadUpTo(fd.get(), rest, static_cast<size_t>(kMaxTextFileBytes + 1) - head.size()) != 0)
            return nullptr;
        auto text = std::make_shared<PlainText>();
        text->bytes.reserve(static_cast<qsizetype>(head.size() + rest.size()));
        text->bytes.append(head.data(), static_cast<qsizetype>(head.size()));
        text->bytes.append(rest.data(), static_cast<qsizetype>(rest.size()));
        rest = std::string();
        if (text->bytes.size() > kMaxTextFileBytes) {
            text->bytes.truncate(kMaxTextFileBytes);
            text->cut = true;
        }
        if (!ClassifyPlainText(*text)) return nullptr;
        file->m_kind = Kind::PlainText;
        file->m_text = std::move(text);
        return file;
    }

    std::unique_ptr<StorySource> story() const
    {
        switch (m_kind) {
        case Kind::Docx: return std::make_unique<XmlStorySource<DocxStory>>(m_zip, storyEntry());
        case Kind::Odt: return std::make_unique<XmlStorySource<OdtStory>>(m_zip, storyEntry());
        case Kind::PlainText: break;
        }
        return std::make_unique<PlainTextSource>(m_text);
    }

    // Whether the story is known from the start to be cut by a bound (a text file past its read
    // bound), so its end can never be known.
    bool cut() const { return m_kind == Kind::PlainText && m_text->cut; }

private:
    const char* storyEntry() const { return m_kind == Kind::Docx ? "word/document.xml" : "content.xml"; }

    Kind m_kind = Kind::PlainText;
    std::shared_ptr<const ZipArchive> m_zip;
    std::shared_ptr<const PlainText> m_text;
};

// The word items of a story, one at a time, while the story is read.
class ItemReader {
public:
    enum class Status { Item, End, Cut, Failed };

    explicit ItemReader(std::unique_ptr<StorySource> source) : m_source(std::move(source)) {}

    // Appends the next item to `out`.
    Status next(QString& out)
    {
        for (;;) {
            if (m_scan.pos < m_buffer.size() || (m_ended == Status::End && m_pos < m_buffer.size())) {
                if (ScanItem(m_buffer, m_scan, m_ended == Status::End)) {
                    out.append(QStringView(m_buffer).mid(m_pos, m_scan.pos - m_pos));
                    m_pos = m_scan.pos;
                    m_scan = ItemScan{m_pos};
                    return Status::Item;
                }
            }
            // An item cut off by a bound or a damage is never given.
            if (m_ended != Status::Item) return m_ended;
            fill();
        }
    }

private:
    void fill()
    {
        if (m_pos > 0) {
            m_buffer.remove(0, m_pos);
            m_scan.pos -= m_pos;
            m_pos = 0;
        }
        const StorySource::Status status = m_source->pump(m_story);
        QString& pending = m_story.pending;
        qsizetype take = pending.size();
        // A trailing blank may still be taken back at the end of a paragraph.
        if (status == StorySource::Status::More && take > 0 && pending.back() == u' ') --take;
        if (take > 0) {
            m_buffer.append(QStringView(pending).left(take));
            m_last = pending[take - 1];
            pending.remove(0, take);
        }
        switch (status) {
        case StorySource::Status::More: break;
        case StorySource::Status::End:
            // A document always ends with a paragraph mark.
            if (m_last != u'\r') m_buffer.append(u'\r');
            m_ended = Status::End;
            break;
        case StorySource::Status::Cut: m_ended = Status::Cut; break;
        case StorySource::Status::Failed: m_ended = Status::Failed; break;
        }
    }

    std::unique_ptr<StorySource> m_source;
    StoryText m_story;
    QString m_buffer;
    qsizetype m_pos = 0;  // start of the next item
    ItemScan m_scan;      // how far that item is scanned
    QChar m_last;
    Status m_ended = Status::Item;  // Item while the story goes on
};

QList<QString> SplitWordItems(const QString& story)
{
    QList<QString> items;
    for (ItemScan scan; scan.pos < story.size();) {
        const qsizetype start = scan.pos;
        ScanItem(story, scan, true);
        items.append(story.mid(start, scan.pos - start));
        scan.phase = ItemScan::Phase::Start;
    }
    return items;
}

std::shared_ptr<DocumentItems> DocumentItems::Open(const QString& path)
{
    std::shared_ptr<const DocumentFile> file = DocumentFile::Open(path);
    if (!file) return nullptr;
    return std::shared_ptr<DocumentItems>(new DocumentItems(std::move(file)));
}

DocumentItems::DocumentItems(std::shared_ptr<const DocumentFile> file) : m_file(std::move(file)), m_keep(kInitialWindow)
{
    restart();
}

DocumentItems::~DocumentItems() = default;

void DocumentItems::restart()
{
    m_reader = std::make_unique<ItemReader>(m_file->story());
    m_next = 1;
    m_text.clear();
    m_starts.clear();
}

bool DocumentItems::advance()
{
    if (m_unreadable && m_next >= *m_unreadable) return false;
    if (m_count && m_next > *m_count) return false;
    const auto start = static_cast<int32_t>(m_text.size());
    switch (m_reader->next(m_text)) {
    case ItemReader::Status::Item: break;
    case ItemReader::Status::End: m_count = m_next - 1; return false;
    case ItemReader::Status::Cut:
    case ItemReader::Status::Failed: m_unreadable = m_next; return false;
    }
    m_starts.push_back(start);
    ++m_next;
    if (static_cast<qsizetype>(m_starts.size()) > m_keep) {
        m_starts.pop_front();
        // Drop the text in front of the window once it is most of the buffer.
        const int32_t front = m_starts.front();
        if (front > m_text.size() / 2) {
            m_text.remove(0, front);
            for (int32_t& s : m_starts) s -= front;
        }
    }
    return true;
}

DocumentItems::Status DocumentItems::count(int32_t& count)
{
    if (m_file->cut()) return Status::Unreadable;  // without reading up to the cut
    while (!m_count && !m_unreadable) advance();
    if (!m_count) return Status::Unreadable;
    count = *m_count;
    return Status::Ok;
}

DocumentItems::Status DocumentItems::item(int32_t index, QString& text)
{
    if (index < 1 || (m_count && index > *m_count)) return Status::BadIndex;
    if (m_unreadable && index >= *m_unreadable) return Status::Unreadable;
    const int32_t first = m_next - static_cast<int32_t>(m_starts.size());
    if (index < first) {
        // Behind the window: read from the start again, keeping twice as many items.
        m_keep *= 2;
        restart();
    }
    while (m_next <= index) {
        if (!advance()) return m_count ? Status::BadIndex : Status::Unreadable;
    }
    const size_t at = m_starts.size() - static_cast<size_t>(m_next - index);
    const qsizetype begin = m_starts[at];
    const qsizetype end = at + 1 < m_starts.size() ? m_starts[at + 1] : m_text.size();
    text = m_text.mid(begin, end - begin);
    return Status::Ok;
}

}  // namespace word
