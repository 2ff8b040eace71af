// The per-user registry file: damaged files read cleanly as damaged and are described by their
// first damaged line, keys at the limits round-trip and are written once each, levels above a key
// persist without being listed, bytes that are not UTF-8 are kept, and a linked file stays linked.
#include "TestUtil.h"
#include "com/Registry.h"
#include "RegistryKeys.h"

#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

using testutil::CreateUserKey;
using testutil::OpenUserKey;

namespace {

const std::string kHead = "Windows Registry Editor Version 5.00\n";
// The first byte is a null, so building a std::string from the bare pointer would give an empty
// text, which reads as a valid registry. The case that uses it passes sizeof minus 1 as the
// length, which drops only the closing null.
const char kGarbage[] = "\x00\xff\x7f[\x01\n\xfe\xfe]\n\"\x80\"";

QString File() { return QString::fromStdString(RegistryFilePath()); }

// The text travels with its length, so null bytes inside it reach the file too.
bool WriteRegistry(const std::string& text) { return testutil::WriteFile(File(), QByteArray::fromStdString(text)); }

// Counts the direct subkeys of a key. 999 stands for a key that could not be opened; it matches no
// count expected here, so a failed open shows up as a wrong count.
DWORD SubKeyCount(const std::u16string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 999;
    // The status of the query is not looked at; presetting 999 keeps a query that writes nothing
    // from passing for a key with 0 subkeys.
    DWORD count = 999;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    return count;
}

// "a\a\a..." with `levels` names of `width` characters each.
std::string Nested(int levels, int width, char c = 'a')
{
    // A backslash goes before the first name too: Nested(2, 3) gives \aaa\aaa, which joins
    // straight on to "[HKEY_CURRENT_USER".
    std::string path;
    for (int i = 0; i < levels; ++i) path += '\\' + std::string(static_cast<size_t>(width), c);
    return path;
}

// Widens char by char, which is right for ASCII only; a UTF-8 sequence would come out as one unit
// for each of its bytes.
std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The tests share the one path that RegistryFilePath gives, so the file goes before and after each
// test and none starts from the keys of another. Only a file or a link is removed this way: a test
// that puts a folder there has to take it away itself.
class RegistryFileTest : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(File()); }
    void TearDown() override { QFile::remove(File()); }
};

// Each text goes through three ways in: opening a user key, reading a value through the classes
// root and creating a key. A refused creation must also leave the bytes as they were, or the
// damaged text would be lost.
TEST_F(RegistryFileTest, DamagedFilesReadAsDamagedAndStayUntouched)
{
    // A valid text that the cut cases shorten. The first cut ends in "\Go" with the bracket open,
    // the second in @=" with the quote open, and the third drops the line break and three digits,
    // leaving 5 of the 8 that a dword needs.
    const std::string good = kHead + "\n[HKEY_CURRENT_USER\\Software\\Good]\n@=\"x\"\n\"Count\"=dword:0000002a\n";
    // 513 levels and a name of 256 characters are one past the limits of 512 and 255. The 20 KB
    // texts lie far beyond the same limits: 10,000 levels of a backslash and one letter make
    // 20,000 characters.
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"deeply nested 20 KB key", kHead + "\n[HKEY_CURRENT_USER" + Nested(10000, 1) + "]\n"},
        {"one level too deep", kHead + "\n[HKEY_CURRENT_USER" + Nested(513, 1) + "]\n"},
        {"20 KB key name", kHead + "\n[HKEY_CURRENT_USER\\" + std::string(20000, 'k') + "]\n"},
        {"key name one too long", kHead + "\n[HKEY_CURRENT_USER\\" + std::string(256, 'k') + "]\n"},
        {"cut inside a key line", good.substr(0, good.find("\\Good]") + 3)},
        {"cut inside a quoted value", good.substr(0, good.find("@=\"x") + 3)},
        {"cut inside a number", good.substr(0, good.size() - 4)},
        {"value before any key", kHead + "@=\"x\"\n"},
        {"key outside the user's part", kHead + "[HKEY_LOCAL_MACHINE\\Software]\n"},
        {"key that only starts like the root", kHead + "[HKEY_CURRENT_USERS\\Software]\n"},
        {"bare bracket", kHead + "[\n"},
        {"unknown escape", kHead + "[HKEY_CURRENT_USER\\A]\n\"v\"=\"a\\qb\"\n"},
        {"text after a value", kHead + "[HKEY_CURRENT_USER\\A]\n\"v\"=\"a\" junk\n"},
        {"empty value name", kHead + "[HKEY_CURRENT_USER\\A]\n\"\"=\"a\"\n"},
        {"binary garbage", std::string(kGarbage, sizeof kGarbage - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteRegistry(c.text));
        // Most of these texts hold no such key, or break off before or after it; the answer must
        // still be damage and not "not found", so a fault anywhere counts before the lookup does.
        EXPECT_EQ(OpenUserKey(u"Software"), ERROR_BADDB);
        std::u16string value;
        EXPECT_EQ(RegGetString(HKEY_CLASSES_ROOT, u"CLSID", nullptr, value), ERROR_BADDB);
        EXPECT_EQ(CreateUserKey(u"Software\\New"), ERROR_BADDB);
        EXPECT_EQ(testutil::ReadFile(File()).toStdString(), c.text);
    }
}

