// The run's results as the file list keeps them: each outcome's text in the result column, the
// list's model showing the text of the state it holds, and the state a rename, an undo and a
// job file leave in the rows.
#include "run_fixture.h"

#include <cerrno>

#include "panes/FileListCtrl.h"
#include "run/RowResult.h"

namespace {

using Outcome = RowResult::Outcome;

TEST(RowResultTest, EachOutcomeShowsItsText)
{
    const struct {
        RowResult result;
        QString text;
    } cases[] = {
        {RowResult::Of(Outcome::None), QString()},
        {RowResult::Of(Outcome::PreviewOk), u"Preview OK"_qs},
        {RowResult::Of(Outcome::Renamed), u"Rename success"_qs},
        {RowResult::Of(Outcome::RenameFailed, ENOMEM), u"Rename failed, [12]Cannot allocate memory"_qs},
        {RowResult::Of(Outcome::RenameFailed, EEXIST), u"Rename failed, [17]File exists"_qs},
        {RowResult::Of(Outcome::NotChanged), u"File not changed"_qs},
        {RowResult::Of(Outcome::Undone), u"Undo successfully"_qs},
        // The move's errno shows as the file exception's cause.
        {RowResult::Of(Outcome::UndoRefused, ENOENT), u"Undo failed, exception: 2"_qs},
        {RowResult::Of(Outcome::UndoRefused, EEXIST), u"Undo failed, exception: 5"_qs},
        {RowResult::Of(Outcome::UndoLost, ENOENT), u"Undo failed, error: 2"_qs},
        {RowResult::FromText(u"Rename failed, as saved"_qs), u"Rename failed, as saved"_qs},
        {RowResult::FromText(QString()), QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result.Text(), c.text) << c.text.toStdString();
    EXPECT_EQ(RowResult::FromText(QString()), RowResult());
}

TEST(RowResultTest, ModelKeepsTheStateAndShowsItsText)
{
    FileListModel model;
    model.InsertRow(0, u"/a/x.txt"_qs);
    model.InsertRow(1, u"/a/y.txt"_qs);
    ASSERT_TRUE(model.SetResult(0, RowResult::Of(Outcome::RenameFailed, ENOMEM)));
    ASSERT_TRUE(model.SetText(1, 2, u"Preview OK"_qs));

    EXPECT_EQ(model.Result(0), RowResult::Of(Outcome::RenameFailed, ENOMEM));
    EXPECT_EQ(model.Text(0, 2), u"Rename failed, [12]Cannot allocate memory"_qs);
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), u"Rename failed, [12]Cannot allocate memory"_qs);
    // A text set as such is kept as that text.
    EXPECT_EQ(model.Result(1), RowResult::FromText(u"Preview OK"_qs));
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), u"Preview OK"_qs);

    // Removing a row takes its result with it; a row out of range has none.
    ASSERT_TRUE(model.RemoveRows(0, 1));
    EXPECT_EQ(model.Text(0, 2), u"Preview OK"_qs);
    EXPECT_EQ(model.Result(1), RowResult());
    EXPECT_FALSE(model.SetResult(1, RowResult::Of(Outcome::Renamed)));
}

class RowResultRunTest : public RunFixture {
protected:
    QList<RowResult> Results()
    {
        QList<RowResult> results;
        for (int row = 0; row < List().GetItemCount(); ++row) results.append(List().GetItemResult(row));
        return results;
    }
};

TEST_F(RowResultRunTest, RenameUndoAndJobFileLeaveTheirStateInTheRows)
{
    // "b.txt" would become "new_b.txt", which is there already.
    AddRows({MakeFile(u"a.txt"_qs), MakeFile(u"b.txt"_qs, "b"), MakeFile(u"c.txt"_qs)});
    MakeFile(u"new_b.txt"_qs, "occupied");
    SetRules({u"FileName prefix \"new_\""_qs});

    Command(ID_START_RENAME);
    EXPECT_EQ(Results(),
              (QList<RowResult>{RowResult::Of(Outcome::Renamed), RowResult::Of(Outcome::RenameFailed, EEXIST),
                                RowResult::Of(Outcome::Renamed)}));

    // Saved and loaded again, the rows keep their texts.
    const QString job = PathOf(u"job.cvn"_qs);
    ASSERT_TRUE(frame->Jobs().Save(job));
    const QStringList texts = Column(2);
    List().DeleteAllItems();
    frame->Jobs().Load(job, false);
    EXPECT_EQ(Column(2), texts);
    EXPECT_EQ(List().GetItemResult(1), RowResult::FromText(texts[1]));

    // The failed row has no new name and its file is still in place: its undo is refused and both
    // files stay.
    Command(ID_UNDO_RENAME);
    EXPECT_EQ(Results(), (QList<RowResult>{RowResult::Of(Outcome::Undone), RowResult::Of(Outcome::UndoRefused, EEXIST),
                                           RowResult::Of(Outcome::Undone)}));
    EXPECT_EQ(Column(2),
              (QStringList{u"Undo successfully"_qs, u"Undo failed, exception: 5"_qs, u"Undo successfully"_qs}));
    EXPECT_EQ(Content(u"b.txt"_qs), "b");
    EXPECT_EQ(Content(u"new_b.txt"_qs), "occupied");

    // Reload clears the results.
    Command(ID_RELOAD_FILELIST);
    EXPECT_EQ(Results(), QList<RowResult>(3, RowResult()));
}

}  // namespace
