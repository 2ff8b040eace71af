// The favourites list: which rule files are listed under a category, how their names show, and
// loading the chosen ones into the rule list; then the same through the main frame's panes and
// ribbon combo box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>

#include "frame/ChildView.h"
#include "frame/Corvale4App.h"
#include "panes/Favorites.h"
#include "frame/MainFrame.h"
#include "MainFrameTestAccess.h"
#include "frame/Resource.h"
#include "RibbonBar.h"
#include "RibbonStatusBar.h"
#include "rules/RuleBuilder.h"
#include "engine/StringArchive.h"
#include "TestUtil.h"

namespace {

// Gives the row texts from top to bottom, so one comparison checks both which names are listed and
// their order.
QStringList Items(const QListWidget& list)
{
    QStringList items;
    for (int i = 0; i < list.count(); ++i) items.append(list.item(i)->text());
    return items;
}

// One listing to check. The file names are handed straight to FillList, so no folder is read and
// each case fixes the order itself, which matters for the prefix cases.
struct ListCase {
    const char* name;
    QStringList files;  // in the order the folder lists them
    const char* category;
    QStringList expected;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of the raw bytes of the struct.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

// The plain tests below share this suite name without a clash, because the parameterized ones are
// registered under the prefix Categories/.
class FavoriteNames : public ::testing::TestWithParam<ListCase> {};

TEST_P(FavoriteNames, ListedUnderTheCategory)
{
    const ListCase& c = GetParam();
    QListWidget list;
    // A row from before the fill must be gone afterwards; if FillList only appended, every case
    // would fail on this extra name.
    list.addItem(u"left over"_qs);
    Favorites::FillList(&list, c.files, QString::fromUtf8(c.category), QString());
    EXPECT_EQ(Items(list), c.expected);
    EXPECT_TRUE(list.selectedItems().isEmpty());
}

// The word is looked for in the name without its extension, so "cvr" finds nothing in "Dates.cvr".
// A name is left out when one listed before it begins with it: after "abc - copy" the shorter
// "abc" is dropped, while in the reverse order both stay. The outcome therefore depends on the
// order of the files.
INSTANTIATE_TEST_SUITE_P(
    Categories, FavoriteNames,
    ::testing::Values(
        ListCase{"all", {u"Dates.cvr"_qs, u"Mp3 Tags.cvr"_qs}, "all", {u"dates"_qs, u"mp3 tags"_qs}},
        ListCase{"all_in_capitals", {u"Dates.cvr"_qs}, "ALL", {u"dates"_qs}},
        ListCase{"word_in_any_case",
                 {u"Dates.cvr"_qs, u"MP3 Tags.cvr"_qs, u"mp3 bitrate.cvr"_qs, u"Music.cvr"_qs},
                 "mp3",
                 {u"mp3 tags"_qs, u"mp3 bitrate"_qs}},
        ListCase{"match_only_in_the_extension", {u"Dates.cvr"_qs, u"Mp3 Tags.CVR"_qs}, "cvr", {}},
        ListCase{"free_text", {u"Dates.cvr"_qs, u"Mp3 Tags.cvr"_qs}, "tags", {u"mp3 tags"_qs}},
        ListCase{"no_match", {u"Dates.cvr"_qs}, "zebra", {}},
        ListCase{
            "prefix_listed_first_hides_the_shorter", {u"abc - copy.cvr"_qs, u"abc.cvr"_qs}, "all", {u"abc - copy"_qs}},
        ListCase{"shorter_listed_first_keeps_both",
                 {u"abc.cvr"_qs, u"ABC - copy.cvr"_qs},
                 "all",
                 {u"abc"_qs, u"abc - copy"_qs}},
        ListCase{"prefix_test_ignores_case", {u"Photo Date.cvr"_qs, u"photo.cvr"_qs}, "all", {u"photo date"_qs}},
        ListCase{"empty_folder", {}, "all", {}}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

TEST(FavoriteNames, DisplayNameDropsTheLastFourCharactersWhateverTheyAre)
{
    EXPECT_EQ(Favorites::DisplayName(u"Dates.CVR"_qs), u"dates"_qs);
    EXPECT_EQ(Favorites::DisplayName(u"a.cvr"_qs), u"a"_qs);
    // Three characters are fewer than the four to be dropped, so the result is empty.
    EXPECT_EQ(Favorites::DisplayName(u"cvr"_qs), QString());
}

TEST(FavoriteNames, NameToSelectIsSelectedWithoutReportingAChange)
{
    QListWidget list;
    int changes = 0;
    QObject::connect(&list, &QListWidget::itemSelectionChanged, [&] { ++changes; });
    Favorites::FillList(&list, {u"one.cvr"_qs, u"two.cvr"_qs}, u"all"_qs, u"two"_qs);
    ASSERT_EQ(list.selectedItems().size(), 1);
    EXPECT_EQ(list.selectedItems()[0]->text(), u"two"_qs);
    // Selecting a row reports a change of its own, so the counter is set back to zero before the
    // refill. The refill then has to drop a standing selection without a signal.
    list.item(0)->setSelected(true);
    changes = 0;
    Favorites::FillList(&list, {u"one.cvr"_qs}, u"all"_qs, QString());
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(list.selectedItems().isEmpty());
}

// Works in a temporary folder of its own for each test, removed with the fixture.
class FavoriteFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Paths are built by plain concatenation, so the folder has to end in a slash.
        folder = dir.path() + u'/';
    }
    // A failed assertion leaves only this helper; the calling test carries on without the file.
    void Rule(const QString& name, const QStringList& lines)
    {
        ASSERT_TRUE(StringArchive::StoreStringArrayFile(folder + name, lines));
    }

    QTemporaryDir dir;
    QString folder;
};

TEST_F(FavoriteFolder, OnlyRuleFilesAreEnumerated)
{
    Rule(u"one.cvr"_qs, {});
    Rule(u"Two.CVR"_qs, {});
    Rule(u"three.txt"_qs, {});
    Rule(u"four.cvr.bak"_qs, {});
    // A directory and a symbolic link, both with the right extension, check that the kind of entry
    // counts as well as the name.
    ASSERT_TRUE(QDir(folder).mkdir(u"folder.cvr"_qs));
    ASSERT_TRUE(QFile::link(folder + u"one.cvr"_qs, folder + u"link.cvr"_qs));
    QStringList names = Favorites::EnumerateRuleFiles(folder);
    // Sorting makes the check independent of the order in which the folder is read. Capitals sort
    // before small letters, hence "Two.CVR" first.
    names.sort();
    EXPECT_EQ(names, (QStringList{u"Two.CVR"_qs, u"one.cvr"_qs}));
    EXPECT_TRUE(Favorites::EnumerateRuleFiles(folder + u"missing/"_qs).isEmpty());
}

// Listed names are in lower case, so the file's own spelling has to be found again in the folder.
// Without a match the result is still a path, made from the name as given plus ".cvr".
TEST_F(FavoriteFolder, ListedNameFindsItsFileWhateverItsCase)
{
    Rule(u"Mp3 Tags.CVR"_qs, {});
    EXPECT_EQ(Favorites::RuleFilePath(folder, u"mp3 tags"_qs), folder + u"Mp3 Tags.CVR"_qs);
    EXPECT_EQ(Favorites::RuleFilePath(folder, u"gone"_qs), folder + u"gone.cvr"_qs);
}

TEST_F(FavoriteFolder, SelectedFavouritesLoadOneAfterTheOtherInListOrder)
{
    Rule(u"first.cvr"_qs, {u"FileName uppercase all"_qs, u"FileName prefix \"1\""_qs});
    Rule(u"Second.cvr"_qs, {u"FileExtension lowercase all"_qs});
    RuleBuilder builder;
    QList<unsigned> posted;
    // Records the commands the builder posts, so the test can count them without a frame to
    // receive them.
    builder.SetPostCommand([&](unsigned id) { posted.append(id); });
    // A rule that is already there has to disappear: loading replaces the rule list and doesn't
    // add to it.
    builder.SetRuleLines({u"FileName remove all"_qs});

    QListWidget list;
    // The default mode keeps a single row selected, so the loop below would end with the last one
    // only.
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    // "vanished.cvr" is listed but was never written, as if it had been deleted after the listing.
    Favorites::FillList(&list, {u"Second.cvr"_qs, u"first.cvr"_qs, u"vanished.cvr"_qs}, u"all"_qs, QString());
    ASSERT_EQ(Items(list), (QStringList{u"second"_qs, u"first"_qs, u"vanished"_qs}));
    for (int i = 0; i < list.count(); ++i) list.item(i)->setSelected(true);
    Favorites::LoadSelected(&list, folder, builder);
    EXPECT_EQ(builder.GetRuleLines(), (QStringList{u"FileExtension lowercase all"_qs, u"FileName uppercase all"_qs,
                                                   u"FileName prefix \"1\""_qs}));
    // Three rows are selected and two of them have a file; two refresh commands are expected.
    EXPECT_EQ(posted, (QList<unsigned>{ID_REFRESH_STATUS, ID_REFRESH_STATUS}));

    // Loading with nothing selected empties the rule list and posts no command.
    list.clearSelection();
    posted.clear();
    Favorites::LoadSelected(&list, folder, builder);
    EXPECT_TRUE(builder.GetRuleLines().isEmpty());
    EXPECT_TRUE(posted.isEmpty());
}

// Through the main frame: the favourites folder beside the program, the category pane and the
// ribbon's category box.
class FavoriteFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        CCorvale4App::SetRegistryKey(u"Ombrelin"_qs);
        QSettings(u"Ombrelin"_qs, CCorvale4App::GetProfileName()).clear();
        folder = Favorites::GetFavoritesFolder();
        // Has to be asked before mkpath creates the folder, as TearDown removes the folder only if
        // this test made it.
        createdFolder = !QDir(folder).exists();
        ASSERT_TRUE(QDir().mkpath(folder));
        // Names no shipped favourite has, so that the listing shows them alone.
        tag = u"zq%1"_qs.arg(QCoreApplication::applicationPid());
        // Both rule files are written before InitInstance, because the tests expect them in the
        // list as soon as the frame is up.
        ASSERT_TRUE(StringArchive::StoreStringArrayFile(folder + tag + u" Date Stamp.cvr"_qs,
                                                        {u"FileName suffix date Format:yyyy-mm-dd"_qs}));
        ASSERT_TRUE(
            StringArchive::StoreStringArrayFile(folder + tag + u" Upper.cvr"_qs, {u"FileName uppercase all"_qs}));
        ASSERT_TRUE(CCorvale4App::InitInstance());
        frame = CCorvale4App::GetMainWnd();
        ASSERT_TRUE(frame);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp has failed, and then there may be no frame
        // to close.
        if (frame) {
            frame->close();
            // No event loop is running here, so the deferred deletion is carried out by hand
            // before the application is shut down.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            CCorvale4App::ExitInstance(0);
        }
        QFile::remove(folder + tag + u" Date Stamp.cvr"_qs);
        QFile::remove(folder + tag + u" Upper.cvr"_qs);
        // Written by one test only; for the others the removal simply fails and is ignored.
        QFile::remove(folder + tag + u" Saved.cvr"_qs);
        // rmdir removes only an empty folder, so files put there by others keep it in place.
        if (createdFolder) QDir().rmdir(folder);
    }

