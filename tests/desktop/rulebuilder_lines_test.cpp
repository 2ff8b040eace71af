// Rule lines as the builder writes them from the user's choices, what the renaming engine then
// makes of a sample path, and reading each line back into the rows.
#include "rulebuilder_fixture.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include "NameCipher.h"
#include "engine/RenameEngine.h"
#include "engine/RenameRules.h"
#include "frame/Resource.h"

namespace {

// CORVALE_BIN_DIR must be a string literal macro, since it is joined to the file name at compile
// time. Both the builder's own engine and the separate engine in the line test load this table.
const QString kTagTable = QStringLiteral(CORVALE_BIN_DIR "/PropertyTag.txt");
// Ends in a slash, which Expand cuts off again because the samples write their own slash after
// "{data}".
const QString kData = QStringLiteral(CORVALE_TEST_DATA "/");

// One row of the tables below, used by two suites. The fields from readBack on have defaults, so a
// case that stops after the line is still written and read back, but skips the engine step. The
// strings are decoded as UTF-8 where they are used.
struct LineCase {
    const char* name;
    // The user's steps, separated by ";": "n=text" picks text in row n (0 the target), "n:text"
    // types it; "F=folder" is the folder the folder picker gives.
    const char* steps;
    // RefusalTest puts the expected message here instead of a rule line.
    const char* line;                // the line added
    const char* readBack = nullptr;  // the line after reading it back and updating; nullptr: the same
    const char* sample = nullptr;  // path to rename ("{dir}" a temporary folder holding a.txt, "{data}" the test data)
    // Position of the file in the list, from 0, which drives the counters. With row 12, start 1
    // and step 1 the counter is 1 + 12*1 = 13, padded to "013" for Length:3; with start 10 and
    // step 5 it is 10 + 12*5 = 70.
    int row = 0;
    const char* expected = nullptr;  // new path; nullptr when the engine is not asked
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LineCase. Without it a failure would print the bytes of the struct instead of the case's name.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// Joins the builder fixture with a LineCase parameter, so the table-driven tests can use Pick,
// Type and the hooks, while tests that need no table run on RuleBuilderFixture directly.
class LineTest : public RuleBuilderFixture, public ::testing::WithParamInterface<LineCase> {
protected:
    // The base SetUp has to come first: it creates the builder, and Engine() dereferences it.
    void SetUp() override
    {
        RuleBuilderFixture::SetUp();
        Engine().m_exif.LoadTagTable(kTagTable);
    }

    // Plays the steps from left to right, and the order matters because a choice in one row
    // decides what later rows show. In "0=FileName;1=suffix;2=digit;3:2" the length can be typed
    // into row 3 after "digit" has been picked in row 2. The function must return void, as the
    // ASSERT macros need; a failed one ends this function, not the calling test.
    void Run(const QString& steps)
    {
        // A step's text cannot contain ";", since the split comes before anything else is looked
        // at. An empty steps string still yields one empty step, which fails the size check below.
        for (const QString& step : steps.split(u';')) {
            ASSERT_GE(step.size(), 2) << step.toStdString();
            // Everything after the second character is text, so it may itself hold "=" or ":": the
            // step "2:a|b:c" types "a|b:c" into row 2. A step such as "3:" gives an empty text,
            // which makes Type clear the field.
            const QString text = step.mid(2);
            if (step[0] == u'F') {
                // Touches no widget. The folder hook set up by the fixture returns this value when
                // the builder asks for a folder, so the step has to run before Add.
                folderAnswer = text;
                continue;
            }
            // The first character must be a digit from 0 to 6, because Row uses the value as an
            // array index.
            BuilderCombo* combo = Row(step[0].digitValue());
            // Picking and typing lead to different lines. A picked "(*)" is written bare as a
            // keyword, while a typed "(copy*" is written in quotes as literal text. A pick also
            // fails the test when the item is not offered.
            if (step[1] == u'=')
                Pick(combo, text);
            else
                Type(combo, text);
        }
    }

    // Takes a copy because replace changes the string in place. Both the sample and the expected
    // path go through here, so they agree on a temporary folder whose name differs from run to
    // run: "{dir}/a.txt" becomes that folder's path plus "/a.txt". Paths without a placeholder
    // come back unchanged.
    QString Expand(QString text) const
    {
        return text.replace(u"{dir}"_qs, dir.path()).replace(u"{data}"_qs, kData.chopped(1));
    }

