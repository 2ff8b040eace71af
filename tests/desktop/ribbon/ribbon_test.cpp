// The ribbon built from the desktop's description: its names resolve, and its elements work.
#include <gtest/gtest.h>

#include "frame/Resource.h"
#include "RibbonBar.h"
#include "RibbonIcons.h"
#include "TestUtil.h"

namespace {

// Loads the desktop's own ribbon description and checks it against the resource ids, the string
// table and the image strips. The fixture passes LoadResString as the prompt lookup, then sizes
// and shows the ribbon, so each test starts from one that is loaded, 1200 pixels wide and on
// screen. Tests then act on it through key tips, clicks, command states and resizing. Where it
// matters what the ribbon sends, a Recorder connected to its signals collects the commands and
// category changes.
class RibbonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the load, which reads from a ":/" resource path and takes its prompts from
        // LoadResString.
        InitDesktopResources();
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs on a
        // ribbon that did not load.
        ASSERT_TRUE(ribbon.LoadFromXML(QStringLiteral(":/resources/ribbon.xml"), LoadResString));
        ribbon.resize(1200, ribbon.sizeHint().height());
        ribbon.show();
    }

    // A panel index out of range gives a null pointer through value(); the category is
    // dereferenced at once and has to exist.
    const RibbonPanel* Panel(int category, int panel) const
    {
        return ribbon.GetCategory(category)->GetPanels().value(panel);
    }

    RibbonBar ribbon;
};

// Records the commands and category changes that the ribbon reports.
struct Recorder {
    // The connections hold the recorder's address, so a recorder must stay where it was created
    // for as long as the ribbon sends signals.
    explicit Recorder(RibbonBar& ribbon)
    {
        QObject::connect(&ribbon, &RibbonBar::command, [this](unsigned id) { commands.append(id); });
        QObject::connect(&ribbon, &RibbonBar::categoryChanged, [this] { ++categoryChanges; });
    }
    QList<unsigned> commands;
    int categoryChanges = 0;
};

// What the description names resolves: every command element has its id and the string-table
// prompt of that id, and its images are in the strips. The items of a button's menu (the looks) and
// the toolbar entries hidden at start go without a prompt.
TEST_F(RibbonTest, EveryCommandHasItsIdPromptAndImages)
{
    // The exceptions are kept as pointers, not ids: another element with the same id still has to
    // have its prompt.
    QList<const RibbonElement*> unprompted;
    for (RibbonElement* e : ribbon.GetTabElements()) {
        if (auto* button = qobject_cast<RibbonButton*>(e)) {
            for (const RibbonButton* item : button->GetSubItems()) unprompted.append(item);
        }
    }
    for (const RibbonElement* e : ribbon.GetQuickAccessItems()) {
        // isHidden reports an element's own hiding, while isVisible would also depend on its
        // parents being shown.
        if (e->isHidden()) unprompted.append(e);
    }
    const QList<RibbonElement*> all = ribbon.GetAllElements();
    ASSERT_FALSE(all.isEmpty());
    for (const RibbonElement* e : all) {
        const std::string label = e->GetLabel().toStdString();
        // Labels carry no command, so the id, prompt and image checks below do not apply to them.
        if (qobject_cast<const RibbonLabel*>(e)) {
            EXPECT_FALSE(e->IsCommand()) << label;
            continue;
        }
        EXPECT_NE(e->GetID(), 0u) << label;
        if (!unprompted.contains(e)) {
            EXPECT_FALSE(e->GetDescription().isEmpty()) << label;
        }
        // -1 means no image; any other value has to be an index into the strips, thus below
        // kImageCount.
        for (const int image : {e->GetSmallImage(), e->GetLargeImage()}) {
            EXPECT_GE(image, -1) << label;
            EXPECT_LT(image, RibbonIcons::kImageCount) << label;
        }
    }
    // The buttons of the steps show their icons at both sizes.
    for (int c = 0; c < ribbon.GetCategoryCount(); ++c) {
        for (const RibbonPanel* panel : ribbon.GetCategory(c)->GetPanels()) {
            for (const RibbonElement* e : panel->GetElements()) {
                // Elements of other kinds are passed over. A button in a panel may not use -1, and
                // one index has to serve both strips.
                if (!qobject_cast<const RibbonButton*>(e)) continue;
                EXPECT_GE(e->GetSmallImage(), 0) << e->GetLabel().toStdString();
                EXPECT_EQ(e->GetLargeImage(), e->GetSmallImage()) << e->GetLabel().toStdString();
            }
        }
    }
    // An icon name is the index of its file; "none" is no image.
    EXPECT_EQ(ribbon.FindByID(ID_START_RENAME)->GetLargeImage(), RibbonIcons::kStartRenaming);
    EXPECT_EQ(ribbon.FindByID(ID_APP_EXIT)->GetSmallImage(), RibbonIcons::kExit);
    EXPECT_EQ(ribbon.FindByID(ID_APP_EXIT)->GetLargeImage(), -1);
}

