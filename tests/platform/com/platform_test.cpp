// The platform layer under the extension: command-line splitting and quoting, bounded copies,
// menus and their handles, dropped-file lists, the per-user registry, the registrar and
// program start.
#include "ShellTestUtil.h"

#include "com/Process.h"
#include "com/Registrar.h"
#include "com/Registry.h"
#include "com/StrSafe.h"

#include <QRandomGenerator>

using namespace shelltest;

namespace {

std::vector<std::u16string> Args(std::initializer_list<const char16_t*> list) { return {list.begin(), list.end()}; }

TEST(CommandLine, SplitsByTheWindowsRules)
{
    // Backslashes count as escapes just before a quote. Two and a quote give one backslash and
    // open the quoted part, so a\\"b c" is the one argument a\b c; three give a backslash and a
    // literal quote; a\b\\c has no quote and stays as it is. Within quotes a doubled quote stands
    // for one, an empty pair is still an argument, and a quote left open runs to the end of the
    // line.
    struct Case {
        const char16_t* line;
        std::vector<std::u16string> args;
    } cases[] = {
        {u"", {}},
        {u"  a  b\tc ", Args({u"a", u"b", u"c"})},
        {u"/f=\"a b|c d|\" /r=\"x.cvr\"", Args({u"/f=a b|c d|", u"/r=x.cvr"})},
        {u"\"a\\\"b\"", Args({u"a\"b"})},
        {u"a\\\\\"b c\"", Args({u"a\\b c"})},
        {u"a\\\\\\\"b", Args({u"a\\\"b"})},
        {u"a\\b\\\\c", Args({u"a\\b\\\\c"})},
        {u"\"say \"\"hi\"\"\"", Args({u"say \"hi\""})},
        {u"\"\"", Args({u""})},
        {u"\"open", Args({u"open"})},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << Q(c.line).toStdString();
}

TEST(CommandLine, QuotedArgumentsComeBackUnchanged)
{
    // The fixed seed makes each run try the same 2000 lines, so a failure can be repeated.
    QRandomGenerator random(99);
    // Space, tab, quote and backslash are the characters that splitting treats specially; the rest
    // must pass through untouched.
    const char16_t alphabet[] = u"ab \t\"\\|*%\u00e9\u4e2d";
    for (int i = 0; i < 2000; ++i) {
        // The upper bound is exclusive: a line gets one to three arguments, each of zero to seven
        // characters. The minus one in the index below keeps the terminating NUL of the alphabet
        // out of them.
        std::vector<std::u16string> args(size_t(random.bounded(1, 4)));
        std::u16string line;
        for (std::u16string& arg : args) {
            for (int k = random.bounded(0, 8); k > 0; --k)
                arg += alphabet[random.bounded(int(std::size(alphabet) - 1))];
            // An empty argument has to be quoted into something visible. If it added no text, the
            // split would return fewer arguments than went in.
            line += (line.empty() ? u"" : u" ") + QuoteArgument(arg);
        }
        ASSERT_EQ(SplitCommandLine(line), args) << Q(line).toStdString();
    }
}

TEST(StrSafe, BoundedCopies)
{
    char16_t wide[8];
    // Seven letters and the terminator fill the eight units exactly.
    EXPECT_EQ(StringCchCopyW(wide, 8, u"Corvale"), S_OK);
    EXPECT_EQ(std::u16string(wide), u"Corvale");
    // With room for seven units, six letters and the terminator fit. The copy reports the cut and
    // still leaves a terminated string; with room for one, that string is empty.
    EXPECT_EQ(StringCchCopyW(wide, 7, u"Corvale"), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(wide), u"Corval");
    EXPECT_EQ(StringCchCopyW(wide, 1, u"Corvale"), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(wide[0], 0);
    char narrow[4] = {'#', '#', '#', '#'};
    // A size of zero leaves no room even for a terminator, and 2147483648 is one more than the
    // largest size these functions accept. Both are refused before the buffer is touched, which
    // the remaining '#' shows.
    EXPECT_EQ(StringCchCopyA(narrow, 0, "x"), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(StringCchCopyA(narrow, size_t(2147483648u), "x"), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(narrow[0], '#');
    EXPECT_EQ(StringCchCopyA(narrow, 4, "abc"), S_OK);
    EXPECT_EQ(std::string(narrow), "abc");
}

TEST(Menus, HandlesOfDestroyedMenusAreRefused)
{
    const HMENU top = CreatePopupMenu();
    const HMENU sub = CreatePopupMenu();
    // The position 0xFFFFFFFF appends the item at the end.
    ASSERT_TRUE(InsertMenuW(sub, 0xFFFFFFFFu, MF_BYPOSITION | MF_STRING, 7, u"seven"));
    MENUITEMINFOW item = {};
    item.cbSize = sizeof item;
    // The mask names the fields that count, here the identifier, the submenu and the text.
    item.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
    item.wID = 5;
    item.hSubMenu = sub;
    std::u16string text = u"five";
    item.dwTypeData = text.data();
    ASSERT_TRUE(InsertMenuItemW(top, 0xFFFFFFFFu, TRUE, &item));
    ASSERT_TRUE(InsertMenuW(top, 0, MF_BYPOSITION | MF_STRING, 4, u"four"));
    EXPECT_EQ(Items(top), (std::vector<Item>{{u"four"_qs, 4}, {u"five"_qs, 5}}));
    // An item that opens a submenu has no command of its own, so the query answers 0xFFFFFFFF
    // although the item was inserted with identifier 5.
    EXPECT_EQ(GetMenuItemID(top, 1), 0xFFFFFFFFu);
    EXPECT_EQ(GetSubMenu(top, 1), sub);

    // The sub menu first, then the top one that still names it, then both again.
    EXPECT_TRUE(DestroyMenu(sub));
    EXPECT_FALSE(IsMenu(sub));
    // The top menu still refers to the submenu destroyed just before; its own destruction must
    // cope with that and succeed.
    EXPECT_TRUE(DestroyMenu(top));
    EXPECT_FALSE(DestroyMenu(top));
    EXPECT_FALSE(DestroyMenu(sub));
    EXPECT_EQ(GetMenuItemCount(top), -1);
    EXPECT_FALSE(InsertMenuW(top, 0, MF_BYPOSITION, 1, u"x"));

    // A new menu may reuse the memory but never an old handle.
    const HMENU fresh = CreatePopupMenu();
    EXPECT_TRUE(IsMenu(fresh));
    EXPECT_NE(fresh, top);
    EXPECT_NE(fresh, sub);
    EXPECT_FALSE(IsMenu(top));
    // Destroying a menu destroys its submenus.
    const HMENU child = CreatePopupMenu();
    // With MF_POPUP the identifier argument carries the handle of the submenu, which then belongs
    // to the menu it is inserted in.
    ASSERT_TRUE(InsertMenuW(fresh, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(child), u"child"));
    EXPECT_TRUE(DestroyMenu(fresh));
    EXPECT_FALSE(IsMenu(child));
}

TEST(DroppedFiles, QueriesByIndex)
{
    // The middle name has letters outside ASCII, so lengths counted in bytes of UTF-8 would differ
    // from the expected units.
    const HGLOBAL block = CreateDropFilesBlock({u"/a/one", u"/b/\u00e9\u00e9", u"/c"});
    const auto drop = static_cast<HDROP>(GlobalLock(block));
    // The index 0xFFFFFFFF asks for the number of files. With a null buffer, the next call returns
    // the length of a name without its terminator.
    EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0), 3u);
    EXPECT_EQ(DragQueryFileW(drop, 1, nullptr, 0), 5u);
    char16_t buffer[5];
    // Five units hold four characters and the terminator, and the result counts the characters
    // copied, not the length of the full name.
    EXPECT_EQ(DragQueryFileW(drop, 0, buffer, 5), 4u);
    EXPECT_EQ(std::u16string(buffer), u"/a/o");  // cut to the buffer
    EXPECT_EQ(DragQueryFileW(drop, 2, buffer, 5), 2u);
    EXPECT_EQ(std::u16string(buffer), u"/c");
    EXPECT_EQ(DragQueryFileW(drop, 3, buffer, 5), 0u);
    GlobalUnlock(block);
    // The null last member means that no other object owns the block, so releasing the medium
    // frees it and clears the handle.
    STGMEDIUM medium = {TYMED_HGLOBAL, block, nullptr};
    ReleaseStgMedium(&medium);
    EXPECT_EQ(medium.hGlobal, nullptr);
}

// Fixture that starts each test without a registry file, so no keys carry over from one test to
// the next. The tests then work through the Win32 style calls and compare the file itself where it
// matters what was written or left alone.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(file()); }
    static QString file() { return QString::fromStdString(RegistryFilePath()); }
    // The caller owns the key returned and has to close it. The check is an EXPECT because an
    // ASSERT cannot be used in a function that returns a value.
    static HKEY Create(const char16_t* path)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    // Every failure becomes "<missing>", whether the key or just the value is absent. A test that
    // must tell the two apart opens the key instead.
    static std::u16string Get(HKEY root, const char16_t* path, const char16_t* name = nullptr)
    {
        std::u16string value;
        return RegGetString(root, path, name, value) == ERROR_SUCCESS ? value : u"<missing>";
    }
};

TEST_F(RegistryTest, ValuesSurviveInTheFile)
{
    HKEY key = Create(u"Software\\Test\\Deep");
    // Quotes, backslashes and a line break would each disturb a line-based text file if they were
    // stored unescaped.
    const std::u16string tricky = u"quote \" back \\ line\nbreak \u00e9\u4e2d";
    ASSERT_EQ(RegSetString(key, nullptr, tricky), ERROR_SUCCESS);
    ASSERT_EQ(RegSetString(key, u"Named", u""), ERROR_SUCCESS);
    const DWORD number = 0xA1B2C3D4;
    ASSERT_EQ(RegSetValueExW(key, u"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), ERROR_SUCCESS);
    RegCloseKey(key);

    // Another program reads the same file; names ignore case.
    EXPECT_EQ(Get(HKEY_CURRENT_USER, u"software\\TEST\\deep"), tricky);
    EXPECT_EQ(Get(HKEY_CURRENT_USER, u"Software\\Test\\Deep", u"named"), u"");
    DWORD read = 0, size = 4, type = 0;
    HKEY opened = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Test\\Deep", 0, KEY_READ, &opened), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(opened, u"Number", nullptr, &type, reinterpret_cast<BYTE*>(&read), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(read, number);
    BYTE small[2];
    // Two bytes are too few for the default value. The call then fails with ERROR_MORE_DATA and
    // puts the size needed into the variable, in bytes and with the terminator: hence the length
    // plus one, times two.
    size = 2;
    EXPECT_EQ(RegQueryValueExW(opened, nullptr, nullptr, nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, (tricky.size() + 1) * 2);
    EXPECT_EQ(RegQueryValueExW(opened, u"Absent", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(opened);
    EXPECT_TRUE(testutil::ReadFile(file()).startsWith("Windows Registry Editor Version 5.00\n"));
}

TEST_F(RegistryTest, KeysAndTrees)
{
    RegCloseKey(Create(u"Software\\T\\a\\x"));
    RegCloseKey(Create(u"Software\\T\\b"));
    HKEY t = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\T", 0, KEY_ALL_ACCESS, &t), ERROR_SUCCESS);
    char16_t name[8];
    // The length goes in as the room in the buffer and comes out as the length of the name, so it
    // has to be set again before the next call.
    DWORD length = 8;
    EXPECT_EQ(RegEnumKeyExW(t, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"a");
    length = 8;
    // The key has two subkeys, at indexes 0 and 1, so index 2 is the first one past the end.
    EXPECT_EQ(RegEnumKeyExW(t, 2, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegDeleteKeyW(t, u"a"), ERROR_ACCESS_DENIED);  // it has a subkey
    EXPECT_EQ(RegDeleteKeyW(t, u"b"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(t, u"b"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTreeW(t, u"a"), ERROR_SUCCESS);
    // The start value is not zero, so the zero expected below must come from the query. It shows
    // that deleting the tree removed "a" itself along with its subkey.
    DWORD subKeys = 9;
    EXPECT_EQ(RegQueryInfoKeyW(t, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    RegCloseKey(t);
}

TEST_F(RegistryTest, ClassesRootReadsTheUsersClassesAndRefusesWrites)
{
    // Written under the user's Software\Classes and read back below through HKEY_CLASSES_ROOT,
    // which shows the same keys without that prefix.
    HKEY key = Create(u"Software\\Classes\\.xyz");
    RegSetString(key, nullptr, u"xyzfile");
    RegCloseKey(key);
    EXPECT_EQ(Get(HKEY_CLASSES_ROOT, u".xyz"), u"xyzfile");
    HKEY classes = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u".abc", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &classes, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &classes, nullptr),
        ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &classes), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, DamagedFileIsLeftAlone)
{
    // The header and the key are well formed and just the last line is not. Creating an unrelated
    // key must still fail, since writing the file anew would lose whatever could not be read.
    const QByteArray damaged = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A]\nnot a value line\n";
    ASSERT_TRUE(testutil::WriteFile(file(), damaged));
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_BADDB);
    EXPECT_EQ(testutil::ReadFile(file()), damaged);
}

TEST_F(RegistryTest, Registrar)
{
    // In a script a doubled '' stands for one quote and %% for one percent sign, so Mode becomes
    // It's %fine%. ForceRemove empties a key before it is registered, and NoRemove keeps a key
    // when the script is unregistered.
    const char script[] =
        "HKCR\n{\n"
        "  NoRemove Shared { ForceRemove 'Mine Too' = s '%MODULE%' { val Mode = s 'It''s %%fine%%' } }\n"
        "  Plain = s 'x' { Inner = s 'y' }\n"
        "}\n";
    // The replacement holds a quote, braces and what looks like a further key. It has to arrive as
    // plain text of the value; if it were parsed as script, the quote would end the string and a
    // key Evil would follow.
    const std::vector<RegistrarReplacement> replacements = {{u"MODULE", u"/o'brien/lib' { Evil = s 'z' }"}};
    HKEY stale = Create(u"Software\\Classes\\Shared\\Mine Too\\Stale");
    RegCloseKey(stale);
    ASSERT_EQ(RunRegistryScript(script, replacements, true, true), S_OK);
    EXPECT_EQ(Get(HKEY_CLASSES_ROOT, u"Shared\\Mine Too"), u"/o'brien/lib' { Evil = s 'z' }");
    EXPECT_EQ(Get(HKEY_CLASSES_ROOT, u"Shared\\Mine Too", u"Mode"), u"It's %fine%");
    EXPECT_EQ(Get(HKEY_CLASSES_ROOT, u"Shared\\Mine Too\\Stale"), u"<missing>");
    HKEY probe = nullptr;
    // Stale never had a default value, so the "<missing>" above would appear even if the key were
    // still there. Opening it is what proves that ForceRemove took it away.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Shared\\Mine Too\\Stale", 0, KEY_READ, &probe), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Evil", 0, KEY_READ, &probe), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Get(HKEY_CLASSES_ROOT, u"Plain\\Inner"), u"y");

    // A plain key with a foreign subkey stays; the rest goes.
    RegCloseKey(Create(u"Software\\Classes\\Plain\\Foreign"));
    // The third argument is false to unregister: "Mine Too" goes, while Shared stays because of
    // NoRemove. Plain keeps its value because Foreign, which the script does not know, still lies
    // under it; Inner has nothing foreign and goes.
    ASSERT_EQ(RunRegistryScript(script, replacements, false, true), S_OK);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Shared\\Mine Too", 0, KEY_READ, &probe), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Shared", 0, KEY_READ, &probe), ERROR_SUCCESS);
    RegCloseKey(probe);
    EXPECT_EQ(Get(HKEY_CLASSES_ROOT, u"Plain"), u"x");
    EXPECT_EQ(Get(HKEY_CLASSES_ROOT, u"Plain\\Inner"), u"<missing>");
    // Unregistering twice finds nothing to do.
    EXPECT_EQ(RunRegistryScript(script, replacements, false, true), S_OK);
    // Without per-user mode the machine's classes cannot be written.
    EXPECT_EQ(RunRegistryScript(script, replacements, true, false), E_ACCESSDENIED);
}

TEST_F(RegistryTest, RegistrarRefusesBadScriptsBeforeWriting)
{
    // The flaws in turn: an open quote, a missing closing brace, an unknown root, a placeholder
    // without a replacement, a named value directly under the root, and a default value given with
    // type d.
    const char* scripts[] = {
        "HKCU { A = s 'unterminated }", "HKCU { A { B = s 'x' }",      "HKXX { A }",
        "HKCU { A = s '%UNKNOWN%' }",   "HKCU { val Lonely = s 'x' }", "HKCU { A = d '1' }",
    };
    for (const char* script : scripts) {
        EXPECT_EQ(RunRegistryScript(script, {}, true, true), DISP_E_EXCEPTION) << script;
        // SetUp removed the file, so its absence shows that nothing was written, not even the
        // well-formed part before a flaw.
        EXPECT_FALSE(QFile::exists(file())) << script;
    }
}

TEST_F(RegistryTest, AScriptIsWrittenWholeOrNotAtAll)
{
    // An existing file gives the comparison below something to compare; without it, both reads
    // could be empty.
    RegCloseKey(Create(u"Software\\Earlier"));
    const QByteArray earlier = testutil::ReadFile(file());
    // The machine's part cannot be written: the user's keys before it are not written either.
    const char script[] = "HKCU { First = s 'a' { Second = s 'b' } } HKLM { Machine = s 'c' }";
    EXPECT_EQ(RunRegistryScript(script, {}, true, false), E_ACCESSDENIED);
    EXPECT_EQ(Get(HKEY_CURRENT_USER, u"First"), u"<missing>");
    EXPECT_EQ(testutil::ReadFile(file()), earlier);
}

// Tells whether a key is there even if it holds no values, a case in which RegistryTest::Get would
// answer "<missing>".
bool KeyExists(const char16_t* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

TEST_F(RegistryTest, ATransactionIsOneChange)
{
    {
        // This transaction ends without a Commit, so its destructor drops the key created within
        // it.
        RegistryTransaction transaction;
        RegCloseKey(Create(u"Software\\Dropped"));
        EXPECT_TRUE(KeyExists(u"Software\\Dropped"));  // seen within, nothing written
        EXPECT_FALSE(QFile::exists(file()));
    }
    EXPECT_FALSE(KeyExists(u"Software\\Dropped"));
    {
        RegistryTransaction outer;
        HKEY key = Create(u"Software\\Kept");
        EXPECT_EQ(RegSetString(key, u"Name", u"value"), ERROR_SUCCESS);
        RegCloseKey(key);
        {
            // A transaction within joins the outer one: its commit writes nothing yet.
            RegistryTransaction inner;
            RegCloseKey(Create(u"Software\\Kept\\Inner"));
            EXPECT_EQ(inner.Commit(), ERROR_SUCCESS);
        }
        EXPECT_FALSE(QFile::exists(file()));
        // Just the commit of the outermost transaction writes the file, with the changes of the
        // inner one included.
        EXPECT_EQ(outer.Commit(), ERROR_SUCCESS);
    }
    EXPECT_EQ(Get(HKEY_CURRENT_USER, u"Software\\Kept", u"name"), u"value");
    EXPECT_TRUE(KeyExists(u"Software\\Kept\\Inner"));

    // A read transaction reads and refuses every change, also through a transaction within it.
    const QByteArray written = testutil::ReadFile(file());
    {
        RegistryTransaction reading(RegistryAccess::Read);
        EXPECT_EQ(Get(HKEY_CURRENT_USER, u"Software\\Kept", u"Name"), u"value");
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Refused", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_ACCESS_DENIED);
        // The inner transaction asks for no access of its own but joins the reading one, so the
        // delete is refused. Its commit still succeeds, as there is nothing to write.
        RegistryTransaction inner;
        EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Kept"), ERROR_ACCESS_DENIED);
        EXPECT_EQ(inner.Commit(), ERROR_SUCCESS);
    }
    EXPECT_EQ(testutil::ReadFile(file()), written);
}

TEST(ProcessStart, ArgumentVectorWithoutAShell)
{
    QTemporaryDir dir;
    ASSERT_TRUE(WriteRecorder(dir.path(), u"tool"_qs));
    const std::u16string program = U16(dir.filePath("tool"));
    // The parameters hold what a shell would act on: a command substitution, a semicolon and
    // quotes. Split by the Windows rules they are mere text, single quotes included, and $(touch
    // breaks at the space into two arguments. Had a shell run them, the file "pwned" would exist.
    const std::u16string parameters =
        u"plain \"two words\" $(touch " + U16(dir.filePath("pwned")) + u") ';' \"a\\\"b\"";
    const auto started = reinterpret_cast<intptr_t>(
        ShellExecuteW(nullptr, nullptr, program.c_str(), parameters.c_str(), nullptr, SW_HIDE));
    // ShellExecuteW reports success as a value above 32; the smaller ones are error codes, such as
    // those in the table below.
    EXPECT_GT(started, 32);
    // The program runs on its own after the call returns, so its record can be read only once it
    // has ended.
    WaitForChildren();
    EXPECT_EQ(RecordedArgs(dir.path(), u"tool"_qs), (QStringList{u"plain"_qs, u"two words"_qs, u"$(touch"_qs,
                                                                 dir.filePath("pwned") + u')', u"';'"_qs, u"a\"b"_qs}));
    EXPECT_FALSE(QFile::exists(dir.filePath("pwned")));
    EXPECT_EQ(testutil::ReadFile(dir.filePath("tool.out")).trimmed(), QByteArray("/dev/null"));

    struct Case {
        const char* name;
        std::u16string file;
        const char16_t* verb;
        intptr_t result;
    } failures[] = {
        {"missing program", U16(dir.filePath("absent")), nullptr, SE_ERR_FNF},
        {"unknown verb", program, u"edit", SE_ERR_NOASSOC},
        {"no file", u"", nullptr, SE_ERR_FNF},
    };
    for (const Case& c : failures)
        EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, c.verb, c.file.c_str(), nullptr, nullptr, SW_HIDE)),
                  c.result)
            << c.name;
}

TEST(Icons, LoadedFromTheLibrarysIconGroup)
{
    ModuleInstance instance = MakeCorvShellInstance("/nowhere/CorvShell.so");
    for (int size : {16, 32, 20}) {
        auto icon = static_cast<HICON>(
            LoadImageW(&instance, MAKEINTRESOURCEW(IDI_CORVSHELL), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        ASSERT_NE(icon, nullptr) << size;
        EXPECT_EQ(IconWidth(icon), size);
        EXPECT_EQ(IconHeight(icon), size);
        HDC dc = CreateSurfaceDC(size, size);
        // A width and height of zero without DI_DEFAULTSIZE draw the icon at its own size, which
        // here is that of the surface.
        ASSERT_TRUE(DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
        // Counts the pixels whose top byte, the alpha, is full. More than a quarter of them, over
        // 64 of the 256 at size 16, shows that a picture was drawn and not just an empty icon
        // returned.
        int opaque = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) opaque += (GetSurfacePixel(dc, x, y) >> 24) == 0xFF;
        EXPECT_GT(opaque, size * size / 4) << size;
        DeleteDC(dc);
        DestroyIcon(icon);
    }
    // An identifier without an icon group gives null, not some default picture.
    EXPECT_EQ(LoadImageW(&instance, MAKEINTRESOURCEW(205), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR), nullptr);
    char16_t name[16];
    // The result is the number of characters copied without the terminator, nine for "CorvShell".
    EXPECT_EQ(LoadStringW(&instance, IDS_PROJNAME, name, 16), 9);
    EXPECT_EQ(std::u16string(name), u"CorvShell");
}

}  // namespace