    // GoogleTest builds a new fixture object for each test, so each gets its own empty folder,
    // removed when the object is destroyed.
    QTemporaryDir dir;
};

// Checks both ends of a rule: the text the builder produces from the choices, and what that text
// alone does to a path.
TEST_P(LineTest, BuilderWritesTheLineAndTheEngineAppliesIt)
{
    const LineCase& c = GetParam();
    Run(QString::fromUtf8(c.steps));
    Add();
    EXPECT_TRUE(messages.isEmpty()) << messages.value(0).toStdString();
    // Stops the test on a mismatch, since applying a wrong line to the sample would only add a
    // second, misleading failure.
    ASSERT_EQ(Lines(), QStringList{QString::fromUtf8(c.line)});
    // Exactly one command is expected, so an Add that posted the refresh twice would fail here
    // too.
    EXPECT_EQ(posted, QList<unsigned>{ID_REFRESH_STATUS});
    // The new line is not left selected.
    EXPECT_EQ(SelectedLine(), -1);

    // Cases without an expected path check the wording of the line only; current_time, for one,
    // has a result that depends on the clock.
    if (c.expected) {
        // A file for the sources that read one: "hello", last written on 17 May 2010 at noon.
        const QString file = dir.filePath(u"a.txt"_qs);
        // The content matters to the digest case, whose expected suffix 5D41402A... is the MD5 of
        // "hello".
        ASSERT_TRUE(testutil::WriteFile(file, "hello"));
        QFile f(file);
        // setFileTime needs an open file, and ReadWrite opens it without truncating the content.
        // The time is set after the writing, which would otherwise replace it with the current
        // time.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Local time, matching the expected names: the date gives "2010-05-17" for yyyy-mm-dd and
        // noon gives "12.00" for H.M.
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2010, 5, 17), QTime(12, 0)), QFileDevice::FileModificationTime));
        f.close();

        // A new engine rather than the builder's, so the result can come from nothing but the rule
        // lines and the tag table loaded here.
        RenameEngine engine;
        engine.m_exif.LoadTagTable(kTagTable);
        EXPECT_EQ(ApplyRenameRules(Lines(), &engine, Expand(QString::fromUtf8(c.sample)), c.row),
                  Expand(QString::fromUtf8(c.expected)));
    }
}

