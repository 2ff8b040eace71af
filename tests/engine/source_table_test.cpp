// The table of sources (RuleGrammar::kSources) is what decides, for every source, which readers
// answer it and whether rules that use it are applied ahead of the moves on a thread of their own.
#include "ReaderModule.h"
#include "TestUtil.h"
#include "TextSources.h"
#include "engine/RenameEngine.h"
#include "engine/RenameRules.h"
#include "engine/RuleGrammar.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

namespace {

using RuleGrammar::kSources;
using RuleGrammar::Source;
using RuleGrammar::SourceOrigin;
using RuleGrammar::SourceRow;

std::string Name(const SourceRow& sourceRow) { return sourceRow.word.toString().toStdString(); }

// Every way a rule line takes its text from a source.
TEST(SourceTable, ItAloneTellsWhichRulesAreAppliedAhead)
{
    for (const SourceRow& sourceRow : kSources) {
        SCOPED_TRACE(Name(sourceRow));
        const QString word = sourceRow.word.toString();
        const bool ahead = !RuleGrammar::ReadsFile(sourceRow.origin);
        for (const QString& line :
             {u"FileName prefix %1 Format:x"_qs, u"FileName suffix %1"_qs, u"FileExtension suffix %1"_qs,
              u"FileName insert %1 Insert position:2"_qs, u"filename PREFIX %1"_qs}) {
            EXPECT_EQ(RulesReadOnlyNames({u"FileName uppercase all"_qs, line.arg(word)}), ahead)
                << line.arg(word).toStdString();
        }
        // Quoted, the word is only text.
        EXPECT_TRUE(RulesReadOnlyNames({u"FileName prefix \"%1\""_qs.arg(word)}));
        EXPECT_EQ(SourceReadsFile(sourceRow.word), !ahead);
    }
    EXPECT_FALSE(SourceReadsFile(u"nosuchsource"));
    EXPECT_FALSE(SourceReadsFile(u"File_md5_hash"));  // words are compared exactly
}

class SourceTableFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.path() + u"/sub/file.txt"_qs;
        ASSERT_TRUE(testutil::WriteFile(m_path, "some contents"));
        // Times of the file far from the clock's and from 0: 2001-01-01 13:27:41 UTC.
        constexpr time_t kTime = 978307200 + 13 * 3600 + 27 * 60 + 41;
        const struct timespec times[2] = {{kTime, 0}, {kTime, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, m_path.toUtf8().constData(), times, 0), 0);
    }

    SourceContext Context()
    {
        SourceContext ctx;
        ctx.engine = &m_engine;
        ctx.originalPath = m_path;
        ctx.folder = m_path.left(m_path.lastIndexOf(u'/') + 1);
        ctx.row = 3;
        return ctx;
    }

    RenameEngine m_engine;
    QTemporaryDir m_dir;
    QString m_path;
};

// The engine's own readers answer the sources the table gives them, and only those; each family's
// readers answer the sources of their family, and only those.
TEST_F(SourceTableFiles, EachSourceIsAnsweredByTheReadersOfItsOrigin)
{
    const ReaderFamily families[] = {ReaderFamily::Digest, ReaderFamily::Exif, ReaderFamily::Media};
    const SourceContext ctx = Context();
    for (const SourceRow& sourceRow : kSources) {
        SCOPED_TRACE(Name(sourceRow));
        const QString word = sourceRow.word.toString();
        ReaderFamily owner{};
        const bool module = ReaderFamilyOf(sourceRow.origin, owner);
        QString text;
        EXPECT_EQ(GetBasicSourceText(word, QString(), ctx, text), !module);
        for (const ReaderFamily family : families)
            EXPECT_EQ(Readers(family).sourceText(word, QString(), ctx, text), module && family == owner)
                << static_cast<int>(family);
    }
}

// A source the table says reads names alone gives the same text whatever the file holds, and
// whether or not it is there; one of the file's times or contents gives another text once the file
// is gone.
TEST_F(SourceTableFiles, TheOriginSaysWhetherTheTextComesFromTheFile)
{
    const std::map<Source, QString> params = {
        {Source::Digit, u"4:1+2"_qs},
        {Source::RandomCharacters, u"12"_qs},
        {Source::Date, u"yyyy-mm-dd"_qs},
        {Source::CurrentTime, u"H.M"_qs},
        {Source::FileCreateDate, u"yyyy-mm-dd"_qs},
        {Source::FileModifyDate, u"yyyy-mm-dd"_qs},
        {Source::FileLastAccessDate, u"yyyy-mm-dd"_qs},
        {Source::FileCreateTime, u"H.M.S"_qs},
        {Source::FileModifyTime, u"H.M.S"_qs},
        {Source::FileLastAccessTime, u"H.M.S"_qs},
    };
    const QString missing = m_path + u".gone"_qs;
    for (const SourceRow& sourceRow : kSources) {
        if (sourceRow.origin != SourceOrigin::Names && sourceRow.origin != SourceOrigin::FileTimes &&
            sourceRow.origin != SourceOrigin::Digest)
            continue;  // tags and pictures: a text file has none either way
        SCOPED_TRACE(Name(sourceRow));
        const auto it = params.find(sourceRow.source);
        const QString param = it == params.end() ? QString() : it->second;
        const QString word = sourceRow.word.toString();
        // The clock may pass a minute between two readings: a second try reads it again.
        bool same = false;
        for (int attempt = 0; attempt < 2 && !same; ++attempt) {
            ASSERT_TRUE(QFile::exists(m_path) || QFile::rename(missing, m_path));
            m_engine.m_random.Seed(5);
            const QString present = GetSourceText(word, param, Context());
            ASSERT_TRUE(QFile::rename(m_path, missing));
            m_engine.m_random.Seed(5);
            const QString gone = GetSourceText(word, param, Context());
            same = present == gone;
            if (RuleGrammar::ReadsFile(sourceRow.origin)) {
                EXPECT_FALSE(same) << present.toStdString();
                break;
            }
        }
        if (!RuleGrammar::ReadsFile(sourceRow.origin)) {
            EXPECT_TRUE(same);
        }
        ASSERT_TRUE(QFile::exists(m_path) || QFile::rename(missing, m_path));
    }
}

}  // namespace
