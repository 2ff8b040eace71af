// cvcmd names hostile documents by their words in bounded memory: a huge space count, an
// inflation bomb, sparse text past the read bound, a named pipe and a package whose directory
// does not fit in memory, each run with a cap on the address space.
#include "CvcmdRunner.h"
#include "DocumentFixture.h"

#include "word/DocumentText.h"
#include "word/ZipPackage.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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
        // UTF-16 text running past the bound on a text file's read, almost all of it a hole.
        QFile sparse(w + "sparse.txt");
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        const QString words = u"Alpha beta gamma "_qs;
        sparse.write("\xFF\xFE");
        sparse.write(reinterpret_cast<const char*>(words.utf16()), words.size() * 2);
        ASSERT_TRUE(sparse.resize(word::kMaxTextFileBytes + 64 * 1024));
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

// A package whose (ZIP64) directory claims `entries` entries, with room for them as a hole: the
// reader must set aside memory for every entry before it reads one.
bool WriteClaimingPackage(const QString& path, uint64_t entries)
{
    constexpr uint64_t kDirectoryAt = 4096;
    const uint64_t directorySize = entries * 46;  // the smallest directory entry
    const uint64_t end64At = kDirectoryAt + directorySize;
    QByteArray tail;
    testutil::AppendZip64End(tail, entries, kDirectoryAt, directorySize, end64At);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QByteArray head("PK\x03\x04", 4);
    head.append(26, '\0');
    return file.write(head) == head.size() && file.seek(static_cast<qint64>(end64At)) &&
           file.write(tail) == tail.size();
}

TEST_F(CvcmdHostileDocuments, APackageThatDoesNotFitInMemoryFailsTheFile)
{
    // Uncapped, the reader would set the memory aside and read gigabytes of directory.
    if (testutil::kSanitized) GTEST_SKIP() << "needs a cap on the address space, which AddressSanitizer rules out";
    // Entries for twice the address space the run is given.
    ASSERT_TRUE(WriteClaimingPackage(w + "huge.docx", uint64_t(kAddressSpace) * 2 / 32));
    ASSERT_TRUE(testutil::WriteDocx(w + "small.docx", testutil::DocxParagraph("Alpha beta gamma")));
    const auto r = RunCapped(cvcmd, {Files({"huge.docx", "small.docx"}), "/r=first"});
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u"File \""_qs + w + u"huge.docx\" rename FAILED, error: [12]Cannot allocate memory."_qs))
        << r.out.toStdString();
    EXPECT_EQ(QDir(w).entryList(QDir::Files | QDir::System, QDir::Name),
              (QStringList{"Alpha beta gamma - small.docx", "bomb.docx", "huge.docx", "pipe.docx", "spaces.odt",
                           "sparse.txt"}))
        << r.out.toStdString();
    EXPECT_TRUE(cvcmd.ErrorLog().contains(u"\""_qs + w + u"huge.docx\": 1, 12"_qs)) << cvcmd.ErrorLog().toStdString();
}

}  // namespace
