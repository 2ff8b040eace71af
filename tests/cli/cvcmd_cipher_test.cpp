// The real cvcmd, copied with its own favorite folder, on real files: digest names and the name cipher.
#include "engine/NPublicText.h"
#include "engine/NPublicFiles.h"
#include "engine/NPublicSystem.h"
#include "CvcmdRunner.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs cvcmd over a whole work folder with rules that put a digest into the name or encrypt it,
// then compares the names and contents left on disk. Files are written, listed and read through
// NPublic calls, because some names hold bytes that are not UTF-8 and must survive the way to the
// disk and back. Run demands exit code 0, so a test that ignores its returned text still notices a
// failed run. WorkFiles sorts its result, so expected lists do not depend on the order of the
// folder.
class CvcmdCipher : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_cvcmd.valid());
        m_work = m_cvcmd.work() + u'/';
    }

    void AddRules(const QString& name, const QStringList& rules) { ASSERT_TRUE(m_cvcmd.AddRule(name, rules)); }

    // Names go to and from the disk as their exact bytes.
    void MakeFile(const QString& name, const QByteArray& content)
    {
        ASSERT_EQ(NPublic::WriteWholeFile(m_work + name, content), 0);
    }

    // Runs cvcmd on every file of the work folder with one rule file; returns the output after the banner.
    QString Run(const QString& rule, const QStringList& extra = {})
    {
        const testutil::CvcmdResult result =
            m_cvcmd.Run(QStringList{u"/f="_qs + m_work + u"*"_qs, u"/r="_qs + rule} + extra);
        EXPECT_EQ(result.exitCode, 0);
        const QString& out = result.out;
        const QString banner = NPublic::GetVersionBanner();
        EXPECT_TRUE(out.startsWith(banner)) << out.toStdString();
        return out.mid(banner.size());
    }

    QStringList WorkFiles() const
    {
        QStringList names;
        QList<NPublic::FolderEntry> entries;
        // EXPECT and not ASSERT, because a fatal gtest check can only stand in a function that
        // returns void. After a failure the test goes on with whatever was listed.
        EXPECT_EQ(NPublic::ListFolder(m_work, entries), 0);
        for (const NPublic::FolderEntry& entry : entries)
            if (!entry.isFolder) names.append(entry.name);
        // Sorts by character code, the same order the round trip test uses for its own list of
        // names.
        names.sort();
        return names;
    }
    QByteArray Content(const QString& name) const
    {
        QByteArray data;
        EXPECT_EQ(NPublic::ReadWholeFile(m_work + name, data), 0) << name.toStdString();
        return data;
    }

    testutil::CvcmdRunner m_cvcmd;
    QString m_work;
};

TEST_F(CvcmdCipher, DigestOfContentBecomesTheName)
{
    // The order matters: the old name is emptied first and the digest put in after, since the
    // other way round the digest would be removed too. The extension is not touched by either
    // rule.
    AddRules(u"md5 name"_qs, {u"FileName remove all"_qs, u"FileName prefix file_md5_hash"_qs});
    MakeFile(u"holiday photo.jpg"_qs, "abc");
    const QString out = Run(u"md5 name"_qs);
    // This is the well-known MD5 of the three bytes abc, written in capitals.
    const QString target = m_work + u"900150983CD24FB0D6963F7D28E17F72.jpg"_qs;
    EXPECT_EQ(out, u"File \"%1holiday photo.jpg\" renamed to ---> \"%2\", result: OK.\r\n"_qs.arg(m_work, target));
    EXPECT_EQ(WorkFiles(), QStringList{u"900150983CD24FB0D6963F7D28E17F72.jpg"_qs});
    EXPECT_EQ(Content(u"900150983CD24FB0D6963F7D28E17F72.jpg"_qs), QByteArray("abc"));
}