    RibbonComboBox* Combo() const
    {
        return qobject_cast<RibbonComboBox*>(Inside(frame).Ribbon()->FindByID(ID_COMBO_RULE_FILTER));
    }
    // The filter is case-sensitive and listed names are in lower case, so it works only because
    // the tag has no capitals.
    QStringList Ours() const { return Items(*Inside(frame).FavoriteList()).filter(tag); }

    QString folder;
    bool createdFolder = false;
    QString tag;
    // Becomes null by itself once the window is deleted.
    QPointer<CMainFrame> frame;
};

TEST_F(FavoriteFrame, CategoryComboStartsWithAllAndTheWords)
{
    RibbonComboBox* combo = Combo();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetEditText(), u"all"_qs);
    // Index 26 below is the last of these 27 entries.
    ASSERT_EQ(combo->GetCount(), 27);
    EXPECT_EQ(combo->GetItem(26), u"video"_qs);
    QStringList ours = Ours();
    ours.sort();
    EXPECT_EQ(ours, (QStringList{tag + u" date stamp"_qs, tag + u" upper"_qs}));
}

TEST_F(FavoriteFrame, CategoryPanePutsTheWordIntoTheComboAndFilters)
{
    QListWidget* categories = Inside(frame).CategoryList();
    const QList<QListWidgetItem*> date = categories->findItems(u"date"_qs, Qt::MatchExactly);
    ASSERT_EQ(date.size(), 1);
    // The selection alone sets the box and refilters the list within this call; no events are
    // processed before the checks.
    date[0]->setSelected(true);
    EXPECT_EQ(Combo()->GetEditText(), u"date"_qs);
    EXPECT_EQ(Ours(), QStringList{tag + u" date stamp"_qs});
    // Goes through the whole list, so favourites other than the test's own have to pass the filter
    // too.
    for (int i = 0; i < Inside(frame).FavoriteList()->count(); ++i)
        EXPECT_TRUE(Inside(frame).FavoriteList()->item(i)->text().contains(u"date"_qs));

    // Typed text and the box's command.
    Combo()->SetEditText(u"UPPER"_qs);
    // The command applies the text now in the box, here in capitals although the listed name has
    // none.
    frame->OnCommand(ID_COMBO_RULE_FILTER);
    EXPECT_EQ(Ours(), QStringList{tag + u" upper"_qs});
}

