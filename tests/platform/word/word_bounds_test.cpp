// Document words and titles stay bounded on hostile files: huge space counts, inflation bombs,
// stories and text files past the bounds, named pipes, and names that are not UTF-8.
#include "DocumentFixture.h"
#include "engine/NPublicLog.h"
#include "TestUtil.h"
#include "WordDocument.h"

#include "shell/FileTypeColumns.h"
#include "support/Paths.h"
#include "word/DocumentText.h"
#include "word/WordApplication.h"
#include "word/ZipPackage.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using testutil::DocxParagraph;

QString ErrorLog() { return QString::fromUtf8(testutil::ReadFile(NPublic::GetErrorLogPath())); }

const QString kItemError = u"Get Item error, hr: 0x80020009."_qs;

// Calls a member of an automation object by name.
word::HResult Call(const word::DispatchPtr& object, const QString& name, word::InvokeKind kind,
                   const QList<word::Variant>& args, word::Variant& result)
{
    int id = 0;
    const word::HResult hr = object->GetIDsOfNames(name, word::kLocaleUserDefault, id);
    return word::Failed(hr) ? hr : object->Invoke(id, word::kLocaleUserDefault, kind, args, result);
}

// The Words collection of a document opened through the application object.
word::DispatchPtr OpenWords(const QString& path)
{
    QUuid clsid;
    word::DispatchPtr app;
    if (word::Failed(word::CLSIDFromProgID(u"Word.Application"_qs, clsid)) ||
        word::Failed(word::CoCreateInstance(clsid, app)))
        return nullptr;
    word::Variant docs, doc, words;
    if (word::Failed(Call(app, u"Documents"_qs, word::InvokeKind::PropertyGet, {}, docs)) ||
        word::Failed(Call(docs.object, u"Open"_qs, word::InvokeKind::Method,
                          {word::Variant::FromBstr(path), word::Variant::FromI2(0), word::Variant::FromI2(-1)}, doc)) ||
        word::Failed(Call(doc.object, u"Words"_qs, word::InvokeKind::PropertyGet, {}, words)))
        return nullptr;
    return words.object;
}

QString ItemText(const word::DispatchPtr& words, int index)
{
    word::Variant item, text;
    if (word::Failed(Call(words, u"Item"_qs, word::InvokeKind::Method, {word::Variant::FromI4(index)}, item)) ||
        word::Failed(Call(item.object, u"Text"_qs, word::InvokeKind::PropertyGet, {}, text)))
        return u"<failed>"_qs;
    return text.text;
}

// Every item the application gives for the document, from the first to the counted last.
QList<QString> AllItems(const QString& path)
{
    const word::DispatchPtr words = OpenWords(path);
    if (!words) return {u"<cannot open>"_qs};
    word::Variant count;
    if (word::Failed(Call(words, u"Count"_qs, word::InvokeKind::PropertyGet, {}, count))) return {u"<no count>"_qs};
    QList<QString> items;
    for (int i = 1; i <= count.number; ++i) items.append(ItemText(words, i));
    return items;
}

class WordBounds : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    struct WordCase {
        int n;
        const char* words;
        bool logsItemError = false;
    };
    void ExpectWords(const QString& file, std::initializer_list<WordCase> cases)
    {
        for (const WordCase& c : cases) {
            const QString before = ErrorLog();
            EXPECT_EQ(GetWordDocumentWords(file, c.n), QString::fromUtf8(c.words))
                << file.toStdString() << " n=" << c.n;
            EXPECT_EQ(ErrorLog().mid(before.size()).contains(kItemError), c.logsItemError)
                << file.toStdString() << " n=" << c.n;
        }
    }

    QTemporaryDir dir;
};

