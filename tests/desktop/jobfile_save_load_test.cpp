// Job files: their bytes, save and load through the main frame, damaged files, the file dialogs
// and the list of recent job files.
#include "run_fixture.h"
#include "engine/NPublicFolders.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>

#include "jobs/JobFile.h"
#include "jobs/RecentFileList.h"

namespace {

using testutil::Hex;

// In the tests below this rule turns "a.txt" into "new_a.txt".
const QString kPrefixRule = u"FileName prefix \"new_\""_qs;

// Adds to the run fixture what these tests read back after a load: the rule lines, the recent
// files and a program started anew. Restart() replaces `frame`, so a reference taken from the old
// window must not be used after it.
class JobFileTest : public RunFixture {
protected:
    QStringList Rules() { return Inside(frame).View()->m_ruleBuilder.GetRuleLines(); }
    QStringList Recent()
    {
        QStringList names;
        CRecentFileList* list = CCorvale4App::GetRecentFileList();
        // The list has slots that may be empty. Trailing empty ones are cut so that tests compare
        // just the stored paths, while an empty slot between two paths would still show. Without a
        // list the result is empty.
        for (int i = 0; list && i < list->GetSize(); ++i) names.append((*list)[i]);
        while (!names.isEmpty() && names.back().isEmpty()) names.removeLast();
        return names;
    }
    // Ends and starts the program within the test process, so what a test sees afterwards must
    // have come from storage and not from memory.
    void Restart()
    {
        frame->close();
        // Deferred deletions are not run by a plain pass over the event queue, so they are sent
        // here by hand, before ExitInstance() takes down what a closing window may still use.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CCorvale4App::ExitInstance(0);
        ASSERT_TRUE(CCorvale4App::InitInstance());
        frame = CCorvale4App::GetMainWnd();
    }
};

TEST_F(JobFileTest, AnEmptyBatchIsNineZeroBytes)
{
    const QString path = PathOf(u"empty.cvn"_qs);
    ASSERT_TRUE(frame->Jobs().Save(path));
    // Four arrays, each with a two-byte count of zero, and the flag byte: 4 * 2 + 1 = 9.
    EXPECT_EQ(testutil::ReadFile(path), QByteArray(9, '\0'));
}

TEST_F(JobFileTest, TheBytesOfARenamedBatch)
{
    AddRow(u"/p/a"_qs, u"b"_qs, u"ok"_qs);
    SetRules({u"FileName x"_qs});
    // Only the flag is set and no file is touched. It makes Save() write names, status texts and
    // original paths as three separate arrays.
    Inside(frame).Run().SetRenamed(true);
    const QString path = PathOf(u"job.cvn"_qs);
    ASSERT_TRUE(frame->Jobs().Save(path));
    // An array is a two-byte count, low byte first, and then its strings. A string is ff fe ff,
    // its length in UTF-16 units and the units themselves: "FileName x" has length 0a and takes 20
    // bytes. The last byte is the renamed flag.
    EXPECT_EQ(testutil::ReadFile(path).toHex(' '),
              Hex("0100 fffeff01 6200"                                       // new names: "b"
                  "0100 fffeff02 6f006b00"                                   // status texts: "ok"
                  "0100 fffeff04 2f0070002f006100"                           // original paths: "/p/a"
                  "0100 fffeff0a 460069006c0065004e0061006d0065002000 7800"  // rules
                  "01")
                  .toHex(' '));
}

TEST_F(JobFileTest, ABatchThatWasNotRenamedStoresThePathsOnly)
{
    AddRows({MakeFile(u"a.txt"_qs), MakeFile(u"b.txt"_qs), MakeFile(u"a.txt"_qs)});
    SetRules({kPrefixRule, u"FileExtension uppercase all"_qs});
    // Fills the new names in the list, so that the checks below can tell that they are left out of
    // the file.
    Command(ID_PREVIEW_RENAME);
    const QString path = PathOf(u"job.cvn"_qs);
    ASSERT_TRUE(frame->Jobs().Save(path));

    JobFileData job;
    ASSERT_EQ(ReadJobFile(path, job), StringArchive::LoadError::None);
    // Without a rename the array of new names carries the full paths from column 0, and the two
    // arrays that only a renamed batch needs stay empty.
    EXPECT_EQ(job.newNames, (QStringList{PathOf(u"a.txt"_qs), PathOf(u"b.txt"_qs), PathOf(u"a.txt"_qs)}));
    EXPECT_TRUE(job.statusTexts.isEmpty());
    EXPECT_TRUE(job.originalPaths.isEmpty());
    EXPECT_EQ(job.ruleLines, (QStringList{kPrefixRule, u"FileExtension uppercase all"_qs}));
    EXPECT_EQ(job.renamed, 0);
    EXPECT_EQ(StoreJobFile(job), testutil::ReadFile(path));

    Restart();
    frame->Jobs().Load(path, true);
    // The same path twice gives two rows; the preview's texts were not saved.
    EXPECT_EQ(Column(0), job.newNames);
    EXPECT_EQ(Column(1), (QStringList{QString(), QString(), QString()}));
    EXPECT_EQ(Rules(), job.ruleLines);
    EXPECT_FALSE(UndoEnabled());
}

// In a renamed batch the original paths return to column 0, the new names to column 1 and the
// status texts to column 2. Together with the flag this is enough for Undo to find and move back
// the files.
TEST_F(JobFileTest, ARenamedBatchCanBeUndoneAfterARestart)
{
    AddRows({MakeFile(u"a.txt"_qs, "a"), MakeFile(u"b.txt"_qs, "b")});
    SetRules({kPrefixRule});
    Command(ID_START_RENAME);
    const QString path = PathOf(u"job.cvn"_qs);
    ASSERT_TRUE(frame->Jobs().Save(path));
    const QByteArray saved = testutil::ReadFile(path);

    Restart();
    EXPECT_FALSE(UndoEnabled());
    frame->Jobs().Load(path, false);
    EXPECT_EQ(Column(0), (QStringList{PathOf(u"a.txt"_qs), PathOf(u"b.txt"_qs)}));
    EXPECT_EQ(Column(1), (QStringList{u"new_a.txt"_qs, u"new_b.txt"_qs}));
    EXPECT_EQ(Column(2), (QStringList{u"Rename success"_qs, u"Rename success"_qs}));
    EXPECT_EQ(Rules(), QStringList{kPrefixRule});
    EXPECT_TRUE(UndoEnabled());

    // Saved again, the batch gives the same bytes.
    ASSERT_TRUE(frame->Jobs().Save(PathOf(u"again.cvn"_qs)));
    EXPECT_EQ(testutil::ReadFile(PathOf(u"again.cvn"_qs)), saved);

    Command(ID_UNDO_RENAME);
    EXPECT_EQ(Content(u"a.txt"_qs), "a");
    EXPECT_EQ(Content(u"b.txt"_qs), "b");
}

// With the flag set, the original paths decide the number of rows, here three. Shorter arrays
// leave the remaining cells empty instead of dropping rows.
TEST_F(JobFileTest, ShortArraysAndStatusTextsWithABackslash)
{
    JobFileData job;
    job.originalPaths = {u"/p/a"_qs, u"/p/b"_qs, u"/p/c"_qs};
    job.newNames = {u"x"_qs};
    job.statusTexts = {u"Rename success"_qs, u"Rename failed, [5]C:\\x"_qs};
    job.ruleLines = {u"FILENAME uppercase all"_qs};
    job.renamed = 7;  // any non-zero byte
    const QString path = PathOf(u"job.cvn"_qs);
    ASSERT_TRUE(WriteJobFile(path, job));

    frame->Jobs().Load(path, false);
    EXPECT_EQ(Column(0), job.originalPaths);
    EXPECT_EQ(Column(1), (QStringList{u"x"_qs, QString(), QString()}));
    // Row 1 has a stored text, but one with a backslash, and is shown empty. Row 2 has no stored
    // text at all.
    EXPECT_EQ(Column(2), (QStringList{u"Rename success"_qs, QString(), QString()}));
    EXPECT_TRUE(Inside(frame).Run().Renamed());
}

TEST_F(JobFileTest, ADamagedFileChangesNothing)
{
    AddRow(u"/p/keep"_qs, u"kept"_qs, u"Rename success"_qs);
    SetRules({kPrefixRule});
    Inside(frame).Run().SetRenamed(true);

    JobFileData job;
    job.newNames = {u"/q/one"_qs, u"/q/two"_qs};
    job.ruleLines = {u"FileName uppercase all"_qs, u"FileExtension lowercase all"_qs};
    const QByteArray whole = StoreJobFile(job);
    // Finds the rules array by its count of 2 and the length 16 hex, the 22 units of "FileName
    // uppercase all". The names array also starts with a count of 2, but its first string has 6
    // units.
    const qsizetype rulesStart = whole.indexOf(Hex("0200fffeff16"));
    // A failed search gives -1, which would move the cut below to some other place in the file.
    ASSERT_GT(rulesStart, 0);

    struct Case {
        const char* what;
        // The cut case keeps 20 bytes of the rules array: 2 for the count, 4 before the string and
        // 14 of text, so it ends after 7 of the first rule's 22 units.
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"empty", QByteArray(), "ends before its last entry"},
        {"cut in the rule lines", whole.left(rulesStart + 20), "ends before its last entry"},
        {"no flag byte", whole.chopped(1), "ends before its last entry"},
        {"a count beyond the data", Hex("ffffffffff7f 0000 0000 0000 00"), "ends before its last entry"},
        {"a 64-bit length", Hex("0100 ff ffff ffffffff 0000008000000000"), "contents are damaged"},
    };
    // The list is not set up again between cases, so a change made by one damaged file would also
    // show in the ones after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = PathOf(u"damaged.cvn"_qs);
        ASSERT_TRUE(testutil::WriteFile(path, c.bytes));
        const QString text = AnswerMessageBox([&] { frame->Jobs().Load(path, true); });
        EXPECT_TRUE(text.contains(path)) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.reason))) << text.toStdString();
        EXPECT_EQ(Column(0), QStringList{u"/p/keep"_qs});
        EXPECT_EQ(Column(1), QStringList{u"kept"_qs});
        EXPECT_EQ(Rules(), QStringList{kPrefixRule});
        EXPECT_TRUE(Inside(frame).Run().Renamed());
        // Load() was asked to note the file as recent, but a file that fails to load is not
        // entered.
        EXPECT_TRUE(Recent().isEmpty());
    }
    // Bytes after the flag byte are not read.
    const QString path = PathOf(u"longer.cvn"_qs);
    ASSERT_TRUE(testutil::WriteFile(path, whole + "trailing"));
    // An empty answer means that no message box came up.
    EXPECT_EQ(AnswerMessageBox([&] { frame->Jobs().Load(path, false); }), QString());
    EXPECT_EQ(Column(0), job.newNames);
}