TEST_F(RegistryFileTest, FilesWithinTheLimitsRead)
{
    // The path keeps the leading backslash from Nested, so opening it also relies on an empty
    // first level being skipped.
    const std::string deepest = Nested(512, 1);
    const std::string widest = std::string(255, 'w');
    // The other side of the limits, and looser spellings that still read: a doubled or trailing
    // backslash adds no level, the root may be in lower case, lines may end in CR LF, and both the
    // header and the last line break may be absent.
    struct Case {
        const char* name;
        std::string text;
        std::u16string key;
    } cases[] = {
        {"512 levels", kHead + "[HKEY_CURRENT_USER" + deepest + "]\n", Wide(deepest)},
        {"name of 255 characters", kHead + "[HKEY_CURRENT_USER\\" + widest + "]\n", Wide(widest)},
        {"cut after a whole line", kHead + "[HKEY_CURRENT_USER\\A\\B]\n@=\"x\"\n", u"A\\B"},
        {"empty levels and other case", kHead + "[hkey_current_user\\\\A\\\\B\\]\r\n", u"a\\b"},
        {"no header, no final line break", "[HKEY_CURRENT_USER\\A]\n\"v\"=dword:00000001", u"A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteRegistry(c.text));
        EXPECT_EQ(OpenUserKey(c.key), ERROR_SUCCESS);
    }
}

TEST_F(RegistryFileTest, KeysAtTheLimitsAreWrittenOnceAndBeyondThemRefused)
{
    // 512 levels of 255 characters: a path of about 131,000 characters.
    std::u16string deepest;
    // The letters run from a to z and start again, so neighbouring levels differ. A backslash goes
    // before every level but the first, which makes 512 * 255 + 511 = 131,071 characters.
    for (int i = 0; i < 512; ++i)
        deepest += (i ? u"\\" : u"") + std::u16string(255, static_cast<char16_t>(u'a' + i % 26));
    HKEY key = nullptr;
    ASSERT_EQ(CreateUserKey(deepest, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegSetString(key, u"Name", u"deep"), ERROR_SUCCESS);
    RegCloseKey(key);
    std::u16string value;
    // Written as "Name" and read as "name": value names ignore case.
    EXPECT_EQ(RegGetString(HKEY_CURRENT_USER, deepest.c_str(), u"name", value), ERROR_SUCCESS);
    EXPECT_EQ(value, u"deep");
    // The path is in the file once, not once for each level above it.
    EXPECT_LT(QFile(File()).size(), qint64(2 * deepest.size()));

    // The first path adds a 513th level and the second is one name of 256 characters. The other
    // two hold line breaks, which would split a key line in two, since a key must be closed by "]"
    // on its own line.
    for (const std::u16string& beyond : {deepest + u"\\x", std::u16string(256, u'n'), std::u16string(u"line\nbreak"),
                                         std::u16string(u"A\\carriage\rreturn")})
        EXPECT_EQ(CreateUserKey(beyond), ERROR_INVALID_PARAMETER) << beyond.size();
    // The refused creations must not have cost the file the key it already held.
    EXPECT_EQ(RegGetString(HKEY_CURRENT_USER, deepest.c_str(), u"Name", value), ERROR_SUCCESS);
}

TEST_F(RegistryFileTest, LevelsAboveAKeyLastAfterItsSubkeysGo)
{
    ASSERT_EQ(CreateUserKey(u"Software\\T\\A\\B\\C"), ERROR_SUCCESS);
    ASSERT_EQ(CreateUserKey(u"Software\\T\\Empty"), ERROR_SUCCESS);
    // Only direct subkeys count: A and Empty, not B and C further down.
    EXPECT_EQ(SubKeyCount(u"Software\\T"), 2u);
    // The deepest key goes first, so each deletion meets a key without subkeys. A was never
    // created by itself, only as a level above C, and has to outlast both.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\T\\A\\B\\C"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\T\\A\\B"), ERROR_SUCCESS);
    // A and Empty have neither values nor subkeys; both stay in the file.
    EXPECT_EQ(OpenUserKey(u"Software\\T\\A"), ERROR_SUCCESS);
    EXPECT_EQ(OpenUserKey(u"Software\\T\\Empty"), ERROR_SUCCESS);
    // 0 and not 999, so A is there and empty.
    EXPECT_EQ(SubKeyCount(u"Software\\T\\A"), 0u);
    // Takes T itself along with what is below it, but not Software above it, which was likewise
    // made only as a level on the way.
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\T"), ERROR_SUCCESS);
    EXPECT_EQ(OpenUserKey(u"Software\\T"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(OpenUserKey(u"Software"), ERROR_SUCCESS);
}

// Works on strings alone, so it needs no fixture and no file.
TEST(RegistryText, NormalForm)
{
    // In the two-spellings case the key keeps its first spelling, "Key", while the value takes
    // both name and text from the later one: "v"="2". Normal text has a blank line before a key
    // line and hexadecimal digits in lower case.
    struct Case {
        const char* name;
        std::string text;
        std::string normal;
    } cases[] = {
        {"levels above a key are implied", kHead + "[HKEY_CURRENT_USER\\A]\n[HKEY_CURRENT_USER\\A\\B]\n@=\"x\"\n",
         kHead + "\n[HKEY_CURRENT_USER\\A\\B]\n@=\"x\"\n"},
        {"one key in two spellings, the later value wins",
         kHead + "[HKEY_CURRENT_USER\\Key]\n\"V\"=\"1\"\n[HKEY_CURRENT_USER\\KEY]\n\"v\"=\"2\"\n",
         kHead + "\n[HKEY_CURRENT_USER\\Key]\n\"v\"=\"2\"\n"},
        {"escapes and numbers", kHead + "[HKEY_CURRENT_USER\\A]\n\"q\\\"\\\\\\n\"=dword:DEADbeef\n",
         kHead + "\n[HKEY_CURRENT_USER\\A]\n\"q\\\"\\\\\\n\"=dword:deadbeef\n"},
        {"empty file", "", kHead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string normal;
        ASSERT_TRUE(NormalizeRegistryText(c.text, normal));
        EXPECT_EQ(normal, c.normal);
        // Normal text must come back unchanged, or a file would alter a little with each rewrite.
        std::string again;
        ASSERT_TRUE(NormalizeRegistryText(normal, again));
        EXPECT_EQ(again, normal);
    }
    // A refused text must leave the output argument alone; the preset shows whether it was written
    // to.
    std::string untouched = "kept";
    EXPECT_FALSE(NormalizeRegistryText("[HKEY_CURRENT_USER" + Nested(513, 1) + "]", untouched));
    EXPECT_EQ(untouched, "kept");
}

TEST_F(RegistryFileTest, BytesThatAreNotUtf8AreKept)
{
    // "caf\xE9" in the wide form that carries bytes, beside "caf\u00E9" in UTF-8.
    const std::u16string bytePath = u"/opt/caf\xDCE9/CorvShell.so";
    // The byte 0xE9 is carried as the unit 0xDC00 + 0xE9 = 0xDCE9. That is a low surrogate on its
    // own, which valid UTF-16 does not contain, so it cannot be confused with U+00E9.
    const std::u16string keyName = u"Software\\caf\xDCE9";
    HKEY key = nullptr;
    ASSERT_EQ(CreateUserKey(keyName, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetString(key, nullptr, bytePath), ERROR_SUCCESS);
    ASSERT_EQ(RegSetString(key, u"caf\u00E9", u"caf\u00E9 \xDCFF"), ERROR_SUCCESS);
    RegCloseKey(key);
    const std::string text = testutil::ReadFile(File()).toStdString();
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\caf\xE9]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("@=\"/opt/caf\xE9/CorvShell.so\"\n"), std::string::npos) << text;
    // Both kinds in one value: U+00E9 is written as the two bytes C3 A9, and the carried byte as
    // the single byte FF.
    EXPECT_NE(text.find("\"caf\xC3\xA9\"=\"caf\xC3\xA9 \xFF\"\n"), std::string::npos) << text;
    std::u16string value;
    EXPECT_EQ(RegGetString(HKEY_CURRENT_USER, keyName.c_str(), nullptr, value), ERROR_SUCCESS);
    EXPECT_EQ(value, bytePath);
    EXPECT_EQ(RegGetString(HKEY_CURRENT_USER, keyName.c_str(), u"caf\u00E9", value), ERROR_SUCCESS);
    EXPECT_EQ(value, u"caf\u00E9 \xDCFF");
    // "caf?" is another key.
    EXPECT_EQ(OpenUserKey(u"Software\\caf?"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryFileTest, FilesWrittenBeforeReadTheSame)
{
    // UTF-8 text as every earlier build wrote it, with the "?" an earlier build left for a byte.
    ASSERT_TRUE(WriteRegistry(kHead +
                              "\n[HKEY_CURRENT_USER\\Software\\Caf\xC3\xA9 \xE4\xB8\xAD]\n@=\"/opt/caf?/lib.so\"\n"
                              "\"N\"=dword:0000002a\n\"\xCE\xB1\"=\"\xF0\x9F\x98\x80 \\\"q\\\" \\\\\"\n"));
    std::u16string value;
    // The file spells the key with a capital C and the lookup does not; the "?" in its value is an
    // ordinary character and has to stay one.
    EXPECT_EQ(RegGetString(HKEY_CURRENT_USER, u"Software\\caf\u00E9 \u4E2D", nullptr, value), ERROR_SUCCESS);
    EXPECT_EQ(value, u"/opt/caf?/lib.so");
    EXPECT_EQ(RegGetString(HKEY_CURRENT_USER, u"Software\\caf\u00E9 \u4E2D", u"\u03B1", value), ERROR_SUCCESS);
    EXPECT_EQ(value, u"\U0001F600 \"q\" \\");
    // Written back unchanged.
    const QByteArray before = testutil::ReadFile(File());
    // Creating and deleting a key makes two changes to the file. Software needs no line of its own
    // afterwards, since the other key below it implies it, so the bytes can match exactly.
    ASSERT_EQ(CreateUserKey(u"Software\\Other"), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Other"), ERROR_SUCCESS);
    EXPECT_EQ(testutil::ReadFile(File()), before);
}

TEST_F(RegistryFileTest, ALinkedFileIsChangedWhereItPointsAndStaysALink)
{
    namespace fs = std::filesystem;
    const fs::path file = RegistryFilePath();
    // A sibling of the registry folder, so that "../elsewhere/a.reg", resolved from the folder of
    // the link, ends up here.
    const fs::path elsewhere = file.parent_path().parent_path() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(file.parent_path());
    struct Case {
        const char* name;
        fs::path link;     // what the registry file points to
        fs::path target;   // the file that holds the registry
        fs::path between;  // a second link on the way, or empty
        bool exists;
    } cases[] = {
        {"relative link", "../elsewhere/a.reg", elsewhere / "a.reg", {}, true},
        {"absolute link", elsewhere / "b.reg", elsewhere / "b.reg", {}, true},
        {"link to a link", elsewhere / "c-link.reg", elsewhere / "c.reg", elsewhere / "c-link.reg", true},
        {"link to a file not made yet", elsewhere / "d.reg", elsewhere / "d.reg", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the link and not what it points to; create_symlink fails if the name is still
        // taken.
        fs::remove(file);
        if (c.exists) {
            ASSERT_TRUE(testutil::WriteFile(QString::fromStdString(c.target),
                                            QByteArray::fromStdString(kHead + "\n[HKEY_CURRENT_USER\\Earlier]\n")));
            // Different from the 0600 of a newly made file, so a replacement that lost the old
            // mode would show.
            fs::permissions(c.target, fs::perms(0640));
        }
        // The text "c.reg" is resolved from the folder of this second link, which gives the chain
        // registry file, c-link.reg, c.reg.
        if (!c.between.empty()) fs::create_symlink("c.reg", c.between);
        fs::create_symlink(c.link, file);

        ASSERT_EQ(CreateUserKey(u"Software\\Linked"), ERROR_SUCCESS);
        EXPECT_TRUE(fs::is_symlink(file));
        // The link must also keep its exact text; a relative one may not turn into an absolute
        // one.
        EXPECT_EQ(fs::read_symlink(file), c.link);
        EXPECT_TRUE(c.between.empty() || fs::is_symlink(c.between));
        const std::string text = testutil::ReadFile(QString::fromStdString(c.target)).toStdString();
        EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Linked]"), std::string::npos) << text;
        // The key seeded before the change has to survive it, and can only be there where a file
        // was seeded.
        EXPECT_EQ(text.find("Earlier") != std::string::npos, c.exists) << text;
        // An existing file keeps its mode; a new one is private to its user.
        EXPECT_EQ(fs::status(c.target).permissions() & fs::perms::all, fs::perms(c.exists ? 0640 : 0600));
        EXPECT_EQ(OpenUserKey(u"Software\\Linked"), ERROR_SUCCESS);
        fs::remove(file);
        fs::remove(c.target);
        if (!c.between.empty()) fs::remove(c.between);
    }
    // Nothing else was left in either folder.
    EXPECT_TRUE(fs::is_empty(elsewhere));
    // The lock file may stay, but a temporary left behind by one of the changes would fail here.
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path().filename(), "HKEY_CURRENT_USER.lock");
    fs::remove(elsewhere);
}

TEST_F(RegistryFileTest, AFailureInTheFileIsDescribedWithTheFileAndTheLine)
{
    const std::string named = "The registry file " + RegistryFilePath();
    struct Case {
        const char* name;
        std::string text;
        std::string description;
    } cases[] = {
        {"stray line", kHead + "\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"x\"\nnot a value line\n",
         " is damaged: line 5: expected a key line \"[...]\" or a value line: @ or a quoted name, \"=\", then a quoted "
         "text or \"dword:\" with 8 hexadecimal digits."},
        {"value before any key", kHead + "\"v\"=\"x\"\n",
         " is damaged: line 2: expected a key line \"[HKEY_CURRENT_USER\\...]\" before the first value."},
        {"key left open", kHead + "\r\n\r\n[HKEY_CURRENT_USER\\A\r\n",
         " is damaged: line 4: expected a key line closed by \"]\"."},
        {"key outside the user's part", kHead + "[HKEY_LOCAL_MACHINE\\Software]\n",
         " is damaged: line 2: expected a key in HKEY_CURRENT_USER (\"[HKEY_CURRENT_USER\\...]\")."},
        {"key too deep", kHead + "[HKEY_CURRENT_USER" + Nested(513, 1) + "]\n",
         " is damaged: line 2: expected a key at most 512 levels deep, each name at most 255 characters."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteRegistry(c.text));
        EXPECT_EQ(CreateUserKey(u"Software\\New"), ERROR_BADDB);
        EXPECT_EQ(RegistryFailureText(ERROR_BADDB), named + c.description);
    }
    QFile::remove(File());
    // Makes a folder under the name of the file, which works only once the file itself is gone.
    ASSERT_TRUE(QDir().mkpath(File()));
    EXPECT_EQ(OpenUserKey(u"Software"), ERROR_BADDB);
    EXPECT_EQ(RegistryFailureText(ERROR_BADDB), named + " is not a regular file.");
    // The fixture removes files only, so the folder would stay in the way of the next test.
    QDir().rmdir(File());
    // No call in this test failed with this status, so there is nothing to describe.
    EXPECT_EQ(RegistryFailureText(ERROR_ACCESS_DENIED), "");
}

}  // namespace
