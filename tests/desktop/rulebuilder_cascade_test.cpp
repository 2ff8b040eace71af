// The option rows of the rule builder: which rows show, with which labels and choices, as the
// user picks a target, an operation, a value and a property.
#include "rulebuilder_fixture.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

// Works the option rows of the rule builder with Pick and Type and checks after each step which
// rows and labels show, what they list and what text they hold. The choice in row 0 fills row 1,
// that in row 1 fills row 2, and that in row 2 decides about rows 3 to 5; row 6 is the position
// row of "insert". Rows can keep items, texts and visibility from earlier choices, so the order of
// the picks inside a test matters. Parameterized tables cover the regular steps, single tests the
// carry-over between steps and the special cases.
const QStringList kTargets{u"FileName"_qs,    u"FileExtension"_qs, u"DestinationDir"_qs, u"PictureConvert"_qs,
                           u"PictureEdit"_qs, u"Encrypt"_qs,       u"Decrypt"_qs,        u"FormatFX"_qs};
// What row 2 offers for prefix, suffix and insert. The lists are compared whole, so a changed
// order fails just like a missing entry.
const QStringList kDataSources{u"digit"_qs,
                               u"date"_qs,
                               u"exif_data"_qs,
                               u"shell_details"_qs,
                               u"file_create_date"_qs,
                               u"file_modify_date"_qs,
                               u"file_last_access_date"_qs,
                               u"current_time"_qs,
                               u"file_create_time"_qs,
                               u"file_modify_time"_qs,
                               u"file_last_access_time"_qs,
                               u"image"_qs,
                               u"mp3tagv1"_qs,
                               u"mp3tagv2"_qs,
                               u"file_crc32_code"_qs,
                               u"file_md5_hash"_qs,
                               u"file_sha1_hash"_qs,
                               u"file_sha256_hash"_qs,
                               u"randomcharacters"_qs,
                               u"foldername"_qs,
                               u"office_word_doc"_qs};

class CascadeTest : public RuleBuilderFixture {};

// The state each later test starts from: no target chosen, and the hidden rows already filled with
// items of their own.
TEST_F(CascadeTest, BeforeAnyTargetOnlyTheTargetListShows)
{
    EXPECT_EQ(Items(Row(0)), kTargets);
    EXPECT_EQ(Row(0)->GetCurSel(), -1);
    for (int n = 1; n <= 6; ++n) {
        EXPECT_FALSE(Shown(Row(n))) << n;
        EXPECT_FALSE(Shown(Label(n))) << n;
        // Row 1 is a plain list, while rows 2 to 6 also take typed text, which the tests using
        // Type depend on.
        EXPECT_TRUE(Row(n)->isEditable() == (n >= 2)) << n;
    }
    // The template's initial items.
    EXPECT_EQ(Items(Row(1)), (QStringList{u"AddPrefix"_qs, u"AddSuffix"_qs, u"Remove"_qs, u"Replace"_qs, u"Insert"_qs,
                                          u"UpperCase"_qs, u"LowerCase"_qs}));
    EXPECT_EQ(Items(Row(2)), (QStringList{u"digit"_qs, u"date"_qs, u"EXIF_data"_qs, u"Shell_Details_Info"_qs}));
    // These items are more than placeholders: row 3 can still show them after a target that does
    // not refill it, as RowThreeKeepsItsItemsUnderOtherTargets checks.
    for (int n = 3; n <= 6; ++n) EXPECT_EQ(Items(Row(n)), (QStringList{u"digit"_qs, u"date"_qs, u"EXIF"_qs}));
    for (unsigned id :
         {ID_ADD_RULE, ID_UPDATE_RULE, ID_RULE_MOVE_UP, ID_RULE_MOVE_DOWN, IDC_REMOVE_RULE, IDC_SAVE_RULE}) {
        ASSERT_NE(Button(id), nullptr) << id;
        EXPECT_TRUE(Shown(Button(id)));
        EXPECT_FALSE(Button(id)->toolTip().isEmpty());
    }
    EXPECT_TRUE(Shown(RuleList()));
}

// A target and what row 1 becomes when it is picked. A null label means that the row and its label
// are both hidden, and items is then empty.
struct TargetCase {
    const char* target;
    const char* label;  // nullptr: row 1 hidden
    QStringList items;
};

