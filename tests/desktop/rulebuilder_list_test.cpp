// Editing the rule list (update, remove, move), the view's routing of the builder's buttons, and
// rule files: save, load and append, byte for byte in the rule-file format.
#include "rulebuilder_fixture.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "frame/ChildView.h"
#include "engine/NPublicFolders.h"
#include "frame/Resource.h"
#include "engine/StringArchive.h"

namespace {

// The middle rule is the one with a quoted value, so clicking it gives Row(2) something to show.
// All three differ, so comparing whole lists reveals any change of order.
const QStringList kThree{u"FileName uppercase all"_qs, u"FileName prefix \"a\""_qs, u"FileExtension lowercase all"_qs};

// Adds a temporary folder to the fixture. Googletest builds a fresh fixture object for each test,
// so no test sees rule files written by another, and QTemporaryDir deletes the folder when the
// object goes.
class ListTest : public RuleBuilderFixture {
protected:
    void SetUp() override
    {
        RuleBuilderFixture::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no path is built on a
        // folder that could not be created.
        ASSERT_TRUE(dir.isValid());
    }
    QString Path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

TEST_F(ListTest, UpdateReplacesTheSelectedLineInPlace)
{
    builder->SetRuleLines(kThree);
    ClickLine(1);
    // Clicking the line has split it back into the rows, with the quotes stripped from the value.
    EXPECT_EQ(Row(2)->GetWindowText(), u"a"_qs);
    Type(Row(2), u"b"_qs);
    Update();
    EXPECT_EQ(Lines(), (QStringList{kThree[0], u"FileName prefix \"b\""_qs, kThree[2]}));
    // The replaced line does not stay selected, so a second Update would have no target.
    EXPECT_EQ(SelectedLine(), -1);
    EXPECT_EQ(posted, QList<unsigned>{ID_REFRESH_STATUS});
}

TEST_F(ListTest, UpdateWithIncompleteRowsDeletesTheLineAndAddsNothing)
{
    builder->SetRuleLines(kThree);
    ClickLine(1);
    Pick(Row(1), u"suffix"_qs);  // no value chosen
    Update();
    // The selected line goes even though the rows gave no rule to put in its place; the user gets
    // one message and no status refresh is posted.
    EXPECT_EQ(Lines(), (QStringList{kThree[0], kThree[2]}));
    EXPECT_EQ(messages, QStringList{u"Please complete the renaming rule before adding it to the list."_qs});
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(ListTest, WithoutASelectionEditingDoesNothing)
{
    builder->SetRuleLines(kThree);
    Pick(Row(0), u"FileName"_qs);
    Pick(Row(1), u"uppercase"_qs);
    // The two picks above already form a complete rule, as "FileName uppercase all" needs no
    // further choice. What stops Update here is therefore the missing selection and not an
    // unfinished row.
    for (unsigned id : {ID_UPDATE_RULE, IDC_REMOVE_RULE, ID_RULE_MOVE_UP, ID_RULE_MOVE_DOWN}) Click(id);
    EXPECT_EQ(Lines(), kThree);
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ListTest, RemoveDeletesTheSelectedLineAndLeavesNoSelection)
{
    builder->SetRuleLines(kThree);
    ClickLine(0);
    Click(IDC_REMOVE_RULE);
    EXPECT_EQ(Lines(), (QStringList{kThree[1], kThree[2]}));
    EXPECT_EQ(SelectedLine(), -1);
    // Removing posts exactly one status refresh, as a successful Update does; the moves post none.
    EXPECT_EQ(posted, QList<unsigned>{ID_REFRESH_STATUS});
}

TEST_F(ListTest, MovesKeepTheMovedLineSelectedAndStopAtTheEnds)
{
    builder->SetRuleLines(kThree);
    ClickLine(0);
    // Kept to show later that moving the line does not refill the rows.
    const QString target = Row(0)->GetWindowText();
    Click(ID_RULE_MOVE_UP);  // up on the first line
    EXPECT_EQ(Lines(), kThree);
    Click(ID_RULE_MOVE_DOWN);
    EXPECT_EQ(Lines(), (QStringList{kThree[1], kThree[0], kThree[2]}));
    // The selection travels with the line: from 0 to 1 here, to 2 with the next move, and back to
    // 1 after the final move up. Each click thus acts on the same rule without selecting it again.
    EXPECT_EQ(SelectedLine(), 1);
    Click(ID_RULE_MOVE_DOWN);
    EXPECT_EQ(SelectedLine(), 2);
    Click(ID_RULE_MOVE_DOWN);  // down on the last line
    EXPECT_EQ(Lines(), (QStringList{kThree[1], kThree[2], kThree[0]}));
    Click(ID_RULE_MOVE_UP);
    EXPECT_EQ(Lines(), (QStringList{kThree[1], kThree[0], kThree[2]}));
    EXPECT_EQ(SelectedLine(), 1);
    EXPECT_TRUE(posted.isEmpty());
    // The rows were read from the clicked line only.
    EXPECT_EQ(Row(0)->GetWindowText(), target);
    // kThree[0] and kThree[1] both start with FileName, so Row(0) could not tell them apart; this
    // row would read "prefix" if the neighbour had been loaded.
    EXPECT_EQ(Row(1)->GetWindowText(), u"uppercase"_qs);
}

TEST_F(ListTest, AddedLineIsNotSelectedAndTheSelectionStaysOnItsLine)
{
    builder->SetRuleLines(kThree);
    ClickLine(2);
    Pick(Row(0), u"FileName"_qs);
    Pick(Row(1), u"lowercase"_qs);
    Add();
    EXPECT_EQ(Lines().size(), 4);
    EXPECT_EQ(Lines()[3], u"FileName lowercase all"_qs);
    EXPECT_EQ(SelectedLine(), 2);
}

// The view's command routing reaches the same operations.
struct ViewHost {
    // The second callable captures this, so the host has to outlive any view that uses it. The
    // test below declares the host before the view, which makes the view go first.
    ChildViewHost Calls()
    {
        return {[] { return false; }, [this](int nID) { posted.append(nID); }, {}, {}};
    }
    QList<int> posted;
};

TEST(RuleBuilderInView, ViewRoutesTheBuilderButtonsAndTellsItTheSelectedFile)
{
    // Stored before the view is constructed, so the view finds the builder switched on whenever it
    // reads the setting.
    QSettings().setValue(u"Workspace/ShowRuleBuilder"_qs, 1);
    ViewHost host;
    CChildView view;
    view.SetHost(host.Calls());
    view.resize(1000, 600);
    view.m_nRibbonStep = 1;
    view.LayoutChildren(true);
    RuleBuilder& builder = view.m_ruleBuilder;
    // The view is never shown, so isVisible() would be false here; isVisibleTo() asks whether the
    // builder would appear once its parent does.
    EXPECT_TRUE(view.m_ruleBuilder.isVisibleTo(&view));
    EXPECT_LE(builder.geometry().bottom(), view.m_fileList.geometry().top());
    QStringList shown;
    // Collects the messages, so the counts below tell which commands complained.
    builder.m_messageBox = [&](const QString& text) { shown.append(text); };

    EXPECT_TRUE(view.OnCmdMsg(ID_ADD_RULE, CmdCode::Command, nullptr));  // Add with nothing chosen
    EXPECT_EQ(shown.size(), 1);
    builder.SetRuleLines(kThree);
    RuleBuilderTestAccess::RuleList(builder)->setCurrentRow(0);
    // The selection follows the line to row 1 and back to row 0, which is why the later remove
    // takes kThree[0] and leaves the other two.
    EXPECT_TRUE(view.OnCmdMsg(ID_RULE_MOVE_DOWN, CmdCode::Command, nullptr));
    EXPECT_EQ(builder.GetRuleLines(), (QStringList{kThree[1], kThree[0], kThree[2]}));
    EXPECT_TRUE(view.OnCmdMsg(ID_RULE_MOVE_UP, CmdCode::Command, nullptr));
    EXPECT_EQ(builder.GetRuleLines(), kThree);
    EXPECT_TRUE(view.OnCmdMsg(IDC_REMOVE_RULE, CmdCode::Command, nullptr));
    EXPECT_EQ(builder.GetRuleLines(), (QStringList{kThree[1], kThree[2]}));
    // One entry after a failed add, two moves and a removal: only the removal asked for a refresh.
    EXPECT_EQ(host.posted, QList<int>{ID_REFRESH_STATUS});
    builder.ClearRules();
    EXPECT_TRUE(view.OnCmdMsg(IDC_SAVE_RULE, CmdCode::Command, nullptr));  // Save with an empty list
    EXPECT_EQ(shown.size(), 2);
    // With no lines left Update has nothing to change, yet the view still reports the command as
    // handled.
    EXPECT_TRUE(view.OnCmdMsg(ID_UPDATE_RULE, CmdCode::Command, nullptr));

    view.AddPathToList(u"/tmp/one.txt"_qs, false);
    view.AddPathToList(u"/tmp/two.txt"_qs, false);
    view.OnItemChangedFileList(1);
    EXPECT_EQ(RuleBuilderTestAccess::SelectedFile(builder), u"/tmp/two.txt"_qs);
}

// ---------------------------------------------------------------------------------------------
// Rule files

TEST_F(ListTest, SaveWithAnEmptyListAsksForRulesFirst)
{
    // A usable answer is ready, so the empty saveStart below shows that no file name was ever
    // asked for.
    saveAnswer = Path(u"x.cvr"_qs);
    Click(IDC_SAVE_RULE);
    EXPECT_EQ(
        messages,
        QStringList{u"Please add some renaming command using the combo box and then you can save it to file."_qs});
    EXPECT_TRUE(saveStart.isEmpty());
    EXPECT_FALSE(QFile::exists(Path(u"x.cvr"_qs)));
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(ListTest, SaveWritesTheLinesAsOneArrayAndRefreshesTheFavourites)
{
    // These lines try text outside ASCII and a length of 256, which would wrap to 0 if it were
    // kept in eight bits. The last one is no rule at all, so saving must store lines as they are
    // without parsing them.
    const QStringList lines{u"FileName prefix \"été_\""_qs, u"FileName suffix \"日本\""_qs, QString(256, u'x')};
    builder->SetRuleLines(lines);
    saveAnswer = Path(u"mine.cvr"_qs);
    Click(IDC_SAVE_RULE);
    EXPECT_EQ(saveStart, NPublic::GetDataFolder());
    EXPECT_EQ(testutil::ReadFile(saveAnswer), StringArchive::StoreStringArray(lines));
    EXPECT_EQ(posted, QList<unsigned>{ID_REFRESH_FAVORITES});
    EXPECT_TRUE(messages.isEmpty());
    // QDir::Hidden is needed because a temporary file whose name starts with a dot would otherwise
    // go uncounted.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() == 1);  // no temporary left

    // Read back into an empty list: the same lines in the same order.
    builder->ClearRules();
    posted.clear();
    builder->AppendRuleFile(saveAnswer);
    EXPECT_EQ(Lines(), lines);
    EXPECT_EQ(posted, QList<unsigned>{ID_REFRESH_STATUS});
}

TEST_F(ListTest, SavingOverAConfirmedFileReplacesItWhole)
{
    const QString path = Path(u"old.cvr"_qs);
    // The old content is far longer than the new, so a write that did not truncate would leave a
    // tail of "z" bytes and fail the comparison.
    ASSERT_TRUE(testutil::WriteFile(path, QByteArray(4000, 'z')));
    builder->SetRuleLines({u"FileName uppercase all"_qs});
    saveAnswer = path;
    Click(IDC_SAVE_RULE);
    EXPECT_EQ(testutil::ReadFile(path), StringArchive::StoreStringArray({u"FileName uppercase all"_qs}));
}

TEST_F(ListTest, CancelledSaveWritesNothingAndAFailedOneIsReported)
{
    builder->SetRuleLines(kThree);
    // An empty answer stands for a cancelled dialog; not even the favourites refresh is posted
    // then.
    saveAnswer.clear();
    Click(IDC_SAVE_RULE);
    EXPECT_TRUE(posted.isEmpty());

    // The parent folders do not exist, so the file cannot be created. The favourites refresh is
    // posted even after this failure, and the message names the path.
    saveAnswer = Path(u"missing/folder/x.cvr"_qs);
    Click(IDC_SAVE_RULE);
    EXPECT_FALSE(QFile::exists(saveAnswer));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(saveAnswer)) << messages[0].toStdString();
    EXPECT_EQ(posted, QList<unsigned>{ID_REFRESH_FAVORITES});
}

TEST_F(ListTest, ShippedRuleFileSavesBackByteForByte)
{
    const QString shipped = QStringLiteral(CORVALE_BIN_DIR "/favorite/date prefix.cvr");
    const QByteArray bytes = testutil::ReadFile(shipped);
    // Stops here if nothing could be read, so that the last comparison cannot succeed on two empty
    // arrays.
    ASSERT_FALSE(bytes.isEmpty());
    builder->AppendRuleFile(shipped);
    EXPECT_EQ(Lines().size(), 2);
    saveAnswer = Path(u"copy.cvr"_qs);
    Click(IDC_SAVE_RULE);
    EXPECT_EQ(testutil::ReadFile(saveAnswer), bytes);
}

TEST_F(ListTest, AppendAddsAfterTheListSelectsLineZeroAndReadsItBack)
{
    const QString path = Path(u"two.cvr"_qs);
    ASSERT_TRUE(StringArchive::StoreStringArrayFile(
        path, {u"FileName suffix digit Length:3:5+2"_qs, u"FileExtension uppercase all"_qs}));
    builder->SetRuleLines({u"PictureEdit Flip Horizontal"_qs});
    builder->AppendRuleFile(path);
    EXPECT_EQ(Lines(), (QStringList{u"PictureEdit Flip Horizontal"_qs, u"FileName suffix digit Length:3:5+2"_qs,
                                    u"FileExtension uppercase all"_qs}));
    EXPECT_EQ(SelectedLine(), 0);
    EXPECT_EQ(Row(0)->GetWindowText(), u"PictureEdit"_qs);
    EXPECT_EQ(Row(2)->GetWindowText(), u"Horizontal"_qs);
    EXPECT_EQ(posted, QList<unsigned>{ID_REFRESH_STATUS});

    builder->ClearRules();
    builder->AppendRuleFile(path);
    EXPECT_EQ(Row(0)->GetWindowText(), u"FileName"_qs);
    EXPECT_EQ(Row(1)->GetWindowText(), u"suffix"_qs);
    EXPECT_EQ(Row(3)->GetWindowText(), u"3"_qs);
    EXPECT_EQ(Row(4)->GetWindowText(), u"5"_qs);
    EXPECT_EQ(Row(5)->GetWindowText(), u"2"_qs);
}

TEST_F(ListTest, AppendingAnEmptyArrayStillReadsLineZeroBack)
{
    const QString path = Path(u"empty.cvr"_qs);
    ASSERT_TRUE(StringArchive::StoreStringArrayFile(path, {}));
    builder->SetRuleLines({u"FileName lowercase all"_qs});
    builder->AppendRuleFile(path);
    EXPECT_EQ(Lines(), QStringList{u"FileName lowercase all"_qs});
    EXPECT_EQ(SelectedLine(), 0);
    EXPECT_EQ(Row(1)->GetWindowText(), u"lowercase"_qs);
    EXPECT_EQ(posted, QList<unsigned>{ID_REFRESH_STATUS});
}

TEST_F(ListTest, UnreadableFileAddsNothingAndADamagedOneSaysSo)
{
    builder->SetRuleLines(kThree);
    builder->AppendRuleFile(Path(u"absent.cvr"_qs));
    EXPECT_EQ(Lines(), kThree);
    // A file that cannot be opened is passed over silently, so the single message counted further
    // down belongs to the damaged one.
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(posted.isEmpty());

    // Two strings announced, one present: nothing of it is appended.
    const QString damaged = Path(u"damaged.cvr"_qs);
    // The three lines hold 68 characters between them, so 30 bytes cannot contain the whole array
    // and reading must run out of data.
    ASSERT_TRUE(testutil::WriteFile(damaged, StringArchive::StoreStringArray(kThree).left(30)));
    builder->AppendRuleFile(damaged);
    EXPECT_EQ(Lines(), kThree);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(damaged));
    EXPECT_TRUE(posted.isEmpty());
}

}  // namespace