TEST_F(FavoriteFrame, ChoosingFavouritesFillsTheRuleListAndTheStatusCount)
{
    Inside(frame).View()->AddPathToList(u"/tmp/a.txt"_qs, false);
    QListWidget* list = Inside(frame).FavoriteList();
    const QList<QListWidgetItem*> upper = list->findItems(tag + u" upper"_qs, Qt::MatchExactly);
    const QList<QListWidgetItem*> date = list->findItems(tag + u" date stamp"_qs, Qt::MatchExactly);
    ASSERT_EQ(upper.size(), 1);
    ASSERT_EQ(date.size(), 1);
    // The rule list is filled on each selection change. Choosing the date rule first must not
    // decide the order, which follows the rows.
    date[0]->setSelected(true);
    upper[0]->setSelected(true);
    RuleBuilder& builder = Inside(frame).View()->m_ruleBuilder;
    const QStringList both{u"FileName suffix date Format:yyyy-mm-dd"_qs, u"FileName uppercase all"_qs};
    // The rows depend on how the folder was read, so the expected order is worked out from their
    // actual positions.
    const int dateRow = list->row(date[0]);
    const int upperRow = list->row(upper[0]);
    const QStringList expected = dateRow < upperRow ? both : QStringList{both[1], both[0]};
    EXPECT_EQ(builder.GetRuleLines(), expected);
    // The status refresh is a posted command, so it has to be delivered before the count is read.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(Inside(frame).StatusBar()->GetExElement(0)->text(), u"1 files, 2 rules."_qs);

    // A rebuild clears the list's selection but leaves the rule list alone.
    frame->FillFavoriteList(QString());
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_EQ(builder.GetRuleLines().size(), 2);
}

TEST_F(FavoriteFrame, SavedRuleFileAppearsAfterTheBuilderSaysSo)
{
    RuleBuilder& builder = Inside(frame).View()->m_ruleBuilder;
    builder.SetRuleLines({u"FileName lowercase all"_qs});
    // Supplies the path to save under, so OnSaveRule needs no answer from a user.
    builder.m_saveFileName = [&](const QString&) { return Favorites::GetFavoritesFolder() + tag + u" Saved.cvr"_qs; };
    builder.OnSaveRule();
    // The new file isn't listed directly after saving, because the list is refilled by a posted
    // command that runs only when events are processed.
    EXPECT_FALSE(Ours().contains(tag + u" saved"_qs));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Ours().contains(tag + u" saved"_qs));
}

}  // namespace
