// The ribbon and the window that hosts it: prompts and command states come from the host, the
// recent-file entries take their ids from the description, and an unreadable description is
// refused.
#include <gtest/gtest.h>

#include <QHash>
#include <QTemporaryDir>

#include "RibbonBar.h"
#include "TestUtil.h"

namespace {

// Loads a small description from a temporary file into a RibbonBar, while the test plays the host:
// it supplies the prompts, the command states and the recent files, and listens for commands.
// Prompts are asked for while the description loads; states are taken over by UpdateCmdUI, so
// their source is set before that call. Id 201 stands both in a panel and in the quick access
// toolbar, so one id can mean two elements, and checks by id have to cover both.
constexpr char kDescription[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ribbon>
  <applicationButton id="100" label="File" keys="F">
    <menu>
      <button id="101" label="&amp;Open" image="29"/>
      <recentFiles label="Recent" width="200" firstId="500"/>
      <bottom>
        <button id="102" label="E&amp;xit" image="22"/>
      </bottom>
    </menu>
  </applicationButton>
  <quickAccess>
    <item id="201"/>
  </quickAccess>
  <category name="One" keys="1">
    <panel name="Panel">
      <button id="201" label="Go" image="13"/>
      <checkBox id="202" label="Flag"/>
      <button id="203" label="Pick"/>
    </panel>
  </category>
</ribbon>
)";

class RibbonHostTest : public ::testing::Test {
protected:
    // Each call reuses one file name, so the returned path stands for the latest text only: load a
    // description before writing the next.
    QString Write(const QByteArray& text)
    {
        const QString path = dir.filePath(QStringLiteral("ribbon.xml"));
        EXPECT_TRUE(testutil::WriteFile(path, text));
        return path;
    }