TEST_F(WordBounds, HugeSpaceCountsAreShortenedWithoutChangingWords)
{
    const QString odt = path("spaces.odt");
    const QByteArray huge = "<text:s text:c=\"2000000000\"/>";
    ASSERT_TRUE(testutil::WriteOdt(
        odt, "<text:p>Alpha beta" + huge + huge + huge + huge + "gamma</text:p><text:p>" + huge + "delta</text:p>"));
    ExpectWords(odt, {{3, "Alpha beta gamma"}, {-2, "delta gamma"}, {10, "Alpha beta gamma delta "}});

    const QString blanks(word::kMaxBlankRun, u' ');
    EXPECT_EQ(AllItems(odt), (QList<QString>{u"Alpha "_qs, u"beta"_qs + blanks, u"gamma"_qs, u"\r"_qs, blanks,
                                             u"delta"_qs, u"\r"_qs}));
}

TEST_F(WordBounds, InflationBombsGiveTheirFirstWordsButNoEnd)
{
    // document.xml inflates to 1 MiB more than is ever read, the package stays about 100 KiB:
    // one huge word (cut by the story bound), or comments that hold no text (cut by the entry limit).
    const QByteArray block(64 * 1024, 'a');
    const qint64 blocks = word::kMaxEntryBytes / block.size() + 16;
    const QString word = path("word.docx");
    ASSERT_TRUE(testutil::WriteDocx(word, DocxParagraph("Alpha beta gamma") + "<w:p><w:r><w:t>", block, blocks,
                                    "omega</w:t></w:r></w:p>"));
    const QString comments = path("comments.docx");
    ASSERT_TRUE(testutil::WriteDocx(comments, DocxParagraph("Alpha beta gamma"), "<!--" + block + "-->", blocks,
                                    DocxParagraph("omega")));
    for (const QString& docx : {word, comments}) {
        ASSERT_LT(QFileInfo(docx).size(), 1024 * 1024);
        // Its end is unknown, and a walk that reaches the cut fails there with a log line.
        ExpectWords(docx, {{3, "Alpha beta gamma"}, {-1, ""}, {5, "Alpha beta gamma ", true}});
    }
}

