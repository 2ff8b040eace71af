/*
 * Pins down what ApplyRenameRules makes of a path and a list of rule lines, and which lines
 * RulesReadOnlyNames counts as reading the file itself. A line starts with a target such as
 * FileName, usually followed by an operation and its parameters; the lines are applied in order to
 * the result so far. The table-driven suite sends rules and path through Apply and compares the
 * whole resulting path. The paths are made up and the checks look at strings alone, so no file has
 * to exist.
 */
#include "engine/RenameEngine.h"
#include "engine/RenameRules.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

namespace {

QString Apply(const QStringList& rules, const QString& path, int row = 0)
{
    // The engine is made on the first call and kept until the program ends, so the tests that go
    // through Apply share it. Anything a rule left behind in the engine would reach later cases.
    static RenameEngine engine;
    return ApplyRenameRules(rules, &engine, path, row);
}

struct RuleCase {
    const char* name;
    QStringList rules;
    const char* path;
    const char* expected;
};

// GoogleTest finds this overload through the namespace of RuleCase and prints the parameter with
// it; without it the parameter would be shown as raw bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class InterpreterTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(InterpreterTest, GivesExpectedPath)
{
    const RuleCase& c = GetParam();
    EXPECT_EQ(Apply(c.rules, QString::fromUtf8(c.path)), QString::fromUtf8(c.expected)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Targets, InterpreterTest,
    ::testing::Values(
        RuleCase{"empty list", {}, "/a/photo.jpg", "/a/photo.jpg"},
        RuleCase{"filename any case", {"filename uppercase all"}, "/a/photo.jpg", "/a/PHOTO.jpg"},
        RuleCase{"FILENAME", {"FILENAME uppercase all"}, "/a/photo.jpg", "/a/PHOTO.jpg"},
        RuleCase{"FileExtension", {"FileExtension uppercase all"}, "/a/photo.jpg", "/a/photo.JPG"},
        RuleCase{"FILEEXT", {"FILEEXT uppercase all"}, "/a/photo.jpg", "/a/photo.JPG"},
        RuleCase{"fileextension is exact", {"fileextension uppercase all"}, "/a/photo.jpg", "/a/photo.jpg"},
        RuleCase{"unknown target", {"Name uppercase all"}, "/a/photo.jpg", "/a/photo.jpg"},
        RuleCase{"several dots: name", {"FileName uppercase all"}, "/x/a.b.c", "/x/A.B.c"},
        RuleCase{"several dots: ext", {"FileExtension uppercase all"}, "/x/a.b.c", "/x/a.b.C"},
        RuleCase{"leading dot: name empty", {"FileName prefix \"n\""}, "/x/.cfg", "/x/n.cfg"},
        RuleCase{"leading dot: ext", {"FileExtension uppercase all"}, "/x/.cfg", "/x/.CFG"},
        RuleCase{"no dot: ext suffix", {"FileExtension suffix \"txt\""}, "/x/README", "/x/READMEtxt"},
        RuleCase{"remove all name keeps ext", {"FileName remove all"}, "/x/a.txt", "/x/.txt"},
        RuleCase{"remove all ext keeps dot", {"FileExtension remove all"}, "/x/a.txt", "/x/a."},
        RuleCase{"destination with slash", {"DestinationDir /out/"}, "/a/b.txt", "/out/b.txt"},
        RuleCase{"destination without slash", {"DestinationDir /out"}, "/a/b.txt", "/outb.txt"},
        RuleCase{"DESTDIR later wins", {"DESTDIR /one/", "DESTDIR /two/"}, "/a/b.txt", "/two/b.txt"},
        RuleCase{"picture marker", {"PictureConvert PNG"}, "/pics/a.jpg", "/pics/a.jpg?picconPNG"},
        RuleCase{"later picture rule wins",
                 {"PictureConvert PNG", "PICADJUST rotate 90"},
                 "/p/a.jpg",
                 "/p/a.jpg?picadjrotate 90"},
        RuleCase{
            "name rule after marker", {"PICCONVERT BMP", "FileName uppercase all"}, "/p/a.jpg", "/p/A.jpg?picconBMP"},
        RuleCase{"line without blank", {"FILENAME"}, "/a/b.txt", "/a/b.txt"},
        RuleCase{"operation without parameters", {"FileName uppercase"}, "/a/b.txt", "/a/b.txt"},
        RuleCase{
            "unknown operation keeps going", {"FileName shout all", "FileName uppercase all"}, "/a/b.txt", "/a/B.txt"},
        RuleCase{"final replacement", {"FileName prefix \"a\\b:c*d?e|f<g>\""}, "/x/n.txt", "/x/a_b_c_d_e_f(g)n.txt"},
        RuleCase{"double quote becomes apostrophe", {"FileName uppercase all"}, "/x/a\"b.txt", "/x/A'B.txt"},
        RuleCase{"destination keeps its characters", {"DestinationDir /o:ut/"}, "/a/b.txt", "/o:ut/b.txt"},
        RuleCase{"no folder", {"FileName uppercase all"}, "abc.txt", "ABC.txt"},
        RuleCase{"inserted dot moves the boundary",
                 {"FileName suffix \".x\"", "FileName uppercase all"},
                 "/a/b.txt",
                 "/a/B.X.txt"},
        RuleCase{
            "rules apply in order", {"FileName suffix \"-1\"", "FileName uppercase all"}, "/a/b.txt", "/a/B-1.txt"}));

TEST(Interpreter, SlashInPrefixBecomesUnderscore)
{
    EXPECT_EQ(Apply({"FileName prefix \"a/b\""}, "/d/n.txt"), "/d/a_bn.txt");
}

// Comparing just the last four characters leaves the timecode text itself open.
TEST(Interpreter, FormatFxAndFxformatReachTheTimecodeFormatter)
{
    // Both spellings are timecode rules; neither may touch the extension.
    EXPECT_EQ(Apply({"FormatFX _HHMMSSFF_"}, "/a/clip.avi").right(4), ".avi");
    EXPECT_EQ(Apply({"fxformat _HHMMSSFF_"}, "/a/clip.avi").right(4), ".avi");
}

TEST(Interpreter, CallsAreIndependent)
{
    const QStringList rules{"FileName suffix \"_x\""};
    EXPECT_EQ(Apply(rules, "/a/b.txt"), "/a/b_x.txt");
    // Starting again from the same path must give b_x.txt once more, not b_x_x.txt or anything
    // else carried over in the shared engine.
    EXPECT_EQ(Apply(rules, "/a/b.txt"), "/a/b_x.txt");
}

struct ReadsCase {
    QStringList rules;
    // True when the new names can be made without the file's content, dates or tags.
    bool onlyNames;
};

TEST(RulesReadOnlyNames, TellsRulesThatReadFiles)
{
    // A source counts when its line would really use it. In quotes file_md5_hash is plain text,
    // and under the target Comment or in an insert without a position it does not count either, so
    // those lists give true. One reading line makes the whole list false, whether it comes first
    // (office_word_doc) or last (file_sha256_hash). Folder name, counter, random characters and
    // the clock need no look into the file.
    const ReadsCase cases[] = {
        {{}, true},
        {{"FileName uppercase all", "FileExtension lowercase all"}, true},
        {{"FileName prefix digit Length:3:1+1"}, true},
        {{"FileName suffix randomcharacters Count:4", "FileName prefix foldername"}, true},
        {{"FileName suffix date Format:yyyy", "FileName suffix current_time Format:H.M"}, true},  // the clock
        {{"FileName prefix \"file_md5_hash\""}, true},                                            // a quoted text
        {{"FileName prefix nosuchsource"}, true},
        {{"FileName insert file_md5_hash"}, true},  // no position: the line is skipped
        {{"Comment prefix file_md5_hash", "DestinationDir /x/", "Encrypt \"key\""}, true},
        {{"FileName suffix file_modify_date Format:yyyy-mm-dd"}, false},
        {{"FileName prefix file_create_time Format:H.M"}, false},
        {{"FileExtension suffix file_crc32_code"}, false},
        {{"FILENAME prefix exif_data Property:DateTimeOriginal"}, false},
        {{"FileName insert mp3tagv2 Property:Title Insert position:2"}, false},
        {{"FileName uppercase all", "FileName suffix file_sha256_hash"}, false},
        {{"FileName suffix office_word_doc Words:2", "FileName uppercase all"}, false},
    };
    for (const ReadsCase& c : cases)
        EXPECT_EQ(RulesReadOnlyNames(c.rules), c.onlyNames) << c.rules.join(" | ").toStdString();
}

}  // namespace