// googletest builds a new fixture for each parameter, so no case sees the rows left by another.
class TargetRows : public CascadeTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(TargetRows, TargetFillsRowOne)
{
    const TargetCase& c = GetParam();
    Pick(Row(0), QString::fromUtf8(c.target));
    if (!c.label) {
        EXPECT_FALSE(Shown(Row(1)));
        EXPECT_FALSE(Shown(Label(1)));
    } else {
        EXPECT_TRUE(Shown(Row(1)));
        EXPECT_TRUE(Shown(Label(1)));
        EXPECT_EQ(Label(1)->text(), QString::fromUtf8(c.label));
    }
    // Compared for a hidden row too: DestinationDir has to empty row 1, which held seven template
    // items before, and not merely hide it.
    EXPECT_EQ(Items(Row(1)), c.items);
    // The refilled list has nothing chosen, which is why the rows after it are still hidden.
    EXPECT_EQ(Row(1)->GetCurSel(), -1);
    for (int n = 2; n <= 6; ++n) EXPECT_FALSE(Shown(Row(n))) << n;
}

INSTANTIATE_TEST_SUITE_P(
    Targets, TargetRows,
    ::testing::Values(
        TargetCase{
            "FileName",
            "Naming method:",
            {u"prefix"_qs, u"suffix"_qs, u"remove"_qs, u"replace"_qs, u"uppercase"_qs, u"lowercase"_qs, u"insert"_qs}},
        TargetCase{
            "FileExtension",
            "Naming method:",
            {u"prefix"_qs, u"suffix"_qs, u"remove"_qs, u"replace"_qs, u"uppercase"_qs, u"lowercase"_qs, u"insert"_qs}},
        TargetCase{"DestinationDir", nullptr, {}},
        TargetCase{"PictureConvert", "Photo file format:", {u"JPG"_qs, u"BMP"_qs, u"GIF"_qs, u"PNG"_qs, u"TIFF"_qs}},
        TargetCase{"PictureEdit", "Photo edit method:", {u"Size"_qs, u"Rotate"_qs, u"Flip"_qs}},
        TargetCase{"Encrypt", "Which part of filename:", {u"FileName"_qs, u"FileExtension"_qs, u"AllTogether"_qs}},
        TargetCase{"Decrypt", "Which part of filename:", {u"FileName"_qs, u"FileExtension"_qs, u"AllTogether"_qs}},
        TargetCase{"FormatFX",
                   "Format method:",
                   {u"_HHMMSSFF_"_qs, u".HHMMSSFF."_qs, u"-HHMMSSFF-"_qs, u"_HH-MM-SS-FF_"_qs, u".HH-MM-SS-FF."_qs}}));

// A target with an operation and the state of rows 2 and 3 right after both picks. A selection of
// -1 means that nothing is preselected, 0 that the first item is. The label of row 3 is looked at
// only when row3 is true, so it is null in the other cases.
struct OperationCase {
    const char* target;
    const char* operation;
    const char* label;      // row 2's label
    QStringList items;      // row 2's items
    int selection;          // row 2's selection
    bool row3;              // row 3 shown
    const char* row3Label;  // when row 3 shows
};

// Each parameter makes two picks from a fresh start, so the expectations do not depend on earlier
// operations.
class OperationRows : public CascadeTest, public ::testing::WithParamInterface<OperationCase> {};

TEST_P(OperationRows, OperationFillsRowTwo)
{
    const OperationCase& c = GetParam();
    Pick(Row(0), QString::fromUtf8(c.target));
    Pick(Row(1), QString::fromUtf8(c.operation));
    EXPECT_TRUE(Shown(Row(2)));
    EXPECT_EQ(Label(2)->text(), QString::fromUtf8(c.label));
    EXPECT_EQ(Items(Row(2)), c.items);
    EXPECT_EQ(Row(2)->GetCurSel(), c.selection);
    // In the table, row 3 opens together with the operation for two cases: replace, which asks for
    // the new text, and JPG, which asks for the quality. The others wait for a choice in row 2.
    EXPECT_EQ(Shown(Row(3)), c.row3);
    if (c.row3) {
        EXPECT_TRUE(Shown(Label(3)));
        EXPECT_EQ(Label(3)->text(), QString::fromUtf8(c.row3Label));
    }
    // Row 6 is left out here because insert shows it; InsertShowsThePositionRowWithOne checks it.
    EXPECT_FALSE(Shown(Row(4)));
    EXPECT_FALSE(Shown(Row(5)));
}

