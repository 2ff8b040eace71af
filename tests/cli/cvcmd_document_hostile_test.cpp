// cvcmd names hostile documents by their words in bounded memory: a huge space count, an
// inflation bomb, a sparse gigabyte of text and a named pipe, each run with a cap on the
// address space.
#include "CvcmdRunner.h"
#include "DocumentFixture.h"

#include "word/ZipPackage.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

using testutil::CvcmdRunner;

namespace {

// Address space for one cvcmd run; reading any of the documents whole needs several times more.
constexpr rlim_t kAddressSpace = rlim_t(1) << 30;

// Runs the runner's cvcmd copy like CvcmdRunner::Run, with the address space capped (not under
// AddressSanitizer, which reserves far more address space for itself).
testutil::CvcmdResult RunCapped(const CvcmdRunner& cvcmd, const QStringList& args)
{
    if (testutil::kSanitized) return cvcmd.Run(args);
    return cvcmd.Run(args, QString(), QProcessEnvironment::systemEnvironment(), [] {
        const rlimit limit{kAddressSpace, kAddressSpace};
        ::setrlimit(RLIMIT_AS, &limit);
    });
}

class CvcmdHostileDocuments : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cvcmd.valid());
        w = cvcmd.work() + u'/';
        ASSERT_TRUE(cvcmd.AddRule(
            "first", {"FileName prefix \" - \"", "FileName prefix office_word_doc content:the first 3 words"}));
        ASSERT_TRUE(cvcmd.AddRule(
            "last", {"FileName prefix \" - \"", "FileName prefix office_word_doc content:the last word"}));

        const QByteArray huge = "<text:s text:c=\"2000000000\"/>";
        ASSERT_TRUE(
            testutil::WriteOdt(w + "spaces.odt", "<text:p>Alpha beta" + huge + huge + huge + huge + "gamma</text:p>"));
        // One word that inflates past every bound.
        const QByteArray block(64 * 1024, 'a');
        ASSERT_TRUE(testutil::WriteDocx(w + "bomb.docx",
                                        testutil::DocxParagraph("Alpha beta gamma") + "<w:p><w:r><w:t>", block,
                                        word::kMaxEntryBytes / block.size() + 16, "omega</w:t></w:r></w:p>"));
        // A gigabyte of UTF-16 text, almost all of it a hole.
        QFile sparse(w + "sparse.txt");
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        const QString words = u"Alpha beta gamma "_qs;
        sparse.write("\xFF\xFE");
        sparse.write(reinterpret_cast<const char*>(words.utf16()), words.size() * 2);
        ASSERT_TRUE(sparse.resize(qint64(1) << 30));
        sparse.close();
        ASSERT_EQ(::mkfifo(word::PathBytes(w + "pipe.docx").c_str(), 0600), 0);
    }

    QString Files(const QStringList& names) const
    {
        QStringList paths;
        for (const QString& name : names) paths << w + name;
        return u"/f="_qs + paths.join(u'|');
    }

    CvcmdRunner cvcmd;
    QString w;
};

TEST_F(CvcmdHostileDocuments, FirstWordsAreFoundAndNothingHangs)
{
    const auto r = RunCapped(cvcmd, {Files({"spaces.odt", "bomb.docx", "sparse.txt", "pipe.docx"}), "/r=first"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QDir(w).entryList(QDir::Files | QDir::System, QDir::Name),
              (QStringList{" - pipe.docx", "Alpha beta gamma - bomb.docx", "Alpha beta gamma - spaces.odt",
                           "Alpha beta gamma - sparse.txt"}))
        << r.out.toStdString();
    EXPECT_FALSE(cvcmd.ErrorLog().contains(u"Get Item"_qs)) << cvcmd.ErrorLog().toStdString();
}

TEST_F(CvcmdHostileDocuments, LastWordOnlyWhereTheWholeStoryWasRead)
{
    const auto r = RunCapped(cvcmd, {Files({"spaces.odt", "bomb.docx", "sparse.txt"}), "/r=last"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The bomb and the sparse file run past the bounds: their last word is unknown, so nothing is
    // inserted and the file keeps its name apart from the typed part.
    EXPECT_EQ(QDir(w).entryList(QDir::Files | QDir::System, QDir::Name),
              (QStringList{" - bomb.docx", " - sparse.txt", "gamma - spaces.odt", "pipe.docx"}))
        << r.out.toStdString();
    EXPECT_EQ(cvcmd.ErrorLog(), QString());
}

}  // namespace