TEST_F(JobFileTest, AMissingFileDoesNothing)
{
    AddRows({u"/p/keep"_qs});
    EXPECT_EQ(AnswerMessageBox([&] { frame->Jobs().Load(PathOf(u"missing.cvn"_qs), true); }), QString());
    EXPECT_EQ(Column(0), QStringList{u"/p/keep"_qs});
    EXPECT_TRUE(Recent().isEmpty());
}

TEST_F(JobFileTest, AFailedSaveLeavesTheEarlierFile)
{
    const QString path = PathOf(u"job.cvn"_qs);
    const QByteArray earlier("earlier batch");
    ASSERT_TRUE(testutil::WriteFile(path, earlier));
    QStringList many;
    // Each path takes more than 50 bytes, so the batch needs over 12,000 and is sure to pass the
    // limit set below.
    for (int i = 0; i < 200; ++i) many.append(u"/a/long/enough/path/number/%1"_qs.arg(i));
    AddRows(many);

    // Files may not grow beyond 64 bytes: the write fails half-way.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process. Ignored, it lets the write return an error that
    // Save() can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, so the process may raise it again afterwards.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool saved = true;
    const QString text = AnswerMessageBox([&] { saved = frame->Jobs().Save(path); });
    // The limit applies to every file the process writes, so it is lifted before the checks and
    // their output.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_TRUE(text.contains(path)) << text.toStdString();
    EXPECT_EQ(testutil::ReadFile(path), earlier);
    // No partly written file remains beside the earlier one.
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files), QStringList{u"job.cvn"_qs});
    EXPECT_TRUE(Recent().isEmpty());

    // A folder that cannot take the file: nothing is written, and the message names the file.
    const QString nowhere = PathOf(u"no/such/folder/job.cvn"_qs);
    EXPECT_TRUE(AnswerMessageBox([&] { saved = frame->Jobs().Save(nowhere); }).contains(nowhere));
    EXPECT_FALSE(saved);
}