// Both lists begin with "all", so the selection of 0 expected for remove, uppercase and lowercase
// means "all".
const QStringList kRemoveParts{u"all"_qs, u"left"_qs, u"right"_qs, u"date"_qs, u"(*)"_qs, u"(*"_qs, u"*)"_qs};
const QStringList kCaseParts{u"all"_qs, u"left"_qs, u"right"_qs, u"the_first_letter_of_each_word"_qs};

// Encrypt with FileName offers MD5, while Decrypt does not: a hash cannot be turned back into the
// name.
INSTANTIATE_TEST_SUITE_P(
    Operations, OperationRows,
    ::testing::Values(
        OperationCase{"FileName", "prefix", "What data to use:", kDataSources, -1, false, nullptr},
        OperationCase{"FileExtension", "suffix", "What data to use:", kDataSources, -1, false, nullptr},
        OperationCase{"FileName", "remove", "Which part of filename:", kRemoveParts, 0, false, nullptr},
        OperationCase{"FileName", "replace", "Keyword to search:", {}, -1, true, "Replace with:"},
        OperationCase{"FileName", "uppercase", "Which part of filename:", kCaseParts, 0, false, nullptr},
        OperationCase{"FileExtension", "lowercase", "Which part of filename:", kCaseParts, 0, false, nullptr},
        OperationCase{"FileName", "insert", "What data to use:", kDataSources, -1, false, nullptr},
        OperationCase{
            "PictureConvert", "JPG", "Convert setting:", {u"JPG picture quality"_qs}, 0, true, "JPG quality percent:"},
        OperationCase{"PictureEdit",
                      "Size",
                      "Dynamic option 2:",
                      {u"90%"_qs, u"80%"_qs, u"70%"_qs, u"60%"_qs, u"50%"_qs, u"40%"_qs, u"30%"_qs, u"20%"_qs,
                       u"10%"_qs, u"1600*1200"_qs, u"1024*768"_qs, u"800*600"_qs, u"640*480"_qs, u"400*300"_qs,
                       u"320*240"_qs, u"1920*1080"_qs},
                      -1,
                      false,
                      nullptr},
        OperationCase{"PictureEdit",
                      "Rotate",
                      "Dynamic option 2:",
                      {u"90 degree"_qs, u"180 degree"_qs, u"270 degree"_qs},
                      -1,
                      false,
                      nullptr},
        OperationCase{
            "PictureEdit", "Flip", "Dynamic option 2:", {u"Horizontal"_qs, u"Vertical"_qs}, -1, false, nullptr},
        OperationCase{
            "Encrypt", "FileName", "Dynamic option 2:", {u"RC4"_qs, u"Base64"_qs, u"MD5"_qs}, -1, false, nullptr},
        OperationCase{"Decrypt", "AllTogether", "Dynamic option 2:", {u"RC4"_qs, u"Base64"_qs}, -1, false, nullptr},
        OperationCase{"FormatFX",
                      "_HHMMSSFF_",
                      "Dynamic option 2:",
                      {u"NTSC(30F)"_qs, u"PAL(25F)"_qs, u"Film(24F)"_qs},
                      -1,
                      false,
                      nullptr}));

TEST_F(CascadeTest, InsertShowsThePositionRowWithOne)
{
    Pick(Row(0), u"FileName"_qs);
    Pick(Row(1), u"insert"_qs);
    EXPECT_TRUE(Shown(Row(6)));
    EXPECT_TRUE(Shown(Label(6)));
    EXPECT_EQ(Label(6)->text(), u"Insert position:"_qs);
    // The position is preset as soon as insert is picked, before row 2 has a value.
    EXPECT_EQ(Row(6)->GetWindowText(), u"1"_qs);
    // Choosing a value keeps it, with its text set to 1 again.
    Type(Row(6), u"4"_qs);
    // Picking a value writes 1 over the typed 4. Typing into row 2 does not:
    // TypingAValueHidesTheLaterRows expects a typed position of 3 to stay.
    Pick(Row(2), u"foldername"_qs);
    EXPECT_TRUE(Shown(Row(6)));
    EXPECT_EQ(Row(6)->GetWindowText(), u"1"_qs);
}

