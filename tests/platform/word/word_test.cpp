/*
 * Checks how document text is split into items and how GetWordDocumentWords picks words from
 * either end of a file. The tests go from the splitter on plain strings, through text, docx and
 * odt files, to the automation object called by name and the rename rules that insert the words.
 * Whether Word counts as registered is state that outlives a test, so the fixture sets it back to
 * true after each one. Two tests also compare the error log, because the cases that give nothing
 * there must add nothing to it.
 */
#include "engine/NPublicLog.h"
#include "RuleCases.h"
#include "TestUtil.h"
#include "WordDocument.h"

#include "word/WordApplication.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kMedia = QStringLiteral(CORVALE_TEST_DATA "/media/");

QString ErrorLog() { return QString::fromUtf8(testutil::ReadFile(NPublic::GetErrorLogPath())); }

// Blanks belong to the item before them, so "quick, brown" splits into "quick", ", " and "brown";
// blanks that open the story form their own item. An apostrophe inside a word stays in it, but one
// at the end stands alone, and a hyphen splits the word. Joined together, the items give the story
// back unchanged.
TEST(WordItems, WordsKeepTheirBlanksAndMarksStandAlone)
{
    const struct {
        const char16_t* story;
        QList<QString> items;
    } cases[] = {
        {u"The quick, brown fox.\r", {"The ", "quick", ", ", "brown ", "fox", ".", "\r"}},
        {u"I don't know.\r", {"I ", "don't ", "know", ".", "\r"}},
        {u"it\u2019s  well-known\r", {"it\u2019s  ", "well", "-", "known", "\r"}},
        {u"  lead\tx\vy'\r", {"  ", "lead", "\t", "x", "\v", "y", "'", "\r"}},
        {u"\u00e9t\u00e9 2024\r\r", {"\u00e9t\u00e9 ", "2024", "\r", "\r"}},
    };
    for (const auto& c : cases) EXPECT_EQ(word::SplitWordItems(QString::fromUtf16(c.story)), c.items);
}

class WordWords : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        fox = dir.filePath("fox.txt");
        ASSERT_TRUE(testutil::WriteFile(fox, "The quick, brown fox."));
    }
    void TearDown() override { word::SetWordRegistered(true); }
    QTemporaryDir dir;
    QString fox;
};