TEST_F(JobFileTest, TheRecentListFollowsSavesAndOpens)
{
    AddRows({u"/p/one"_qs});
    const QString first = PathOf(u"first.cvn"_qs), second = PathOf(u"second.cvn"_qs);
    ASSERT_TRUE(frame->Jobs().Save(first));
    // Gives the two job files different rows, so that column 0 tells which one was loaded.
    List().SetItemText(0, 0, u"/p/two"_qs);
    ASSERT_TRUE(frame->Jobs().Save(second));
    EXPECT_EQ(Recent(), (QStringList{second, first}));

    // Opened from the list: loaded, and the list keeps its order.
    frame->OnCmdMsg(ID_FILE_MRU_FILE1 + 1, CmdCode::Command, nullptr);
    EXPECT_EQ(Column(0), QStringList{u"/p/one"_qs});
    EXPECT_EQ(Recent(), (QStringList{second, first}));
    // Opened otherwise: it moves to the top.
    frame->Jobs().Load(first, true);
    EXPECT_EQ(Recent(), (QStringList{first, second}));

    // An entry whose file was deleted loads nothing and stays.
    QFile::remove(second);
    frame->OnCmdMsg(ID_FILE_MRU_FILE1 + 1, CmdCode::Command, nullptr);
    EXPECT_EQ(Column(0), QStringList{u"/p/one"_qs});
    EXPECT_EQ(Recent(), (QStringList{first, second}));

    // The list outlives the program.
    Restart();
    EXPECT_EQ(Recent(), (QStringList{first, second}));
}