TEST_F(CascadeTest, OtherPictureFormatHidesRowsTwoAndThreeButNotTheQualityLabel)
{
    Pick(Row(0), u"PictureConvert"_qs);
    Pick(Row(1), u"JPG"_qs);
    // The preset comes with the choice of JPG, whose single setting in row 2 is already selected.
    EXPECT_EQ(Row(3)->GetWindowText(), u"70"_qs);
    // 85 differs from the preset, so a handler that wrote 70 again on the next pick would be
    // noticed.
    Type(Row(3), u"85"_qs);
    Pick(Row(2), u"JPG picture quality"_qs);  // re-picking leaves the quality as it was
    EXPECT_EQ(Row(3)->GetWindowText(), u"85"_qs);
    EXPECT_TRUE(Shown(Row(3)));
    Pick(Row(1), u"BMP"_qs);
    EXPECT_FALSE(Shown(Row(2)));
    EXPECT_FALSE(Shown(Label(2)));
    EXPECT_FALSE(Shown(Row(3)));
    EXPECT_TRUE(Shown(Label(3)));
    EXPECT_EQ(Label(3)->text(), u"JPG quality percent:"_qs);
}

// A value of row 2 and what row 3 becomes. Row and label have separate fields because a row can
// show without its label, as office_word_doc does. firstItems limits the comparison to the start
// of long lists; with 0 the items are not checked.
struct ValueCase {
    const char* value;
    const char* label;  // row 3's label, nullptr when hidden
    bool row3;
    const char* text;  // row 3's text
    int firstItems;    // how many items to compare
    QStringList items;
};

// The values are tried under FileName and prefix, which offers the full list of data sources.
class ValueRows : public CascadeTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ValueRows, ValueFillsRowThree)
{
    const ValueCase& c = GetParam();
    Pick(Row(0), u"FileName"_qs);
    Pick(Row(1), u"prefix"_qs);
    Pick(Row(2), QString::fromUtf8(c.value));
    EXPECT_EQ(Shown(Row(3)), c.row3);
    EXPECT_EQ(Shown(Label(3)), c.label != nullptr);
    if (c.label) {
        EXPECT_EQ(Label(3)->text(), QString::fromUtf8(c.label));
    }
    // Checked for hidden rows as well: a value that needs no parameter must leave no text behind
    // in row 3.
    EXPECT_EQ(Row(3)->GetWindowText(), QString::fromUtf8(c.text));
    // mid(0, 0) is an empty list and equals the empty expectation whatever the row holds. With a
    // count of 3, a row of two items gives a slice of two and fails.
    EXPECT_EQ(Items(Row(3)).mid(0, c.firstItems), c.items);
    // Digit is the value that opens rows 4 and 5 as soon as it is picked. For the values in the
    // table both have to stay hidden; CounterShowsStartAndStep covers digit itself.
    const bool digit = QString::fromUtf8(c.value) == u"digit";
    EXPECT_EQ(Shown(Row(4)), digit);
    EXPECT_EQ(Shown(Row(5)), digit);
}

// The 14 formats compared for file_modify_date are the number that
// RowThreeKeepsItsItemsUnderOtherTargets later finds in the password row.
INSTANTIATE_TEST_SUITE_P(
    Values, ValueRows,
    ::testing::Values(ValueCase{"randomcharacters", "Length:", true, "1", 0, {}},
                      ValueCase{"date",
                                "Format:",
                                true,
                                "long_local_date",
                                3,
                                {u"long_local_date"_qs, u"short_local_date"_qs, u"mm-dd-yy"_qs}},
                      ValueCase{"file_modify_date",
                                "Format:",
                                true,
                                "long_local_date",
                                14,
                                {u"long_local_date"_qs, u"short_local_date"_qs, u"mm-dd-yy"_qs, u"mm-dd-yyyy"_qs,
                                 u"dd-mm-yy"_qs, u"dd-mm-yyyy"_qs, u"yyyy-mm-dd"_qs, u"yy-mm-dd"_qs, u"mm.dd.yy"_qs,
                                 u"mm.dd.yyyy"_qs, u"dd.mm.yy"_qs, u"dd.mm.yyyy"_qs, u"yyyy.mm.dd"_qs, u"yy.mm.dd"_qs}},
                      ValueCase{
                          "current_time", "Format:", true, "H.M", 4, {u"H.M"_qs, u"H.M.S"_qs, u"I.M"_qs, u"I.M.S"_qs}},
                      ValueCase{"image", "Property:", true, "", 3, {u"resolution"_qs, u"colors"_qs, u"format"_qs}},
                      ValueCase{"file_sha256_hash", nullptr, false, "", 0, {}},
                      ValueCase{"foldername", nullptr, false, "", 0, {}},
                      ValueCase{"office_word_doc",
                                nullptr,
                                true,
                                "",
                                3,
                                {u"the first word"_qs, u"the first 2 words"_qs, u"the first 3 words"_qs}}));

