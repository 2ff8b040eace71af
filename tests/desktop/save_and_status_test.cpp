// Saving job and rule files where they cannot be created, where the save dialogs start, the
// status bar after a job file is loaded and after a run, and favourites in name order.
#include "run_fixture.h"
#include "engine/NPublicText.h"
#include "engine/NPublicFolders.h"

#include <QListWidget>

#include <sys/stat.h>

#include "panes/Favorites.h"
#include "jobs/JobFile.h"
#include "RibbonStatusBar.h"
#include "rules/RuleBuilder.h"
#include "engine/StringArchive.h"

namespace {

// These tests save and load through the frame's job files and the rule builder, then check the
// files, the messages and the status bar texts. Rule builder tests replace its file dialog and
// message box with callbacks, while job file tests capture the real message box. Status tests read
// the hint right after the action and again once pending events have run, so a late update that
// overwrites it is noticed.
const QString kPrefixRule = u"FileName prefix \"new_\""_qs;
const QString kEmptyHint =
    u"The file list is empty. Please add files using the tool button or drag file to the "
    u"\"Files To Rename\" list."_qs;

class SaveAndStatusTest : public RunFixture {
protected:
    RuleBuilder& Builder() { return Inside(frame).View()->m_ruleBuilder; }
    QString Hint() { return Inside(frame).StatusBar()->GetElement(0)->text(); }
    QString Counts() { return Inside(frame).StatusBar()->GetExElement(0)->text(); }
    void Settle()
    {
        // Posted events go first, then whatever else is waiting, so delayed status updates have
        // run before the next check.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
};

// Each place a file cannot be created: the message names it and nothing is left behind.
struct Unsaveable {
    // Becomes the suffix of the generated test name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    const char16_t* relative;  // under the test folder, which holds a file "plain" and a folder "taken.cvn"
};

// Runs both save tests for every place in the list below, starting from a folder with exactly two
// entries, so that anything extra or missing afterwards shows.
class SaveFailure : public SaveAndStatusTest, public ::testing::WithParamInterface<Unsaveable> {
protected:
    void SetUp() override
    {
        SaveAndStatusTest::SetUp();
        MakeFile(u"plain"_qs, "keep");
        ASSERT_TRUE(QDir().mkpath(PathOf(u"taken.cvn"_qs)));
    }
    // Hidden entries are included so that a leftover temporary file with a leading dot would be
    // found too.
    QStringList Entries() { return QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }
};

TEST_P(SaveFailure, AJobFileThatCannotBeCreatedIsReported)
{
    const QString path = PathOf(QString::fromUtf16(GetParam().relative));
    AddRows({u"/p/one"_qs});
    // Starts as true, so the check below passes only if Save itself returned false.
    bool saved = true;
    const QString text = AnswerMessageBox([&] { saved = frame->Jobs().Save(path); });
    EXPECT_FALSE(saved);
    EXPECT_TRUE(text.contains(u"\"%1\""_qs.arg(path))) << text.toStdString();
    EXPECT_EQ(Entries(), (QStringList{u"plain"_qs, u"taken.cvn"_qs}));
    EXPECT_EQ(Content(u"plain"_qs), "keep");
}

TEST_P(SaveFailure, ARuleFileThatCannotBeCreatedIsReported)
{
    const QString path = PathOf(QString::fromUtf16(GetParam().relative));
    Builder().SetRuleLines({kPrefixRule});
    // Stands in for the save dialog; the path it returns is the user's choice.
    Builder().m_saveFileName = [&](const QString&) { return path; };
    QStringList messages;
    Builder().m_messageBox = [&](const QString& text) { messages.append(text); };
    Builder().OnSaveRule();
    // Stops the test here if no message came, because the next line reads the first one.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(u"\"%1\""_qs.arg(path))) << messages[0].toStdString();
    EXPECT_EQ(Entries(), (QStringList{u"plain"_qs, u"taken.cvn"_qs}));
    EXPECT_EQ(Content(u"plain"_qs), "keep");
}

// The three cases are a parent folder that does not exist, a parent that is a regular file, and a
// target name already taken by a folder.
INSTANTIATE_TEST_SUITE_P(Places, SaveFailure,
                         ::testing::Values(Unsaveable{"MissingFolder", u"gone/job.cvn"},
                                           Unsaveable{"UnderAFile", u"plain/job.cvn"},
                                           Unsaveable{"AFolderOfThatName", u"taken.cvn"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveAndStatusTest, AFolderThatMayNotBeWrittenIsReported)
{
    // Only a user without the right to write is refused; the superuser writes anywhere.
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write every folder";
    const QString locked = PathOf(u"locked"_qs);
    ASSERT_TRUE(QDir().mkpath(locked));
    // Mode 0555 keeps the read and search rights but drops the write right, so the folder can be
    // entered but no file can be created in it.
    ASSERT_EQ(::chmod(NPublic::PathToBytes(locked).constData(), 0555), 0);
    const QString path = locked + u"/job.cvn"_qs;
    AddRows({u"/p/one"_qs});
    const QString text = AnswerMessageBox([&] { frame->Jobs().Save(path); });
    ::chmod(NPublic::PathToBytes(locked).constData(), 0755);
    EXPECT_TRUE(text.contains(path)) << text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(SaveAndStatusTest, TheRuleFileDialogStartsInTheDataFolderThenWhereTheLastFileWent)
{
    Builder().SetRuleLines({kPrefixRule});
    QStringList starts;
    const QString first = MakeFile(u"sub/first.cvr"_qs), second = PathOf(u"second.cvr"_qs);
    // One answer is used up per save, and the empty string is a cancelled dialog. A fourth save
    // would find the list empty.
    QStringList answers{first, QString(), second};
    Builder().m_saveFileName = [&](const QString& start) {
        starts.append(start);
        return answers.takeFirst();
    };
    Builder().OnSaveRule();
    Builder().OnSaveRule();  // cancelled: the folder stays
    Builder().OnSaveRule();
    // The first save starts in the data folder and goes to "sub/", so the second starts there. The
    // second is cancelled and changes nothing, so the third starts in "sub/" as well.
    EXPECT_EQ(starts, (QStringList{NPublic::GetDataFolder(), PathOf(u"sub/"_qs), PathOf(u"sub/"_qs)}));
    EXPECT_NE(starts[0], NPublic::GetProgramFolder() + u"favorite"_qs);
    EXPECT_EQ(testutil::ReadFile(second), StringArchive::StoreStringArray({kPrefixRule}));
}

TEST_F(SaveAndStatusTest, TheStatusFollowsALoadedJobFile)
{
    AddRows({u"/p/one"_qs, u"/p/two"_qs});
    SetRules({kPrefixRule});
    const QString path = PathOf(u"batch.cvn"_qs);
    ASSERT_TRUE(frame->Jobs().Save(path));
    // Rows and rules are emptied and the empty hint is confirmed, so the texts checked after
    // loading can only come from the load.
    List().DeleteAllItems();
    SetRules({});
    frame->UpdateStatusText();
    ASSERT_EQ(Hint(), kEmptyHint);

    frame->Jobs().Load(path, false);
    EXPECT_EQ(Counts(), u"2 files, 1 rules."_qs);
    EXPECT_TRUE(Hint().startsWith(u"2 file(s) are ready"_qs)) << Hint().toStdString();
    Settle();
    EXPECT_TRUE(Hint().startsWith(u"2 file(s) are ready"_qs)) << Hint().toStdString();
}

TEST_F(SaveAndStatusTest, TheStatusFollowsARun)
{
    AddRows({MakeFile(u"a.txt"_qs), MakeFile(u"b.txt"_qs)});
    SetRules({kPrefixRule});
    // The rows and rules were put straight into the controls, so the test asks for the status
    // update itself.
    frame->UpdateStatusText();
    ASSERT_TRUE(Hint().startsWith(u"2 file(s) are ready"_qs)) << Hint().toStdString();

    Command(ID_PREVIEW_RENAME);
    // A preview renames nothing, so the hint still says the files are ready; only the real run
    // below switches it to the Undo text.
    EXPECT_TRUE(Hint().startsWith(u"2 file(s) are ready"_qs)) << Hint().toStdString();
    Command(ID_START_RENAME);
    EXPECT_TRUE(Exists(u"new_a.txt"_qs));
    EXPECT_EQ(Hint(), u"Files have been renamed. You can use \"Undo\" to cancel this change."_qs);
    Settle();
    EXPECT_EQ(Hint(), u"Files have been renamed. You can use \"Undo\" to cancel this change."_qs);
}

TEST(FavoriteOrder, TheListShowsRuleFilesInNameOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + u'/';
    // Enough names that the folder's own order is unlikely to be the name order by chance.
    const QStringList made{u"tags.cvr"_qs,     u"Beta.cvr"_qs,    u"alpha.cvr"_qs, u"photo 10.cvr"_qs, u"Delta.cvr"_qs,
                           u"photo 02.cvr"_qs, u"charlie.cvr"_qs, u"Echo.cvr"_qs,  u"zulu.cvr"_qs,     u"kilo.cvr"_qs};
    for (const QString& name : made) ASSERT_TRUE(StringArchive::StoreStringArrayFile(folder + name, {kPrefixRule}));

    QListWidget list;
    Favorites::FillList(&list, Favorites::EnumerateRuleFiles(folder), u"all"_qs, QString());
    QStringList shown;
    for (int i = 0; i < list.count(); ++i) shown.append(list.item(i)->text());
    // The names appear without extension and in lower case. Sorting ignores case: plain byte order
    // would put "Beta", "Delta" and "Echo" before "alpha".
    EXPECT_EQ(shown, (QStringList{u"alpha"_qs, u"beta"_qs, u"charlie"_qs, u"delta"_qs, u"echo"_qs, u"kilo"_qs,
                                  u"photo 02"_qs, u"photo 10"_qs, u"tags"_qs, u"zulu"_qs}));
}

}  // namespace