TEST_F(CvcmdCipher, AllDigestSourcesAndEmptyFile)
{
    // Each suffix goes to the end of the name built so far, so the digests appear in the order of
    // the rules. The SHA-256 comes out in small letters, the others in capitals.
    AddRules(u"digests"_qs, {u"FileName suffix \"_\""_qs, u"FileName suffix file_crc32_code"_qs,
                             u"FileName suffix \"_\""_qs, u"FileName suffix file_sha1_hash"_qs,
                             u"FileName suffix \"_\""_qs, u"FileName suffix file_sha256_hash"_qs});
    // An empty file must get the digests of zero bytes, such as CRC-32 00000000, and not an error
    // or a gap in the name.
    MakeFile(u"empty.dat"_qs, QByteArray());
    // The usual check text for CRC-32, whose result is CBF43926.
    MakeFile(u"digits.dat"_qs, "123456789");
    Run(u"digests"_qs);
    EXPECT_EQ(WorkFiles(), (QStringList{u"digits_CBF43926_F7C3BC1D808E04732ADF679965CCC34CA7AE3441_"
                                        u"15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225.dat"_qs,
                                        u"empty_00000000_DA39A3EE5E6B4B0D3255BFEF95601890AFD80709_"
                                        u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855.dat"_qs}));
}

TEST_F(CvcmdCipher, Md5CipherOfTheName)
{
    AddRules(u"md5 cipher"_qs, {u"Encrypt FileName MD5"_qs});
    // The name is digested here, not the content: abc gives the same digest as the content abc in
    // the first test, and .txt is left out of it and kept.
    MakeFile(u"abc.txt"_qs, "content");
    Run(u"md5 cipher.cvr"_qs);
    EXPECT_EQ(WorkFiles(), QStringList{u"900150983CD24FB0D6963F7D28E17F72.txt"_qs});
}

TEST_F(CvcmdCipher, EncryptThenDecryptRestoresNames)
{
    QStringList names = {u"café crème.txt"_qs, u"notes.md"_qs, u"party 🎉.png"_qs, u"README"_qs, u"Ελλάδα.txt"_qs};
    // Names that are not UTF-8 come back byte for byte.
    for (const char* bytes : {"caf\xE9.txt",
                              "a\x80"
                              "b",
                              "a\x81"
                              "b",
                              "\xE9\xFF", "\xC3(.log", "\xED\xA0\x80.dat"})
        names.append(NPublic::PathFromBytes(bytes));
    // Each file holds its own name as content, so the check after decrypting also catches two
    // files that swapped names.
    for (const QString& name : names) MakeFile(name, NPublic::PathToBytes(name));
    QStringList sorted = names;
    sorted.sort();
    struct Pair {
        QString encrypt, decrypt;
    };
    for (const Pair& pair :
         {Pair{u"Encrypt AllTogether Base64"_qs, u"Decrypt AllTogether Base64"_qs},
          Pair{u"Encrypt AllTogether RC4 \"s3cret\""_qs, u"Decrypt AllTogether RC4 \"s3cret\""_qs}}) {
        AddRules(u"enc"_qs, {pair.encrypt});
        AddRules(u"dec"_qs, {pair.decrypt});

        Run(u"enc"_qs, {u"/p"_qs});
        EXPECT_EQ(WorkFiles(), sorted) << "a preview renames nothing";

        Run(u"enc"_qs);
        const QStringList encrypted = WorkFiles();
        // An equal count shows that no file was lost, for example by two names turning into the
        // same one.
        ASSERT_EQ(encrypted.size(), names.size());
        for (const QString& name : names) EXPECT_FALSE(encrypted.contains(name)) << name.toStdString();

        Run(u"dec"_qs);
        EXPECT_EQ(WorkFiles(), sorted) << pair.encrypt.toStdString();
        for (const QString& name : names) EXPECT_EQ(Content(name), NPublic::PathToBytes(name));
    }
}

// Names that differ in a byte that is not UTF-8 digest differently.
TEST_F(CvcmdCipher, Md5OfByteNamesTellsThemApart)
{
    AddRules(u"md5 cipher"_qs, {u"Encrypt AllTogether MD5"_qs});
    // The literal is split because a hex escape takes in every hex digit after it: \x80b would be
    // read as one number.
    MakeFile(NPublic::PathFromBytes("a\x80"
                                    "b"),
             "1");
    MakeFile(NPublic::PathFromBytes("a\x81"
                                    "b"),
             "2");
    Run(u"md5 cipher"_qs);
    // If both odd bytes were turned into the same replacement character, the two names would share
    // one digest and this list could not hold two.
    EXPECT_EQ(WorkFiles(),
              (QStringList{u"06A26156CCC45A9D9271564EA4ACC53A"_qs, u"91618B23EA9934DADA5AF272B67DA525"_qs}));
}

TEST_F(CvcmdCipher, PreviewShowsBase64NameWithoutRenaming)
{
    AddRules(u"enc"_qs, {u"Encrypt FileName Base64"_qs});
    MakeFile(u"holiday.jpg"_qs, "x");
    const QString out = Run(u"enc"_qs, {u"-p"_qs});
    // Only holiday is encoded. Its 7 bytes make two groups of three and one byte left over, so the
    // text is 12 characters long and ends in two equals signs.
    EXPECT_EQ(out, u"File \"%1holiday.jpg\" will be renamed to ---> \"%1aG9saWRheQ==.jpg\".\r\n"_qs.arg(m_work));
    EXPECT_EQ(WorkFiles(), QStringList{u"holiday.jpg"_qs});
}

}  // namespace