TEST_F(CascadeTest, CounterShowsStartAndStep)
{
    Pick(Row(0), u"FileName"_qs);
    Pick(Row(1), u"suffix"_qs);
    Pick(Row(2), u"digit"_qs);
    EXPECT_EQ(Label(3)->text(), u"Length:"_qs);
    EXPECT_EQ(Label(4)->text(), u"Start from:"_qs);
    EXPECT_EQ(Label(5)->text(), u"Step:"_qs);
    // One pick presets three rows at once: length, start and step are all 1.
    for (int n = 3; n <= 5; ++n) EXPECT_EQ(Row(n)->GetWindowText(), u"1"_qs) << n;
}

TEST_F(CascadeTest, WordCountsRunFromOneToTenAtEachEnd)
{
    Pick(Row(0), u"FileName"_qs);
    Pick(Row(1), u"prefix"_qs);
    Pick(Row(2), u"office_word_doc"_qs);
    const QStringList items = Items(Row(3));
    // Ten phrases count from the front and ten from the back. "The first n words" is at index n -
    // 1 and "the last n words" at 9 + n, so the last ten are at 19. For n = 1 the phrase has no
    // number.
    ASSERT_EQ(items.size(), 20);
    EXPECT_EQ(items[1], u"the first 2 words"_qs);
    EXPECT_EQ(items[9], u"the first 10 words"_qs);
    EXPECT_EQ(items[10], u"the last word"_qs);
    EXPECT_EQ(items[19], u"the last 10 words"_qs);
    // Nothing is preselected, unlike the date formats, where the first one is filled in.
    EXPECT_EQ(Row(3)->GetCurSel(), -1);
}

TEST_F(CascadeTest, Mp3ListsTheFrameNamesInTableOrder)
{
    Pick(Row(0), u"FileName"_qs);
    Pick(Row(1), u"prefix"_qs);
    Pick(Row(2), u"mp3tagv1"_qs);
    // The names come from the engine's own table, so the test follows changes to it. The three
    // names added here are not expected from that table: the row lists them after it, and for
    // mp3tagv1 only.
    QStringList expected = Engine().m_basicId3Frames.Keys();
    expected << u"Genre"_qs << u"BitRate"_qs << u"Frequency"_qs;
    EXPECT_EQ(Items(Row(3)), expected);
    EXPECT_EQ(Label(3)->text(), u"Property:"_qs);
    Pick(Row(2), u"mp3tagv2"_qs);
    EXPECT_EQ(Items(Row(3)), Engine().m_extendedId3Frames.Keys());
    // Two empty lists would compare equal above, so an empty table is ruled out separately.
    EXPECT_FALSE(Items(Row(3)).isEmpty());
}

TEST_F(CascadeTest, RemoveAndCaseChangesShowRowThreeOnlyWhereItMeansSomething)
{
    Pick(Row(0), u"FileName"_qs);
    Pick(Row(1), u"remove"_qs);
    EXPECT_EQ(Row(2)->GetWindowText(), u"all"_qs);  // preselected, no cascade
    EXPECT_FALSE(Shown(Row(3)));
    // The part chosen decides what row 3 asks for: left wants a length, date a format, while all
    // and "(*)" want nothing and must hide a row that an earlier part had opened.
    Pick(Row(2), u"left"_qs);
    EXPECT_TRUE(Shown(Row(3)));
    EXPECT_EQ(Label(3)->text(), u"Length:"_qs);
    Pick(Row(2), u"all"_qs);
    EXPECT_FALSE(Shown(Row(3)));
    Pick(Row(2), u"date"_qs);
    EXPECT_TRUE(Shown(Row(3)));
    EXPECT_EQ(Label(3)->text(), u"Format:"_qs);
    Pick(Row(2), u"(*)"_qs);
    EXPECT_FALSE(Shown(Row(3)));

    // The same word can act differently under another operation: a picked "all" hides row 3 under
    // remove but shows it under uppercase.
    Pick(Row(1), u"uppercase"_qs);
    Pick(Row(2), u"the_first_letter_of_each_word"_qs);
    EXPECT_FALSE(Shown(Row(3)));
    Pick(Row(2), u"all"_qs);
    EXPECT_TRUE(Shown(Row(3)));  // shown, empty and without label
    EXPECT_FALSE(Shown(Label(3)));
    EXPECT_EQ(Row(3)->GetWindowText(), QString());
}