TEST_F(WordBounds, DeclaredEntitiesAreRefused)
{
    // 300 KB of references that would expand to 400 million characters.
    const QByteArray dtd = "<!DOCTYPE w:document [<!ENTITY a \"" + QByteArray(4000, 'x') + "\">]>";
    const QString docx = path("entities.docx");
    ASSERT_TRUE(testutil::WriteZip(
        docx, {{"word/document.xml",
                "<?xml version=\"1.0\"?>" + dtd + testutil::kDocxHead.mid(testutil::kDocxHead.indexOf("<w:document")) +
                    DocxParagraph("Alpha beta gamma") + "<w:p><w:r><w:t>",
                "&a;", 100000, "</w:t></w:r></w:p>" + testutil::kDocxTail},
               {"docProps/core.xml",
                "<?xml version=\"1.0\"?><!DOCTYPE cp:coreProperties [<!ENTITY t \"Fox\">]>"
                "<cp:coreProperties xmlns:cp=\"urn:cp\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                "<dc:title>&t; notes</dc:title></cp:coreProperties>"}}));
    // Refused like any document the application cannot open: no words and no log line.
    ExpectWords(docx, {{1, ""}, {-1, ""}});
    EXPECT_EQ(shell::ReadDocumentTitle(docx), QString());
}

TEST_F(WordBounds, StoryPastTheTextBoundIsCut)
{
    // Well within the inflation limit, but with more story text than is kept.
    const QByteArray paragraph = DocxParagraph("lorem ipsum dolor sit amet");
    const qint64 times = word::kMaxStoryChars / 27 + 1000;
    ASSERT_LT(paragraph.size() * times, word::kMaxEntryBytes);
    const QString docx = path("long.docx");
    ASSERT_TRUE(testutil::WriteDocx(docx, DocxParagraph("Alpha beta"), paragraph, times, DocxParagraph("omega")));
    ExpectWords(docx, {{2, "Alpha beta"}, {4, "Alpha beta lorem ipsum"}, {-1, ""}});
}

TEST_F(WordBounds, TextFilesAreReadOnlyUpToTheByteBound)
{
    // Sparse UTF-16 past the bound (its NUL characters are allowed there) after three words.
    const QString sparse = path("sparse.txt");
    {
        QFile f(sparse);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QString words = u"Alpha beta gamma "_qs;
        f.write("\xFF\xFE");
        f.write(reinterpret_cast<const char*>(words.utf16()), words.size() * 2);
        ASSERT_TRUE(f.resize(word::kMaxTextFileBytes + 64 * 1024));
    }
    // UTF-8 text a little longer than the bound.
    const QString utf8 = path("long.txt");
    {
        const QByteArray line = "lorem ipsum dolor sit amet\n";
        QFile f(utf8);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Alpha beta\n");
        for (qint64 written = 0; written <= word::kMaxTextFileBytes; written += line.size()) f.write(line);
        f.write("omega\n");
    }
    ExpectWords(sparse, {{3, "Alpha beta gamma"}, {-1, ""}});
    ExpectWords(utf8, {{3, "Alpha beta lorem"}, {-1, ""}});
}

TEST_F(WordBounds, LongWalksEitherWayGiveEveryWord)
{
    // More items than the first window keeps, so a walk from the end reads the story again.
    constexpr int kWords = 3000;
    QStringList words;
    QByteArray text;
    for (int i = 1; i <= kWords; ++i) {
        words << u"w%1"_qs.arg(i);
        text += "w" + QByteArray::number(i) + (i % 7 == 0 ? ", " : i % 11 == 0 ? ".\n" : " ");
    }
    QStringList reversed(words.rbegin(), words.rend());
    const QString txt = path("many.txt");
    ASSERT_TRUE(testutil::WriteFile(txt, text));
    const QString docx = path("many.docx");
    ASSERT_TRUE(testutil::WriteDocx(docx, DocxParagraph(QByteArray(text).replace('\n', ' '))));
    for (const QString& file : {txt, docx}) {
        const struct {
            int n;
            QString words;
        } cases[] = {
            {kWords - 1, words.mid(0, kWords - 1).join(u' ')},
            {kWords, words.join(u' ')},
            {kWords + 1, words.join(u' ') + u' '},
            {-1, u"w3000"_qs},
            {-kWords / 2, reversed.mid(0, kWords / 2).join(u' ')},
            {-kWords, reversed.join(u' ')},
            {-kWords - 1, reversed.join(u' ') + u' '},
        };
        for (const auto& c : cases)
            EXPECT_EQ(GetWordDocumentWords(file, c.n), c.words) << file.toStdString() << " n=" << c.n;
    }
}

TEST_F(WordBounds, ItemsAcrossReadPiecesMatchTheWholeStory)
{
    // Text is decoded in 64 KiB pieces; put a line end, a split character, an apostrophe and a
    // surrogate pair across the first piece boundary.
    constexpr int kPiece = 64 * 1024;
    auto filler = [](int bytes) {
        QByteArray f;
        while (f.size() < bytes) f += "ab ";
        return f.left(bytes);
    };
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"crlf.txt", filler(kPiece - 1) + "\r\nnext line\n"},
        {"utf8.txt", filler(kPiece - 2) + " \xC3\xA9t\xC3\xA9 fin"},
        {"apostrophe.txt", filler(kPiece - 5) + " don't stop"},
        {"blanks.txt", filler(kPiece - 4) + "x      \xC2\xA0  y"},
    };
    for (const auto& c : cases) {
        const QString file = path(c.name);
        ASSERT_TRUE(testutil::WriteFile(file, c.bytes));
        QString story = QString::fromUtf8(c.bytes);
        story.replace(u"\r\n"_qs, u"\r"_qs);
        story.replace(u'\n', u'\r');
        if (!story.endsWith(u'\r')) story += u'\r';
        EXPECT_EQ(AllItems(file), word::SplitWordItems(story)) << c.name;
    }
    // UTF-16: a surrogate pair split over the boundary.
    const QString utf16 = QString::fromLatin1(filler(kPiece / 2 - 1)) + u"\U0001F600x y"_qs;
    const QByteArray bytes = "\xFF\xFE" + QByteArray(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2);
    ASSERT_TRUE(testutil::WriteFile(path("utf16.txt"), bytes));
    EXPECT_EQ(AllItems(path("utf16.txt")), word::SplitWordItems(utf16 + u'\r'));
}

TEST_F(WordBounds, NamedPipesAreNeverOpened)
{
    for (const char* name : {"pipe.docx", "pipe.txt"}) {
        const QString fifo = path(name);
        const std::string bytes = word::PathBytes(fifo);
        ASSERT_EQ(::mkfifo(bytes.c_str(), 0600), 0);
        // A writer that waits for any reader: it lets a reader that opened the pipe go on (at end of
        // file) and records whether one did before the test itself opened it.
        std::atomic<bool> testDone{false}, openedByReader{false};
        std::thread writer([&] {
            const int fd = ::open(bytes.c_str(), O_WRONLY);
            if (!testDone) openedByReader = true;
            if (fd >= 0) ::close(fd);
        });
        EXPECT_EQ(GetWordDocumentWords(fifo, 1), QString()) << name;
        EXPECT_EQ(GetWordDocumentWords(fifo, -1), QString()) << name;
        EXPECT_EQ(shell::ReadDocumentTitle(fifo), QString()) << name;
        testDone = true;
        const int release = ::open(bytes.c_str(), O_RDONLY | O_NONBLOCK);
        writer.join();
        if (release >= 0) ::close(release);
        EXPECT_FALSE(openedByReader) << name;
    }
}

TEST_F(WordBounds, NamesThatAreNotUtf8)
{
    // The files are made by their bytes; the names given to the readers carry the byte that is
    // not UTF-8 as U+DCE9.
    const std::string folder = QFile::encodeName(dir.path()).toStdString() + "/";
    const std::string txtBytes = folder + "caf\xE9.txt";
    const std::string docxBytes = folder + "caf\xE9.docx";
    const QString txt = QString::fromStdU16String(support::BytesToWide(txtBytes));
    const QString docx = QString::fromStdU16String(support::BytesToWide(docxBytes));
    ASSERT_TRUE(txt.contains(QChar(0xDCE9)));
    // The temporary folder cannot name these files for removal itself.
    struct Remove {
        std::vector<std::string> files;
        ~Remove()
        {
            for (const std::string& f : files) ::unlink(f.c_str());
        }
    } remove{{txtBytes, docxBytes}};
    const auto write = [](const std::string& file, const QByteArray& data) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        const bool ok = fd >= 0 && ::write(fd, data.constData(), static_cast<size_t>(data.size())) == data.size();
        if (fd >= 0) ::close(fd);
        return ok;
    };
    ASSERT_TRUE(write(txtBytes, "Plain words here"));
    const QString built = path("built.docx");
    ASSERT_TRUE(testutil::WriteZip(
        built,
        {{"word/document.xml", testutil::kDocxHead + DocxParagraph("Packaged words"), {}, 0, testutil::kDocxTail},
         {"docProps/core.xml",
          "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
          "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Fox notes</dc:title></cp:coreProperties>"}}));
    ASSERT_TRUE(write(docxBytes, testutil::ReadFile(built)));

    EXPECT_EQ(GetWordDocumentWords(txt, 2), u"Plain words"_qs);
    EXPECT_EQ(GetWordDocumentWords(docx, -1), u"words"_qs);
    EXPECT_EQ(shell::ReadDocumentTitle(docx), u"Fox notes"_qs);
}

TEST_F(WordBounds, OversizedDocumentPropertiesGiveNoTitle)
{
    const QByteArray head =
        "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Fox notes</dc:title><dc:description>";
    const QByteArray tail = "</dc:description></cp:coreProperties>";
    const QByteArray block(64 * 1024, 'x');
    const struct {
        qint64 blocks;
        const char* title;
    } cases[] = {{1, "Fox notes"}, {1024, ""}};  // 64 KiB, then 64 MiB of description
    for (const auto& c : cases) {
        const QString docx = path("props.docx");
        ASSERT_TRUE(testutil::WriteZip(docx, {{"word/document.xml", testutil::kDocxHead, {}, 0, testutil::kDocxTail},
                                              {"docProps/core.xml", head, block, c.blocks, tail}}));
        EXPECT_EQ(shell::ReadDocumentTitle(docx), QString::fromUtf8(c.title)) << c.blocks;
    }
}

}  // namespace