// A round trip: the line is written, read back into the rows by a click and written again by
// Update. It catches a value that the reader puts in the wrong row or drops.
TEST_P(LineTest, LineReadBackIntoTheRowsIsWrittenAgain)
{
    const LineCase& c = GetParam();
    Run(QString::fromUtf8(c.steps));
    Add();
    // Has to be an ASSERT, as Lines()[0] below would be out of range on an empty list.
    ASSERT_EQ(Lines().size(), 1);
    builder->SetRuleLines({u"FileName uppercase all"_qs, Lines()[0]});  // start from other rows
    // Fills the rows from the uppercase rule. Without this click they would still hold what Run
    // entered, and Update could write the right line even if reading back did nothing.
    ClickLine(0);
    ClickLine(1);
    EXPECT_EQ(SelectedLine(), 1);
    Update();
    EXPECT_TRUE(messages.isEmpty()) << messages.value(0).toStdString();
    // Some lines change on the way: "FileName uppercase all" comes back with an added ""
    // parameter, and the insert counter gains a second blank before "Insert position". Such cases
    // give the changed text in readBack.
    EXPECT_EQ(Lines().value(1), QString::fromUtf8(c.readBack ? c.readBack : c.line));
    // Update replaces the selected line; a third line would mean that it had appended one.
    EXPECT_EQ(Lines().size(), 2);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores. Some results worked out: position 3 puts "01" before the third character of
// "photo", and -1 puts "-x-" before the last. In clip0100, frame 100 at 25 frames a second is 4
// seconds and 0 frames, hence 00000400. An exposure of 1/250 is 0.004000 as a decimal. The random
// suffix has length 0 so that its result can be predicted.
INSTANTIATE_TEST_SUITE_P(
    Cascades, LineTest,
    ::testing::Values(
        LineCase{"counter", "0=FileName;1=prefix;2=digit;3:3", "FileName prefix digit Length:3:1+1", nullptr,
                 "/d/a.txt", 12, "/d/013a.txt"},
        LineCase{"counter_start_step", "0=FileName;1=suffix;2=digit;3:2;4:10;5:5",
                 "FileName suffix digit Length:2:10+5", nullptr, "/d/a.txt", 12, "/d/a70.txt"},
        // Reading back keeps the blank before the position label with the step.
        LineCase{"insert_counter", "0=FileName;1=insert;2=digit;3:2;6:3",
                 "FileName insert digit Length:2:1+1 Insert position:3",
                 "FileName insert digit Length:2:1+1  Insert position:3", "/d/photo.jpg", 0, "/d/ph01oto.jpg"},
        LineCase{"insert_text", "0=FileName;1=insert;2:-x-;6:-1", "FileName insert \"-x-\" Insert position:-1", nullptr,
                 "/d/photo.jpg", 0, "/d/phot-x-o.jpg"},
        LineCase{"file_date", "0=FileName;1=suffix;2=file_modify_date;3=yyyy-mm-dd",
                 "FileName suffix file_modify_date Format:yyyy-mm-dd", nullptr, "{dir}/a.txt", 0,
                 "{dir}/a2010-05-17.txt"},
        LineCase{"file_time", "0=FileName;1=prefix;2=file_modify_time;3=H.M",
                 "FileName prefix file_modify_time Format:H.M", nullptr, "{dir}/a.txt", 0, "{dir}/12.00a.txt"},
        LineCase{"remove_left", "0=FileName;1=remove;2=left;3:4", "FileName remove left Length:4", nullptr,
                 "/d/trip(2)_05-17-2010_beach.jpg", 0, "/d/(2)_05-17-2010_beach.jpg"},
        LineCase{"remove_brackets", "0=FileName;1=remove;2=(*)", "FileName remove (*)", nullptr,
                 "/d/trip(2)_05-17-2010_beach.jpg", 0, "/d/trip_05-17-2010_beach.jpg"},
        LineCase{"remove_typed_star", "0=FileName;1=remove;2:(copy*", "FileName remove \"(copy*\"", nullptr,
                 "/d/a (copy 2).txt", 0, "/d/a .txt"},
        LineCase{"remove_date", "0=FileName;1=remove;2=date;3=mm-dd-yyyy", "FileName remove date Format:mm-dd-yyyy",
                 nullptr, "/d/trip(2)_05-17-2010_beach.jpg", 0, "/d/trip(2)__beach.jpg"},
        LineCase{"replace", "0=FileName;1=replace;2: ;3:_", "FileName replace \" \" \"_\"", nullptr, "/d/a b c.txt", 0,
                 "/d/a_b_c.txt"},
        // "all" as preselected: no parameter. Read back, "all" is picked and row 3 stays shown.
        LineCase{"uppercase_all", "0=FileName;1=uppercase", "FileName uppercase all", "FileName uppercase all \"\"",
                 "/d/photo.jpg", 0, "/d/PHOTO.jpg"},
        LineCase{"uppercase_all_picked", "0=FileName;1=uppercase;2=all", "FileName uppercase all \"\"", nullptr,
                 "/d/photo.jpg", 0, "/d/PHOTO.jpg"},
        LineCase{"extension_lowercase", "0=FileExtension;1=lowercase", "FileExtension lowercase all",
                 "FileExtension lowercase all \"\"", "/d/A.JPG", 0, "/d/A.jpg"},
        LineCase{"first_letters", "0=FileName;1=uppercase;2=the_first_letter_of_each_word",
                 "FileName uppercase the_first_letter_of_each_word", nullptr, "/d/jean-luc o'neil.txt", 0,
                 "/d/Jean-luc O'neil.txt"},
        LineCase{"first_character", "0=FileName;1=uppercase;2=left;3:#1", "FileName uppercase left Length:#1", nullptr,
                 "/d/trip.jpg", 0, "/d/Trip.jpg"},
        LineCase{"typed_prefix", "0=FileName;1=prefix;2:new_", "FileName prefix \"new_\"", nullptr, "/d/a.txt", 0,
                 "/d/new_a.txt"},
        LineCase{"extension_suffix", "0=FileExtension;1=suffix;2:txt", "FileExtension suffix \"txt\"", nullptr,
                 "/d/README", 0, "/d/READMEtxt"},
        LineCase{"folder_name", "0=FileName;1=prefix;2=foldername", "FileName prefix foldername", nullptr,
                 "/photos/2010/a.jpg", 0, "/photos/2010/2010a.jpg"},
        LineCase{"digest", "0=FileName;1=suffix;2=file_md5_hash", "FileName suffix file_md5_hash", nullptr,
                 "{dir}/a.txt", 0, "{dir}/a5D41402ABC4B2A76B9719D911017C592.txt"},
        LineCase{"word_document", "0=FileName;1=prefix;2=office_word_doc;3=the first 3 words",
                 "FileName prefix office_word_doc content:the first 3 words", nullptr, "{data}/media/words.docx", 0,
                 "{data}/media/The quick brownwords.docx"},
        LineCase{"exif_fraction", "0=FileName;1=prefix;2=exif_data;3=ExposureTime (s);4=fraction XbyY",
                 "FileName prefix exif_data Property:ExposureTime (s):fraction XbyY", nullptr,
                 "{data}/exif/canon_mm.jpg", 0, "{data}/exif/1by250canon_mm.jpg"},
        LineCase{"exif_decimal", "0=FileName;1=suffix;2=exif_data;3=ExposureTime (s)",
                 "FileName suffix exif_data Property:ExposureTime (s):decimal", nullptr, "{data}/exif/canon_mm.jpg", 0,
                 "{data}/exif/canon_mm0.004000.jpg"},
        LineCase{"exif_text", "0=FileName;1=prefix;2=exif_data;3=Make", "FileName prefix exif_data Property:Make",
                 nullptr, nullptr, 0, nullptr},
        LineCase{"mp3_genre", "0=FileName;1=prefix;2=mp3tagv1;3=Genre", "FileName prefix mp3tagv1 Property:Genre",
                 nullptr, nullptr, 0, nullptr},
        LineCase{"random", "0=FileName;1=suffix;2=randomcharacters;3:0", "FileName suffix randomcharacters Length:0",
                 nullptr, "/d/a.txt", 0, "/d/a.txt"},
        LineCase{"convert_jpg", "0=PictureConvert;1=JPG", "PictureConvert JPG JPG picture quality 70", nullptr,
                 "/p/a.png", 0, "/p/a.png?picconJPG JPG picture quality 70"},
        LineCase{"convert_png", "0=PictureConvert;1=PNG", "PictureConvert PNG", nullptr, "/p/a.jpg", 0,
                 "/p/a.jpg?picconPNG"},
        LineCase{"edit_size", "0=PictureEdit;1=Size;2=800*600", "PictureEdit Size 800*600", nullptr, "/p/a.jpg", 0,
                 "/p/a.jpg?picadjSize 800*600"},
        LineCase{"edit_typed_size", "0=PictureEdit;1=Size;2:1000*500", "PictureEdit Size 1000*500", nullptr, nullptr, 0,
                 nullptr},
        LineCase{"edit_rotate", "0=PictureEdit;1=Rotate;2=90 degree", "PictureEdit Rotate 90 degree", nullptr,
                 "/p/a.jpg", 0, "/p/a.jpg?picadjRotate 90 degree"},
        LineCase{"encrypt_base64", "0=Encrypt;1=AllTogether;2=Base64", "Encrypt AllTogether Base64", nullptr,
                 "/d/a.txt", 0, "/d/YS50eHQ="},
        LineCase{"encrypt_md5", "0=Encrypt;1=FileExtension;2=MD5", "Encrypt FileExtension MD5", nullptr, "/d/a.txt", 0,
                 "/d/a.C7824F3D4D5F7B2F22D034758C1E9454"},
        LineCase{"decrypt_rc4_without_password", "0=Decrypt;1=FileName;2=RC4", "Decrypt FileName RC4 \"\"", nullptr,
                 nullptr, 0, nullptr},
        LineCase{"timecode", "0=FormatFX;1=_HHMMSSFF_;2=PAL(25F);3=HH-MM-SS-FF",
                 "FormatFX _HHMMSSFF_ PAL(25F) Start:HH-MM-SS-FF", nullptr, "/v/clip0100.dpx", 0,
                 "/v/c_00000400_lip0100.dpx"},
        LineCase{"destination", "0=DestinationDir;F=/out", "DestinationDir /out/", nullptr, "/d/a.txt", 0,
                 "/out/a.txt"},
        LineCase{"lowercase_first_letters", "0=FileName;1=lowercase;2=the_first_letter_of_each_word",
                 "FileName lowercase the_first_letter_of_each_word", nullptr, "/d/Jean-Luc O'Neil.txt", 0,
                 "/d/jean-Luc o'Neil.txt"},
        LineCase{"extension_lowercase_right", "0=FileExtension;1=lowercase;2=right;3:1",
                 "FileExtension lowercase right Length:1", nullptr, "/d/A.JPG", 0, "/d/A.JPg"},
        LineCase{"remove_right", "0=FileName;1=remove;2=right;3:3", "FileName remove right Length:3", nullptr,
                 "/d/photo123.jpg", 0, "/d/photo.jpg"},
        // Read back, "(*" is taken for the first item it begins: "(*)".
        LineCase{"remove_from_bracket", "0=FileName;1=remove;2=(*", "FileName remove (*", "FileName remove (*)",
                 "/d/trip(2)_x.jpg", 0, "/d/trip.jpg"},
        LineCase{"remove_to_bracket", "0=FileName;1=remove;2=*)", "FileName remove *)", nullptr, "/d/trip(2)_x.jpg", 0,
                 "/d/_x.jpg"},
        LineCase{"insert_file_date", "0=FileName;1=insert;2=file_create_date;3=dd-mm-yy;6:2",
                 "FileName insert file_create_date Format:dd-mm-yy Insert position:2",
                 "FileName insert file_create_date Format:dd-mm-yy  Insert position:2"},
        LineCase{"current_time", "0=FileName;1=suffix;2=current_time;3=I.M.S",
                 "FileName suffix current_time Format:I.M.S"},
        LineCase{"image_property", "0=FileName;1=prefix;2=image;3=resolution",
                 "FileName prefix image Property:resolution"},
        LineCase{"mp3_frequency", "0=FileName;1=suffix;2=mp3tagv1;3=Frequency",
                 "FileName suffix mp3tagv1 Property:Frequency"},
        LineCase{"shell_details_typed", "0=FileName;1=prefix;2=shell_details;3:Size",
                 "FileName prefix shell_details Property:Size"},
        LineCase{"crc32", "0=FileName;1=prefix;2=file_crc32_code", "FileName prefix file_crc32_code"},
        LineCase{"sha256", "0=FileExtension;1=suffix;2=file_sha256_hash", "FileExtension suffix file_sha256_hash"},
        LineCase{"convert_tiff", "0=PictureConvert;1=TIFF", "PictureConvert TIFF", nullptr, "/p/a.jpg", 0,
                 "/p/a.jpg?picconTIFF"},
        LineCase{"edit_flip", "0=PictureEdit;1=Flip;2=Vertical", "PictureEdit Flip Vertical", nullptr, "/p/a.jpg", 0,
                 "/p/a.jpg?picadjFlip Vertical"},
        LineCase{"decrypt_base64", "0=Decrypt;1=AllTogether;2=Base64", "Decrypt AllTogether Base64", nullptr,
                 "/d/YS50eHQ=", 0, "/d/a.txt"},
        LineCase{"timecode_ntsc", "0=FormatFX;1=.HH-MM-SS-FF.;2=NTSC(30F);3=HH-MM-SS-FF",
                 "FormatFX .HH-MM-SS-FF. NTSC(30F) Start:HH-MM-SS-FF"},
        LineCase{"destination_with_slash", "0=DestinationDir;F=/out/", "DestinationDir /out/", nullptr, "/d/a.txt", 0,
                 "/out/a.txt"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// Stands outside the table because the expected name is computed with CipherNameText instead of
// being written out.
TEST_F(RuleBuilderFixture, RcFourRuleCarriesThePasswordAndDecryptsBack)
{
    Pick(Row(0), u"Encrypt"_qs);
    Pick(Row(1), u"FileName"_qs);
    Pick(Row(2), u"RC4"_qs);
    Type(Row(3), u"key"_qs);
    Add();
    ASSERT_EQ(Lines(), QStringList{u"Encrypt FileName RC4 \"key\""_qs});
    RenameEngine engine;
    const QString cipher = CipherNameText(u"a"_qs, u"RC4"_qs, u"key"_qs, true);
    // An empty cipher text would make the expected path "/d/.txt", and the comparison below could
    // then pass for an engine that produced nothing as well.
    ASSERT_FALSE(cipher.isEmpty());
    // The rule targets FileName, so the extension stays readable after the cipher text.
    EXPECT_EQ(ApplyRenameRules(Lines(), &engine, u"/d/a.txt"_qs, 0), u"/d/"_qs + cipher + u".txt"_qs);

    Pick(Row(0), u"Decrypt"_qs);
    Pick(Row(1), u"FileName"_qs);
    Pick(Row(2), u"RC4"_qs);
    Type(Row(3), u"key"_qs);
    Add();
    // The list now holds the Encrypt line followed by the Decrypt line. They are applied in that
    // order, so the name is ciphered and restored in one call, which works only if both lines
    // carry the same password.
    EXPECT_EQ(ApplyRenameRules(Lines(), &engine, u"/d/a.txt"_qs, 0), u"/d/a.txt"_qs);
}

// Adds nothing to LineTest, but a suite of its own is needed: parameters are bound to a suite, and
// under LineTest the refused cases would also run through the two tests above.
class RefusalTest : public LineTest {};

// A refused Add must leave no trace but its message: no line in the list and no command posted.
// Comparing the whole message list also shows that the builder stops at the first complaint.
TEST_P(RefusalTest, IncompleteOrInvalidRowsAreRefused)
{
    const LineCase& c = GetParam();
    Run(QString::fromUtf8(c.steps));
    Add();
    EXPECT_EQ(messages, QStringList{QString::fromUtf8(c.line)});
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_TRUE(posted.isEmpty());
}

// no_target still needs a step, so it sets the folder answer and leaves the rows untouched. A
// missing target or operation gets a longer message than a missing value. In "a|b:c" the colon is
// reported although the bar stands first, so the order is that of the builder's checks, not of the
// text. A star is refused in a prefix but allowed in a removal, where the quote is what gets
// reported.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusalTest,
    ::testing::Values(
        LineCase{"no_target", "F=/x",
                 "Please complete the renaming rule by using the combobox below before adding it to the list."},
        LineCase{"no_operation", "0=FileName",
                 "Please complete the renaming rule by using the combobox below before adding it to the list."},
        LineCase{"no_value", "0=FileName;1=prefix", "Please complete the renaming rule before adding it to the list."},
        LineCase{"typed_star", "0=FileName;1=prefix;2:a*b",
                 "'*' is an invalid character for file name, please change it."},
        LineCase{"first_invalid_in_order", "0=FileName;1=suffix;2:a|b:c",
                 "':' is an invalid character for file name, please change it."},
        LineCase{"slash", "0=FileExtension;1=replace;2:a/b;3:c",
                 "'/' is an invalid character for file name, please change it."},
        LineCase{"quote_in_removal", "0=FileName;1=remove;2:\"x*",
                 "'\"' is an invalid character for file name, please change it."},
        LineCase{"rc4_without_password",
                 "0=Encrypt;1=AllTogether;2=RC4;3:", "Please enter a valid password for RC4 encryption."},
        LineCase{"edit_without_value", "0=PictureEdit;1=Flip",
                 "Please complete the renaming rule before adding it to the list."}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// An empty answer from the folder hook stands for a cancelled picker. The user has chosen to stop,
// so no message is expected either.
TEST_F(RuleBuilderFixture, DestinationAsksOnlyForTheFolderAndACancelAddsNothing)
{
    Pick(Row(0), u"DestinationDir"_qs);
    folderAnswer.clear();
    Add();
    EXPECT_EQ(browseCalls, 1);
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

// JPG is the format that adds a quality text to the line, so going from JPG to BMP can leave a
// value behind.
TEST_F(RuleBuilderFixture, PictureConversionOtherThanJpgIgnoresLeftoverRows)
{
    Pick(Row(0), u"PictureConvert"_qs);
    Pick(Row(1), u"JPG"_qs);
    Pick(Row(1), u"BMP"_qs);
    // Sets the text directly, whether or not the row is shown, so the builder has to leave row 2
    // out because of the chosen format.
    Row(2)->SetWindowText(u"left over"_qs);
    Add();
    EXPECT_EQ(Lines(), QStringList{u"PictureConvert BMP"_qs});
}

// The same word means two things in a rule: bare digit is a counter, quoted "digit" is literal
// text. What the user typed must not turn into the counter.
TEST_F(RuleBuilderFixture, TypedTextEqualToAnItemStaysTyped)
{
    Pick(Row(0), u"FileName"_qs);
    Pick(Row(1), u"prefix"_qs);
    Type(Row(2), u"digit"_qs);
    // Return and loss of focus are both sent because each ends editing in a QLineEdit, and at that
    // point a QComboBox by default selects an item equal to the text.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(Row(2)->lineEdit(), &enter);
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(Row(2)->lineEdit(), &leave);
    // -1 means that no item is selected, though the text equals one. Row 3, which holds the length
    // of a picked counter, therefore stays hidden.
    EXPECT_EQ(Row(2)->GetCurSel(), -1);
    EXPECT_FALSE(Shown(Row(3)));
    Add();
    EXPECT_EQ(Lines(), QStringList{u"FileName prefix \"digit\""_qs});
}

// Reading back matches by beginning, unlike typing in the test above: "dig" selects the item
// "digit" even though the line has it in quotes, and the length row appears with it. The same
// matching turns "(*" into "(*)" in the remove_from_bracket case.
TEST_F(RuleBuilderFixture, ReadingBackATypedWordThatBeginsAnItemPicksTheItem)
{
    builder->SetRuleLines({u"FileName prefix \"dig\""_qs});
    ClickLine(0);
    EXPECT_EQ(Row(2)->GetWindowText(), u"digit"_qs);
    EXPECT_EQ(Row(2)->GetCurSel(), 0);
    EXPECT_EQ(Label(3)->text(), u"Length:"_qs);
}

// A parameter is read from after its first colon, which is how "Length:2" yields "2". Quoted text
// is treated alike, so "b:c" yields "c", while "a" has no colon and is kept whole.
TEST_F(RuleBuilderFixture, ReadingBackCutsAQuotedParameterAfterItsFirstColon)
{
    builder->SetRuleLines({u"FileName replace \"a\" \"b:c\""_qs});
    ClickLine(0);
    EXPECT_EQ(Row(0)->GetWindowText(), u"FileName"_qs);
    EXPECT_EQ(Row(1)->GetWindowText(), u"replace"_qs);
    EXPECT_EQ(Row(2)->GetWindowText(), u"a"_qs);
    EXPECT_EQ(Row(3)->GetWindowText(), u"c"_qs);
}

// The target word is matched without regard to case, and PICADJUST is accepted for PictureEdit;
// the row then shows the full name from its list. The second click also shows that a new line
// replaces the values of the one read before.
TEST_F(RuleBuilderFixture, ReadingBackTakesTheShortTargetWords)
{
    builder->SetRuleLines({u"PICADJUST Flip Vertical"_qs, u"filename lowercase left Length:2"_qs});
    ClickLine(0);
    EXPECT_EQ(Row(0)->GetWindowText(), u"PictureEdit"_qs);
    EXPECT_EQ(Row(1)->GetWindowText(), u"Flip"_qs);
    EXPECT_EQ(Row(2)->GetWindowText(), u"Vertical"_qs);
    ClickLine(1);
    EXPECT_EQ(Row(0)->GetWindowText(), u"FileName"_qs);
    EXPECT_EQ(Row(2)->GetWindowText(), u"left"_qs);
    EXPECT_EQ(Row(3)->GetWindowText(), u"2"_qs);
}

// The property holds a second colon: the part before it, "ExposureTime (s)", goes to row 3 and the
// part after it, "fraction X!Y", to row 4.
TEST_F(RuleBuilderFixture, ReadingBackAnExifRuleShowsTheTagAndItsFormat)
{
    // Loaded here because the plain fixture, unlike LineTest, does not do it in SetUp, and before
    // the click that reads the tag.
    Engine().m_exif.LoadTagTable(kTagTable);
    builder->SetRuleLines({u"FileName prefix exif_data Property:ExposureTime (s):fraction X!Y"_qs});
    ClickLine(0);
    EXPECT_EQ(Row(3)->GetWindowText(), u"ExposureTime (s)"_qs);
    EXPECT_TRUE(Shown(Row(4)));
    EXPECT_EQ(Row(4)->GetWindowText(), u"fraction X!Y"_qs);
    EXPECT_EQ(Items(Row(4)).size(), 3);
}

}  // namespace