// Marks and the paragraph end are passed over without being counted, so -1 gives "fox" although
// "." and the paragraph mark follow it. Negative counts list the words backwards. Asking for more
// than the four words there are gives them all with a blank at the end, as 10 and -10 show.
TEST_F(WordWords, CountsFromEitherEnd)
{
    const struct {
        int n;
        const char* words;
    } cases[] = {
        {1, "The"},
        {2, "The quick"},
        {-1, "fox"},
        {-2, "fox brown"},
        {10, "The quick brown fox "},
        {-10, "fox brown quick The "},
        {0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetWordDocumentWords(fox, c.n), QString::fromUtf8(c.words)) << c.n;
}

TEST_F(WordWords, WordAndOpenDocumentFiles)
{
    // Made by independent producers: python-docx and odfpy. Both hold "The qu*ick*, brown fox." and
    // "I don't know." with a bold run inside "quick".
    for (const char* name : {"words.docx", "words.odt"}) {
        const QString path = kMedia + QString::fromUtf8(name);
        EXPECT_EQ(GetWordDocumentWords(path, 4), u"The quick brown fox"_qs) << name;
        // The apostrophe is dropped from the result, although the splitter keeps "don't" as one
        // item.
        EXPECT_EQ(GetWordDocumentWords(path, -2), u"know dont"_qs) << name;
        EXPECT_EQ(GetWordDocumentWords(path, 10), u"The quick brown fox I dont know "_qs) << name;
    }
}

TEST_F(WordWords, DocumentsWordCannotOpenGiveNothingAndLogNothing)
{
    const QString binary = dir.filePath("old.doc");
    // The length is given because the data holds NUL bytes, at which a plain C string would end: 8
    // + 4 + 5 = 17.
    ASSERT_TRUE(testutil::WriteFile(binary, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0hello", 17)));
    const QString zip = dir.filePath("sheet.docx");
    // An OpenDocument package that is not text: its mimetype names a spreadsheet.
    QByteArray package = testutil::ReadFile(kMedia + "words.odt");
    // The mimetype can be found in the raw bytes because it is stored uncompressed. Its
    // replacement has the same 17 characters, so the offsets and sizes recorded in the package
    // still hold.
    const qsizetype at = package.indexOf("opendocument.text");
    ASSERT_GT(at, 0);
    package.replace(at, 17, "opendocument.xext");
    ASSERT_TRUE(testutil::WriteFile(zip, package));
    const QString broken = dir.filePath("broken.docx");
    // A zip package keeps its directory at the end, so the first 600 bytes come without it.
    ASSERT_TRUE(testutil::WriteFile(broken, testutil::ReadFile(kMedia + "words.docx").left(600)));

    const QString before = ErrorLog();
    // The last two paths are a file that does not exist and a folder.
    for (const QString& path : {binary, zip, broken, dir.filePath("missing.docx"), dir.path()}) {
        EXPECT_EQ(GetWordDocumentWords(path, 1), QString()) << path.toStdString();
        EXPECT_EQ(GetWordDocumentWords(path, -1), QString()) << path.toStdString();
    }
    EXPECT_EQ(ErrorLog(), before);
}

TEST_F(WordWords, CutPackagesNeverCrash)
{
    const QString cut = dir.filePath("cut.docx");
    for (const char* name : {"words.docx", "words.odt"}) {
        const QByteArray bytes = testutil::ReadFile(kMedia + QString::fromUtf8(name));
        // Starts with an empty file and grows it by 97 bytes a step, which puts the cuts at many
        // different places without trying every length.
        for (qsizetype length = 0; length < bytes.size(); length += 97) {
            ASSERT_TRUE(testutil::WriteFile(cut, bytes.left(length)));
            // The result is ignored, since a cut package may or may not yield words; what counts
            // is that the call returns.
            GetWordDocumentWords(cut, 2);
        }
    }
}

TEST_F(WordWords, WithoutWordEveryCountGivesNothing)
{
    // The file is the one other tests read words from, so the empty results come from the
    // registration alone.
    word::SetWordRegistered(false);
    const QString before = ErrorLog();
    for (int n : {1, 3, -1, -5}) EXPECT_EQ(GetWordDocumentWords(fox, n), QString()) << n;
    EXPECT_EQ(ErrorLog(), before);
}

TEST_F(WordWords, AutomationObjectBehavesLikeWord)
{
    QUuid clsid;
    word::DispatchPtr app;
    ASSERT_EQ(word::CLSIDFromProgID(u"Word.Application"_qs, clsid), word::kOk);
    ASSERT_EQ(word::CoCreateInstance(clsid, app), word::kOk);
    // Calls a member in two steps, name to id and then id to Invoke. A name that is not found
    // returns its own code and nothing is invoked, which is how "Nonsense" gives kUnknownName
    // below.
    auto call = [](const word::DispatchPtr& o, const char16_t* name, word::InvokeKind kind,
                   const QList<word::Variant>& args, word::Variant& r) {
        int id = 0;
        const word::HResult hr = o->GetIDsOfNames(QString::fromUtf16(name), word::kLocaleUserDefault, id);
        return word::Failed(hr) ? hr : o->Invoke(id, word::kLocaleUserDefault, kind, args, r);
    };
    word::Variant docs, doc, words, count, item;
    ASSERT_EQ(call(app, u"Documents", word::InvokeKind::PropertyGet, {}, docs), word::kOk);
    EXPECT_EQ(
        call(docs.object, u"Open", word::InvokeKind::Method, {word::Variant::FromBstr(dir.filePath("none.txt"))}, doc),
        word::kException);
    ASSERT_EQ(call(docs.object, u"Open", word::InvokeKind::Method,
                   {word::Variant::FromBstr(fox), word::Variant::FromI2(0), word::Variant::FromI2(-1)}, doc),
              word::kOk);
    ASSERT_EQ(call(doc.object, u"Words", word::InvokeKind::PropertyGet, {}, words), word::kOk);
    ASSERT_EQ(call(words.object, u"Count", word::InvokeKind::PropertyGet, {}, count), word::kOk);
    EXPECT_EQ(count.number, 7);  // The, quick, ",", brown, fox, ".", paragraph mark
    // Items are numbered from 1, so 8 is the first index past the seven counted.
    EXPECT_EQ(call(words.object, u"Item", word::InvokeKind::Method, {word::Variant::FromI4(8)}, item), word::kBadIndex);
    EXPECT_EQ(call(words.object, u"Nonsense", word::InvokeKind::Method, {}, item), word::kUnknownName);
    ASSERT_EQ(call(words.object, u"Item", word::InvokeKind::Method, {word::Variant::FromI4(3)}, item), word::kOk);
    word::Variant text;
    ASSERT_EQ(call(item.object, u"Text", word::InvokeKind::PropertyGet, {}, text), word::kOk);
    EXPECT_EQ(text.text, u", "_qs);
    word::Variant ignored;
    EXPECT_EQ(call(app, u"Quit", word::InvokeKind::Method, {}, ignored), word::kOk);
    // The item was fetched before Quit and is still held, yet its calls now fail, so Quit has to
    // stay the last step before this check.
    EXPECT_EQ(call(item.object, u"Text", word::InvokeKind::PropertyGet, {}, text), word::kDisconnected);
}

TEST_F(WordWords, RuleLinesAsTheBuilderWritesThem)
{
    const QString docx = dir.filePath("notes.docx");
    ASSERT_TRUE(QFile::copy(kMedia + "words.docx", docx));
    // The wording must match exactly: a capital "The", a missing count or a missing "words"
    // inserts nothing, as does a count of 0. The count -2147483648 is the lowest 32-bit integer
    // and has no positive counterpart, so plain negation would overflow; it has to give all seven
    // words backwards, with the blank that marks a count beyond the end.
    testutil::ExpectRuleNames(
        docx, {
                  {"FileName prefix office_word_doc content:the first 3 words", "The quick brownnotes.docx"},
                  {"FileName prefix office_word_doc content:the first word", "Thenotes.docx"},
                  {"FileName suffix office_word_doc content:the last word", "notesknow.docx"},
                  {"FileName suffix office_word_doc content:the last 2 words", "notesknow dont.docx"},
                  {"FileName prefix office_word_doc content:the first 0 words", "notes.docx"},
                  {"FileName prefix office_word_doc content:the first words", "notes.docx"},
                  {"FileName prefix office_word_doc content:the first 3", "notes.docx"},
                  {"FileName prefix office_word_doc content:The first word", "notes.docx"},
                  {"FileName prefix office_word_doc content:the last -2147483648 words",
                   "know dont I fox brown quick The notes.docx"},
              });
}

}  // namespace
