// The ribbon built from the desktop's description: layout, labels, images, prompts and key tips.
#include <gtest/gtest.h>

#include "frame/Resource.h"
#include "RibbonBar.h"
#include "RibbonIcons.h"
#include "TestUtil.h"

namespace {

class RibbonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitDesktopResources();
        ASSERT_TRUE(ribbon.LoadFromXML(QStringLiteral(":/resources/ribbon.xml"), LoadResString));
        ribbon.resize(1200, ribbon.sizeHint().height());
        ribbon.show();
    }

    static QList<unsigned> Ids(const QList<RibbonElement*>& elements)
    {
        QList<unsigned> ids;
        for (const RibbonElement* e : elements) ids.append(e->GetID());
        return ids;
    }

    const RibbonPanel* Panel(int category, int panel) const
    {
        return ribbon.GetCategory(category)->GetPanels().value(panel);
    }

    RibbonBar ribbon;
};

// Records the commands and category changes that the ribbon reports.
struct Recorder {
    explicit Recorder(RibbonBar& ribbon)
    {
        QObject::connect(&ribbon, &RibbonBar::command, [this](unsigned id) { commands.append(id); });
        QObject::connect(&ribbon, &RibbonBar::categoryChanged, [this] { ++categoryChanges; });
    }
    QList<unsigned> commands;
    int categoryChanges = 0;
};

TEST_F(RibbonTest, CategoriesAndPanelsAreTheTwoSteps)
{
    ASSERT_EQ(ribbon.GetCategoryCount(), 2);
    EXPECT_EQ(ribbon.GetCategory(0)->GetName(), u"Step 1: Select files to rename"_qs);
    EXPECT_EQ(ribbon.GetCategory(1)->GetName(), u"Step 2: Set rules and start renaming"_qs);
    EXPECT_EQ(ribbon.GetActiveCategoryIndex(), 0);

    ASSERT_EQ(ribbon.GetCategory(0)->GetPanels().size(), 2);
    EXPECT_EQ(Panel(0, 0)->GetName(), u"View"_qs);
    EXPECT_EQ(Ids(Panel(0, 0)->GetElements()), (QList<unsigned>{32772, 32773, 59393, 32811, 32812, 32831}));
    EXPECT_EQ(Panel(0, 1)->GetName(), u"Command"_qs);
    EXPECT_EQ(Ids(Panel(0, 1)->GetElements()),
              (QList<unsigned>{32781, 32784, 32789, 32787, 32788, 32791, 32792, 32816, 57601, 57603}));
    EXPECT_EQ(Panel(0, 1)->GetGroupCount(), 3);

    ASSERT_EQ(ribbon.GetCategory(1)->GetPanels().size(), 3);
    EXPECT_EQ(Panel(1, 0)->GetName(), u"View"_qs);
    EXPECT_EQ(Ids(Panel(1, 0)->GetElements()), (QList<unsigned>{32810, 32830, 32780}));
    EXPECT_EQ(Panel(1, 1)->GetName(), u"Renaming Rule Categories"_qs);
    EXPECT_EQ(Ids(Panel(1, 1)->GetElements()), (QList<unsigned>{0, 32809, 32832}));
    EXPECT_EQ(Panel(1, 1)->GetElements()[0]->GetText(), u"Select or type below to search for favorite rules:"_qs);
    EXPECT_EQ(Panel(1, 2)->GetName(), u"Command"_qs);
    EXPECT_EQ(Ids(Panel(1, 2)->GetElements()), (QList<unsigned>{32793, 32794, 32795, 32787, 32788, 32784, 32816}));
}