    QTemporaryDir dir;
    RibbonBar ribbon;
};

TEST_F(RibbonHostTest, PromptsComeFromTheHostsLookup)
{
    QList<unsigned> asked;
    // A prompt is a description and a tooltip title parted by a newline. "Starts it\nGo now" gives
    // both, "Sets the flag" gives a description alone, and an empty string gives neither.
    const RibbonPromptSource prompts = [&asked](unsigned id) {
        asked.append(id);
        if (id == 201) return u"Starts it\nGo now"_qs;
        if (id == 202) return u"Sets the flag"_qs;
        return QString();
    };
    ASSERT_TRUE(ribbon.LoadFromXML(Write(kDescription), prompts));
    // The lookup is asked about 100, 101, 102 and 203 as well, although it has nothing to give for
    // them.
    for (unsigned id : {100u, 101u, 102u, 201u, 202u, 203u}) EXPECT_TRUE(asked.contains(id)) << id;

    for (const RibbonElement* go : ribbon.FindAllByID(201)) {  // in the panel and the toolbar
        EXPECT_EQ(go->GetDescription(), u"Starts it"_qs);
        EXPECT_EQ(go->GetToolTipTitle(), u"Go now"_qs);
    }
    // Guards the loop above, which would pass without checking anything if no element had been
    // found.
    EXPECT_EQ(ribbon.FindAllByID(201).size(), 2);
    EXPECT_EQ(ribbon.FindByID(202)->GetDescription(), u"Sets the flag"_qs);
    EXPECT_EQ(ribbon.FindByID(202)->GetToolTipTitle(), u"Flag"_qs);  // no title: the label
    EXPECT_EQ(ribbon.FindByID(203)->GetDescription(), QString());
}

TEST_F(RibbonHostTest, LoadsWithoutAPromptLookup)
{
    ASSERT_TRUE(ribbon.LoadFromXML(Write(kDescription), RibbonPromptSource()));
    // With no lookup at all the title falls back to the label, as it does for a prompt without a
    // title.
    EXPECT_EQ(ribbon.FindByID(201)->GetToolTipTitle(), u"Go"_qs);
    EXPECT_EQ(ribbon.FindByID(201)->GetDescription(), QString());
}

TEST_F(RibbonHostTest, ElementsTakeTheStateTheHostGives)
{
    ASSERT_TRUE(ribbon.LoadFromXML(Write(kDescription), RibbonPromptSource()));
    // In the state, check is -1 for not set, 0 for clear and 1 for checked. Id 203 shows that the
    // check and radio marks reach an element even while it is disabled.
    const struct {
        unsigned id;
        RibbonCommandState state;
        bool enabled;
        bool checked;
        bool radio;
    } cases[] = {
        {201, {true, -1, false}, true, false, false},  // check not set: clear
        {202, {true, 1, false}, true, true, false},
        {203, {false, 1, true}, false, true, true},
        {101, {false, 0, false}, false, false, false},
    };
    QHash<unsigned, RibbonCommandState> states;
    for (const auto& c : cases) states.insert(c.id, c.state);
    // An id missing from the hash, such as 100 or 102, gets a default-constructed state.
    ribbon.SetCmdUISource([&states](unsigned id) { return states.value(id); });
    ribbon.UpdateCmdUI();
    for (const auto& c : cases) {
        // Goes over all elements of the id, so both the panel button and the toolbar entry of 201
        // have to follow the host.
        for (const RibbonElement* e : ribbon.FindAllByID(c.id)) {
            EXPECT_EQ(e->isEnabled(), c.enabled) << c.id;
            EXPECT_EQ(e->IsChecked(), c.checked) << c.id;
            EXPECT_EQ(e->IsRadio(), c.radio) << c.id;
        }
    }
    // The application button opens its menu whatever the host says of its id.
    EXPECT_TRUE(ribbon.GetApplicationButton()->isEnabled());
}

TEST_F(RibbonHostTest, RecentEntriesTakeTheirIdsFromTheDescription)
{
    ASSERT_TRUE(ribbon.LoadFromXML(Write(kDescription), RibbonPromptSource()));
    // An entry's id and number follow its place in this list, gaps included. The empty second
    // entry is left out but still uses up 501 and the number 2, so c.cvb gets 500 + 2 = 502 and
    // the text "3 c.cvb".
    ribbon.SetRecentFilesSource([] { return QStringList{u"a.cvb"_qs, QString(), u"c.cvb"_qs}; });
    QList<unsigned> commands;
    QObject::connect(&ribbon, &RibbonBar::command, [&commands](unsigned id) { commands.append(id); });
    ribbon.show();

    RibbonApplicationButton* app = ribbon.GetApplicationButton();
    ASSERT_NE(app, nullptr);
    app->Click();
    RibbonApplicationMenu* menu = app->GetMenu();
    EXPECT_TRUE(menu->isVisible());
    const QList<RibbonElement*> recent = menu->GetRecentItems();
    ASSERT_EQ(recent.size(), 2);  // the empty entry is left out
    EXPECT_EQ(recent[0]->GetID(), 500u);
    EXPECT_EQ(recent[0]->GetText(), u"1 a.cvb"_qs);
    EXPECT_EQ(recent[1]->GetID(), 502u);
    EXPECT_EQ(recent[1]->GetText(), u"3 c.cvb"_qs);

    recent[1]->Click();
    EXPECT_FALSE(menu->isVisible());
    // The list holds the one command of the chosen entry: opening the menu through the application
    // button sent none.
    EXPECT_EQ(commands, QList<unsigned>{502});
}

TEST_F(RibbonHostTest, UnreadableDescriptionsAreRefused)
{
    // The first text is well-formed XML with the wrong root, the second fails only after a
    // category and a panel have been opened, and the third has no content at all.
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"other root", QByteArrayLiteral("<menu><category name=\"A\"/></menu>")},
        {"broken", QByteArrayLiteral("<ribbon><category name=\"A\"><panel></ribbon>")},
        {"empty", QByteArray()},
    };
    for (const auto& c : cases) {
        // A new bar for each text, so that one refused load cannot influence the next.
        RibbonBar bar;
        EXPECT_FALSE(bar.LoadFromXML(Write(c.text), RibbonPromptSource())) << c.name;
    }
    EXPECT_FALSE(ribbon.LoadFromXML(dir.filePath(QStringLiteral("missing.xml")), RibbonPromptSource()));
    // A refused load leaves the ribbon without categories.
    EXPECT_EQ(ribbon.GetCategoryCount(), 0);
}

}  // namespace