// Answers the next file dialog with `name` typed into its name field.
void AnswerFileDialog(const QString& folder, const QString& name, QString* shownFolder)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        timer->stop();
        timer->deleteLater();
        *shownFolder = dialog->directory().absolutePath();
        // The folder is set before the name, because a name without a path is taken relative to
        // the dialog's folder.
        dialog->setDirectory(folder);
        dialog->findChild<QLineEdit*>(u"fileNameEdit"_qs)->setText(name);
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    timer->start();
}

TEST_F(JobFileTest, TheFileDialogsSaveAndOpenJobFiles)
{
    AddRows({u"/p/one"_qs});
    SetRules({kPrefixRule});
    QString shownFolder;
    // Typed without an extension; the file is expected as "batch.cvn".
    AnswerFileDialog(m_folder, u"batch"_qs, &shownFolder);
    Command(ID_FILE_SAVE);
    const QString path = PathOf(u"batch.cvn"_qs);
    EXPECT_TRUE(QFileInfo::exists(path));
    // absolutePath() has no slash at its end, while the data folder's path does.
    EXPECT_EQ(shownFolder + u'/', NPublic::GetDataFolder());

    // Emptied so that the rows and rules checked below can only come from the opened file.
    List().DeleteAllItems();
    SetRules({});
    AnswerFileDialog(m_folder, u"batch.cvn"_qs, &shownFolder);
    Command(ID_FILE_OPEN);
    EXPECT_EQ(shownFolder + u'/', m_folder);  // where the last one was saved
    EXPECT_EQ(Column(0), QStringList{u"/p/one"_qs});
    EXPECT_EQ(Rules(), QStringList{kPrefixRule});
    // Saving and then opening the same path leaves one entry, not two.
    EXPECT_EQ(Recent(), QStringList{path});
}

}  // namespace