TEST_F(RibbonTest, ElementsCarryTheirLabelsImagesAndPrompts)
{
    const struct {
        unsigned id;
        QString label;
        int image;
        QString description;
        QString tooltip;
    } cases[] = {
        {32781, u"Add To Rename"_qs, 11, u"Add the select file or folder to the file list for renaming"_qs,
         u" Add File"_qs},
        {32784, u"Remove From List"_qs, 12, u"Remove the selected item from the file list"_qs,
         u"Remove Select File"_qs},
        {32789, u"Clear File List"_qs, 15, u"Empty the file list"_qs, u"Empty List"_qs},
        {32787, u"Move File Up"_qs, 19, u"Move the selected file or folder up, so it will be renamed earlier"_qs,
         u"Move File Up"_qs},
        {32788, u"Move File Down"_qs, 20, u"Move the selected file or folder down, so it will be renamed later"_qs,
         u"Move File Down"_qs},
        {32791, u"Select All Files"_qs, 25, u"Select all the items in the list"_qs, u"Select All Items"_qs},
        {32792, u"Invert Selection"_qs, 26, u"Invert the selections in the list"_qs, u"Invert Selection"_qs},
        {32816, u"Reload File List"_qs, 21, QString(), u"Reload Files"_qs},
        {57601, u"Load Profile"_qs, 29,
         u"Load the file list, renaming rules and undo state from a presaved profile file."_qs,
         u"Load Corvale Profile"_qs},
        {57603, u"Save To Profile"_qs, 28,
         u"Save the current file list, rules, and even the undo state to a profile file"_qs, u"Save To Profile"_qs},
        {32793, u"Preview Renaming"_qs, 27, u"Preview the renaming result, not really change the files or folders"_qs,
         u"Preview Renaming Result"_qs},
        {32794, u"Start Renaming"_qs, 13,
         u"Start rename the files and folders in the file list using the selected renaming rules"_qs,
         u"Start Renaming files"_qs},
        {32795, u"Undo Renaming"_qs, 16, u"Roll back the renamed files and folders to their original names"_qs,
         u"Undo Renaming"_qs},
        {32772, u"Show Folder Tree"_qs, -1, u"Show or hide the folder tree"_qs, u"Toggle Folder Tree"_qs},
        {32773, u"Show File Browser"_qs, -1, u"Show or hide the file browser"_qs, u"Toggle File Browser"_qs},
        {59393, u"Show Status Bar"_qs, -1, u"Show or hide the status bar"_qs, u"Toggle Status Bar"_qs},
        {32811, u"Show Picture Preview"_qs, -1, u"Show or hide the media file view window"_qs,
         u"Toggle Media File View Window"_qs},
        {32812, u"Show File Property Info"_qs, -1, u"Show or hide the file property info window"_qs,
         u"Toggle Media File Info Window"_qs},
        {32831, u"Add files in sub folders"_qs, -1, u"Recursively add files in all sub folders."_qs,
         u"Toggle Add Files in Sub Folders."_qs},
        {32810, u"Show Favorite Renaming Rules"_qs, -1, u"Show or hide the favorite renaming rule list"_qs,
         u"Toggle Favorite Rule List"_qs},
        {32830, u"Show Renaming Rule Builder"_qs, -1, u"Show Renaming Rule Builder"_qs,
         u"Toggle The Renaming Rule Builder"_qs},
        {32780, u"Enable Shell Menu"_qs, -1, u"Enable the shell context menu feature"_qs, u"Toggle Shell Menu"_qs},
        {32809, u"Rule Category"_qs, 23, u"Select Renaming Rule Category"_qs, u"Rule Category"_qs},
        {32832, u"Show category list of renaming rules"_qs, -1,
         u"Show The Rule Category List To Select Renaming Rule Category"_qs,
         u"Show category list of renaming rules"_qs},
    };
    for (const auto& c : cases) {
        const RibbonElement* e = ribbon.FindByID(c.id);
        ASSERT_NE(e, nullptr) << c.id;
        EXPECT_EQ(e->GetText(), c.label) << c.id;
        EXPECT_EQ(e->GetSmallImage(), c.image) << c.id;
        if (!c.description.isEmpty()) {
            EXPECT_EQ(e->GetDescription(), c.description) << c.id;
        }
        EXPECT_EQ(e->GetToolTipTitle(), c.tooltip) << c.id;
    }
    EXPECT_TRUE(
        ribbon.FindByID(32816)->GetDescription().startsWith(u"Reload the files in the list, after renaming"_qs));
    EXPECT_TRUE(
        ribbon.FindByID(32816)->GetDescription().endsWith(u"continue rename the files after last renaming."_qs));
    // Large buttons have the same image in both strips.
    EXPECT_EQ(ribbon.FindByID(32781)->GetLargeImage(), 11);
}

TEST_F(RibbonTest, ApplicationMenuQuickAccessAndTabRow)
{
    RibbonApplicationButton* app = ribbon.GetApplicationButton();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->GetID(), ID_MAIN_MENU);
    EXPECT_EQ(app->GetKeys(), u"F"_qs);
    EXPECT_EQ(app->GetText(), u"File"_qs);
    EXPECT_EQ(app->GetDescription(), u"Show the main menu"_qs);

    QList<unsigned> menu;
    QStringList labels;
    for (const RibbonButton* item : app->GetMenu()->GetItems()) {
        menu.append(item->GetID());
        labels.append(item->GetLabel());
    }
    EXPECT_EQ(menu, (QList<unsigned>{57601, 57603, 32800, 32829, 32799, 32802, 32804, 57664, 9, 57665}));
    EXPECT_EQ(labels.first(), u"&Load Batch"_qs);
    EXPECT_EQ(labels[1], u"&Save Batch"_qs);
    EXPECT_EQ(labels.last(), u"E&xit"_qs);
    EXPECT_EQ(app->GetMenu()->GetItems().last()->GetSmallImage(), 22);

    EXPECT_EQ(Ids(ribbon.GetQuickAccessItems()),
              (QList<unsigned>{57601, 57603, 32793, 32794, 32795, 32784, 32816, 57600, 57608}));
    QList<bool> hidden;
    for (const RibbonElement* e : ribbon.GetQuickAccessItems()) hidden.append(e->isHidden());
    EXPECT_EQ(hidden, (QList<bool>{false, false, false, false, false, false, false, true, true}));

    EXPECT_EQ(Ids(ribbon.GetTabElements()), (QList<unsigned>{32827, 32800, 32829, 32802, 32799, 32804, 57664, 9}));
    auto* theme = qobject_cast<RibbonButton*>(ribbon.GetTabElements().first());
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(theme->GetText(), u"Theme"_qs);
    EXPECT_EQ(theme->GetToolTipTitle(), u"Color Theme"_qs);
    QList<unsigned> looks;
    QStringList lookLabels;
    for (const RibbonButton* item : theme->GetSubItems()) {
        looks.append(item->GetID());
        lookLabels.append(item->GetLabel());
    }
    EXPECT_EQ(looks, (QList<unsigned>{219, 215, 216, 217, 218}));
    EXPECT_EQ(lookLabels, (QStringList{u"Win&dows"_qs, u"&Blue Style"_qs, u"B&lack Style"_qs, u"&Silver Style"_qs,
                                       u"&Aqua Style"_qs}));
    EXPECT_EQ(ribbon.GetTabElements()[5]->GetKeys(), u"S"_qs);
    EXPECT_EQ(ribbon.GetTabElements()[6]->GetKeys(), u"A"_qs);
}

