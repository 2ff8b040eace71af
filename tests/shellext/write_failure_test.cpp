// The extension's whole-file writes when the write fails: the registry file keeps its earlier
// content and the change reports the failure; a hand-over file that cannot be written starts
// nothing and is logged.
#include "../support/WriteFaults.h"
#include "ShellTestUtil.h"
#include "com/Registry.h"

using namespace shelltest;
using support::WriteStep;
using supporttest::Fault;
using supporttest::Injected;

namespace {

// Injects a fault into one step of a whole-file write, then checks what the caller reports and
// what is left on disk. A registry change must return a matching error and leave the old file as
// it was, while the menu command still returns S_OK and shows its failure in the log. Each
// Injected object sits in a block of its own, so it is gone before the results are examined.
// Folder listings include hidden names so that a leftover temporary file is noticed.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

LSTATUS Create(const std::u16string& path)
{
    HKEY key = nullptr;
    const LSTATUS status =
        RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (key) RegCloseKey(key);
    return status;
}

TEST(RegistryWriteFailure, AChangeThatCannotBeWrittenFailsAndKeepsTheFile)
{
    const QString file = QString::fromStdString(RegistryFilePath());
    QFile::remove(file);
    ASSERT_EQ(Create(u"Software\\Kept"), ERROR_SUCCESS);
    const QByteArray earlier = testutil::ReadFile(file);
    ASSERT_FALSE(earlier.isEmpty());
    const QString folder = QFileInfo(file).path();
    // Listed after the first successful write, so the baseline has the registry file in it.
    const QStringList entries = Entries(folder);
    // The status must name the cause, and a failure as late as the rename must spare the old file
    // just as an early one does.
    struct Case {
        Fault fault;
        LSTATUS status;
    } cases[] = {
        {{WriteStep::Write, 1, ENOSPC}, ERROR_DISK_FULL},
        {{WriteStep::Sync, 1, EIO}, ERROR_WRITE_FAULT},
        {{WriteStep::Rename, 1, EACCES}, ERROR_ACCESS_DENIED},
    };
    for (Case c : cases) {
        SCOPED_TRACE(supporttest::StepName(c.fault.step));
        {
            Injected armed(c.fault);
            EXPECT_EQ(Create(u"Software\\Lost"), c.status);
        }
        EXPECT_EQ(testutil::ReadFile(file), earlier);
        EXPECT_EQ(Entries(folder), entries);
        HKEY key = nullptr;
        // The failed key must not be visible to a later open in this process either.
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Lost", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
        if (key) RegCloseKey(key);
    }
    QFile::remove(file);
}

class HandOverWriteFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_library.isValid());
        ASSERT_TRUE(WriteRecorder(m_library.path(), u"Corvale4"_qs));
        ASSERT_TRUE(QDir().mkpath(DataFolder()));
        QFile::remove(HandOver());
        ClearErrorLog();
        file = m_library.filePath(u"a.txt"_qs);
        ASSERT_TRUE(testutil::WriteFile(file, "x"));
    }
    void TearDown() override { QFile::remove(HandOver()); }
    static QString HandOver() { return DataFolder() + u"Corv.cv"_qs; }

    QString file;
    QTemporaryDir m_library;
    // Declared after m_library because it uses that path when built; it is also destroyed first,
    // before the folder is removed.
    LibraryAt m_module{m_library.path()};
};

TEST_F(HandOverWriteFailure, NothingIsStartedAndTheFailureIsLogged)
{
    Handler handler({file});
    handler.Query();
    Fault fault{WriteStep::Write, 1, ENOSPC};
    {
        Injected armed(fault);
        EXPECT_EQ(handler.InvokeOffset(1), S_OK);
    }
    // A program started by mistake gets time to finish its record, so the check below cannot pass
    // merely by looking too early.
    WaitForChildren();
    // Starts as true, so the check passes only if RecordedArgs really clears it.
    bool ran = true;
    RecordedArgs(m_library.path(), u"Corvale4"_qs, &ran);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(QFile::exists(HandOver()));
    EXPECT_TRUE(QDir(DataFolder()).entryList({u".Corv.cv*"_qs}, QDir::AllEntries | QDir::Hidden).isEmpty());
    EXPECT_TRUE(ErrorLog().contains(u"Cannot write the hand-over file"_qs)) << ErrorLog().toStdString();
    // The log line ends with the errno value, for example ": 28." for ENOSPC on Linux.
    EXPECT_TRUE(ErrorLog().contains(u": %1."_qs.arg(ENOSPC))) << ErrorLog().toStdString();
}

}  // namespace