TEST_F(RibbonTest, ComboBoxStartsWithAllAndAnEmptyList)
{
    auto* combo = qobject_cast<RibbonComboBox*>(ribbon.FindByID(ID_COMBO_RULE_FILTER));
    // The cast gives null for a missing element as well as for one of another kind, so this covers
    // both.
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetEditText(), u"all"_qs);
    EXPECT_EQ(combo->GetCount(), 0);
    Recorder record(ribbon);
    // Filling the list must neither replace the preset text nor count as a choice by the user,
    // which would send a command.
    combo->AddItem(u"EXIF"_qs);
    EXPECT_EQ(combo->GetEditText(), u"all"_qs);
    EXPECT_TRUE(record.commands.isEmpty());
}

TEST_F(RibbonTest, KeyTipsOpenAStepAndRunItsElements)
{
    Recorder record(ribbon);
    ribbon.ShowKeyTips(0);
    EXPECT_TRUE(ribbon.AreKeyTipsShown());
    // The tip of a category switches to it and keeps the tips up for the next key; the tip of an
    // element runs it and takes them down.
    EXPECT_TRUE(ribbon.OnKeyTip(u"2"_qs));
    EXPECT_EQ(ribbon.GetActiveCategoryIndex(), 1);
    EXPECT_EQ(record.categoryChanges, 1);
    EXPECT_TRUE(ribbon.AreKeyTipsShown());
    EXPECT_TRUE(ribbon.OnKeyTip(u"s"_qs));  // "Show Favorite Renaming Rules"
    EXPECT_FALSE(ribbon.AreKeyTipsShown());
    EXPECT_EQ(record.commands, QList<unsigned>{ID_VIEW_FAVORITE_LIST});

    // Some tips run a command from the first level, with no category chosen in between: "A" sends
    // ID_APP_ABOUT.
    ribbon.ShowKeyTips(0);
    EXPECT_TRUE(ribbon.OnKeyTip(u"A"_qs));
    EXPECT_EQ(record.commands, (QList<unsigned>{ID_VIEW_FAVORITE_LIST, ID_APP_ABOUT}));
    EXPECT_FALSE(ribbon.OnKeyTip(u"A"_qs));  // tips are gone
}

TEST_F(RibbonTest, DisabledElementsSendNothing)
{
    Recorder record(ribbon);
    // Disables start-rename alone and checks the folder view alone; other commands come out
    // enabled and clear.
    ribbon.SetCmdUISource([](unsigned id) {
        RibbonCommandState state;
        state.enabled = id != ID_START_RENAME;
        state.check = id == ID_VIEW_FOLDER;
        return state;
    });
    ribbon.UpdateCmdUI();
    for (RibbonElement* e : ribbon.FindAllByID(ID_START_RENAME)) {
        EXPECT_FALSE(e->isEnabled());
        // Clicked on purpose while disabled: the element itself has to hold the command back.
        e->Click();
    }
    EXPECT_TRUE(record.commands.isEmpty());
    EXPECT_TRUE(ribbon.FindByID(ID_VIEW_FOLDER)->IsChecked());
    EXPECT_FALSE(ribbon.FindByID(ID_VIEW_FILE_BROWSER)->IsChecked());
    // The counter-check: a click on an enabled element does arrive, so the empty record above is
    // due to the disabled state.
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
    // QRect::right is the last column inside the rectangle, x + width - 1, so a panel that ends
    // flush with a 500 pixel ribbon reports 499.
    EXPECT_LE(command->geometry().right(), 500);
}

}  // namespace