TEST_F(CascadeTest, TypingAValueHidesTheLaterRows)
{
    Pick(Row(0), u"FileName"_qs);
    Pick(Row(1), u"prefix"_qs);
    Pick(Row(2), u"digit"_qs);
    ASSERT_TRUE(Shown(Row(4)));
    // A text that is not in the list clears the selection, so the rows that digit had opened lose
    // their meaning; they are hidden and their preset 1 is emptied.
    Type(Row(2), u"abc"_qs);
    EXPECT_EQ(Row(2)->GetCurSel(), -1);
    EXPECT_EQ(Row(2)->GetWindowText(), u"abc"_qs);
    for (int n = 3; n <= 5; ++n) {
        EXPECT_FALSE(Shown(Row(n))) << n;
        EXPECT_EQ(Row(n)->GetWindowText(), QString()) << n;
    }

    // "replace" keeps its typed row 3, "insert" its position row.
    Pick(Row(1), u"replace"_qs);
    // Row 3 is filled before row 2 is typed into, because it is the typing in row 2 that might
    // wipe it.
    Type(Row(3), u"with"_qs);
    Type(Row(2), u"a"_qs);
    EXPECT_TRUE(Shown(Row(3)));
    EXPECT_EQ(Row(3)->GetWindowText(), u"with"_qs);
    Pick(Row(1), u"insert"_qs);
    EXPECT_EQ(Row(3)->GetWindowText(), QString());  // leaving "replace" empties row 3
    // The same order again for the position: the later edit in row 2 must leave the 3 alone.
    Type(Row(6), u"3"_qs);
    Type(Row(2), u"x"_qs);
    EXPECT_TRUE(Shown(Row(6)));
    EXPECT_EQ(Row(6)->GetWindowText(), u"3"_qs);
}

TEST_F(CascadeTest, RowThreeKeepsItsItemsUnderOtherTargets)
{
    // The first target chosen is FormatFX: row 3 still holds the template's items.
    Pick(Row(0), u"FormatFX"_qs);
    Pick(Row(1), u".HHMMSSFF."_qs);
    // The pick adds "HH-MM-SS-FF" behind the three template items and leaves the row's text at
    // "digit", since nothing has refilled row 3 since the start.
    Pick(Row(2), u"PAL(25F)"_qs);
    EXPECT_EQ(Label(3)->text(), u"Start:"_qs);
    EXPECT_EQ(Items(Row(3)), (QStringList{u"digit"_qs, u"date"_qs, u"EXIF"_qs, u"HH-MM-SS-FF"_qs}));
    EXPECT_EQ(Row(3)->GetWindowText(), u"digit"_qs);
    Pick(Row(2), u"NTSC(30F)"_qs);  // each pick adds the start item again
    // The list is not cleared between the two picks, so the second one leaves two copies.
    EXPECT_EQ(Items(Row(3)).count(u"HH-MM-SS-FF"_qs), 2);

    // After a date rule, an RC4 password row shows the date formats and the last format.
    Pick(Row(0), u"FileName"_qs);
    Pick(Row(1), u"prefix"_qs);
    Pick(Row(2), u"date"_qs);
    // A format other than the preset long_local_date, so that the text found later can be told
    // from a freshly filled row.
    Pick(Row(3), u"dd.mm.yyyy"_qs);
    Pick(Row(0), u"Encrypt"_qs);
    Pick(Row(1), u"FileName"_qs);
    Pick(Row(2), u"RC4"_qs);
    EXPECT_TRUE(Shown(Row(3)));
    EXPECT_EQ(Label(3)->text(), u"Password:"_qs);
    // These are the 14 date formats filled in by the date rule: neither the change of target nor
    // the choice of RC4 refills the row.
    EXPECT_EQ(Items(Row(3)).size(), 14);
    EXPECT_EQ(Row(3)->GetWindowText(), u"dd.mm.yyyy"_qs);
    // Base64 takes no password, so the row goes away again.
    Pick(Row(2), u"Base64"_qs);
    EXPECT_FALSE(Shown(Row(3)));
}