TEST_F(RibbonTest, ComboBoxStartsWithAllAndAnEmptyList)
{
    auto* combo = qobject_cast<RibbonComboBox*>(ribbon.FindByID(ID_COMBO_RULE_FILTER));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetEditText(), u"all"_qs);
    EXPECT_EQ(combo->GetCount(), 0);
    Recorder record(ribbon);
    combo->AddItem(u"EXIF"_qs);
    EXPECT_EQ(combo->GetEditText(), u"all"_qs);
    EXPECT_TRUE(record.commands.isEmpty());
}

TEST_F(RibbonTest, KeyTipsOpenAStepAndRunItsElements)
{
    Recorder record(ribbon);
    ribbon.ShowKeyTips(0);
    EXPECT_TRUE(ribbon.AreKeyTipsShown());
    EXPECT_TRUE(ribbon.OnKeyTip(u"2"_qs));
    EXPECT_EQ(ribbon.GetActiveCategoryIndex(), 1);
    EXPECT_EQ(record.categoryChanges, 1);
    EXPECT_TRUE(ribbon.AreKeyTipsShown());
    EXPECT_TRUE(ribbon.OnKeyTip(u"s"_qs));  // "Show Favorite Renaming Rules"
    EXPECT_FALSE(ribbon.AreKeyTipsShown());
    EXPECT_EQ(record.commands, QList<unsigned>{ID_VIEW_FAVORITE_LIST});

    ribbon.ShowKeyTips(0);
    EXPECT_TRUE(ribbon.OnKeyTip(u"A"_qs));
    EXPECT_EQ(record.commands, (QList<unsigned>{ID_VIEW_FAVORITE_LIST, ID_APP_ABOUT}));
    EXPECT_FALSE(ribbon.OnKeyTip(u"A"_qs));  // tips are gone
}

TEST_F(RibbonTest, DisabledElementsSendNothing)
{
    Recorder record(ribbon);
    ribbon.SetCmdUISource([](unsigned id) {
        RibbonCommandState state;
        state.enabled = id != ID_START_RENAME;
        state.check = id == ID_VIEW_FOLDER;
        return state;
    });
    ribbon.UpdateCmdUI();
    for (RibbonElement* e : ribbon.FindAllByID(ID_START_RENAME)) {
        EXPECT_FALSE(e->isEnabled());
        e->Click();
    }
    EXPECT_TRUE(record.commands.isEmpty());
    EXPECT_TRUE(ribbon.FindByID(ID_VIEW_FOLDER)->IsChecked());
    EXPECT_FALSE(ribbon.FindByID(ID_VIEW_FILE_BROWSER)->IsChecked());
    ribbon.FindByID(ID_VIEW_FILE_BROWSER)->Click();
    EXPECT_EQ(record.commands, QList<unsigned>{ID_VIEW_FILE_BROWSER});
}

TEST_F(RibbonTest, NarrowRibbonShrinksButtonsFromTheRight)
{
    const RibbonPanel* command = Panel(0, 1);
    ribbon.resize(1200, ribbon.height());
    for (const RibbonElement* e : command->GetElements()) EXPECT_EQ(e->GetMode(), RibbonElement::Mode::Large);
    ribbon.resize(500, ribbon.height());
    EXPECT_NE(command->GetElements().last()->GetMode(), RibbonElement::Mode::Large);
    EXPECT_LE(command->geometry().right(), 500);
}

TEST(RibbonIcons, StripsHoldThirtyImagesOfTheirSize)
{
    EXPECT_EQ(RibbonIcons::Strip(false).size(), QSize(16 * 30, 16));
    EXPECT_EQ(RibbonIcons::Strip(true).size(), QSize(32 * 30, 32));
    EXPECT_EQ(RibbonIcons::Image(13, true).size(), QSize(32, 32));
    EXPECT_TRUE(RibbonIcons::Image(30, false).isNull());
}

}  // namespace