TEST_F(CascadeTest, InsertRowSurvivesAChangeToAnotherTarget)
{
    Pick(Row(0), u"FileName"_qs);
    Pick(Row(1), u"insert"_qs);
    Type(Row(6), u"5"_qs);
    Pick(Row(0), u"Decrypt"_qs);
    // TargetRows finds row 6 hidden after a target is picked because insert was never chosen
    // there. The change of target itself leaves the row and its text alone, even for Decrypt,
    // which has no position.
    EXPECT_TRUE(Shown(Row(6)));
    EXPECT_EQ(Row(6)->GetWindowText(), u"5"_qs);
}

TEST_F(CascadeTest, ShellDetailsListTheSelectedFilesColumnTitlesOnce)
{
    Pick(Row(0), u"FileName"_qs);
    Pick(Row(1), u"prefix"_qs);
    Pick(Row(2), u"shell_details"_qs);
    EXPECT_EQ(Label(3)->text(), u"Property:"_qs);
    // No file has been selected yet, so there are no column titles to offer, though the label is
    // already set.
    EXPECT_TRUE(Items(Row(3)).isEmpty());

    QTemporaryDir dir;
    const QString file = dir.filePath(u"notes.txt"_qs);
    ASSERT_TRUE(testutil::WriteFile(file, "hello"));
    builder->SetSelectedFile(file);
    // The same value is picked again so that row 3 is filled for the file set just above.
    Pick(Row(2), u"shell_details"_qs);
    const QStringList titles = Items(Row(3));
    EXPECT_TRUE(titles.contains(u"Name"_qs));
    EXPECT_TRUE(titles.contains(u"Size"_qs));
    // Duplicates are looked for without regard to case: "Size" and "size" would fold into one
    // entry and make this list shorter than titles.
    QStringList folded;
    for (const QString& t : titles) folded.append(t.toCaseFolded());
    folded.removeDuplicates();
    EXPECT_EQ(folded.size(), titles.size());
}

TEST_F(CascadeTest, OnlyAnUnsignedRationalTagOffersAFormatRow)
{
    // The table is loaded before exif_data is picked, because that pick lists the engine's tag
    // names in row 3.
    Engine().m_exif.LoadTagTable(QStringLiteral(CORVALE_BIN_DIR "/PropertyTag.txt"));
    Pick(Row(0), u"FileName"_qs);
    Pick(Row(1), u"prefix"_qs);
    Pick(Row(2), u"exif_data"_qs);
    EXPECT_EQ(Items(Row(3)), Engine().m_exif.GetTagNames());
    // In EXIF, type 5 is an unsigned and type 10 a signed rational. Asserting both types first
    // makes sure that the picks below compare these two kinds and not some other difference
    // between the tags.
    ASSERT_EQ(Engine().m_exif.GetTagType(u"ExposureTime (s)"_qs), 5);
    ASSERT_EQ(Engine().m_exif.GetTagType(u"ShutterSpeedValue (APEX)"_qs), 10);

    Pick(Row(3), u"ExposureTime (s)"_qs);
    EXPECT_TRUE(Shown(Row(4)));
    EXPECT_EQ(Label(4)->text(), u"Format:"_qs);
    EXPECT_EQ(Items(Row(4)), (QStringList{u"decimal"_qs, u"fraction XbyY"_qs, u"fraction X!Y"_qs}));
    EXPECT_EQ(Row(4)->GetWindowText(), u"decimal"_qs);
    // Picked while the format row is showing, so this also checks that a signed rational takes the
    // row away again.
    Pick(Row(3), u"ShutterSpeedValue (APEX)"_qs);
    EXPECT_FALSE(Shown(Row(4)));
    Pick(Row(3), u"Make"_qs);
    EXPECT_FALSE(Shown(Row(4)));
}

TEST_F(CascadeTest, WithoutATagTableNoTagIsOfferedAndNoFormatRow)
{
    // Loading from a path that does not exist has to leave the engine without tags, not with a
    // built-in set.
    Engine().m_exif.LoadTagTable(u"/nonexistent/PropertyTag.txt"_qs);
    Pick(Row(0), u"FileName"_qs);
    Pick(Row(1), u"prefix"_qs);
    Pick(Row(2), u"exif_data"_qs);
    EXPECT_TRUE(Items(Row(3)).isEmpty());
    // Row 3 still opens, empty; the format row stays hidden because no tag has been chosen.
    EXPECT_TRUE(Shown(Row(3)));
    EXPECT_FALSE(Shown(Row(4)));
}

}  // namespace
