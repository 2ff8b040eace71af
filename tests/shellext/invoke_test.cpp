// InvokeCommand: the favourite action starts cvcmd hidden with the selection and the rule name,
// the open action writes the hand-over file and then starts Corvale4. Stand-in programs in the
// library's folder record how they were started.
#include "ShellTestUtil.h"

#include <QDir>

using namespace shelltest;

namespace {

// Each test gets its own library folder with two recorder scripts, cvcmd and Corvale4, and one
// favourite. It takes a handler through query, open and invoke, then reads what the scripts left
// in that folder. The data folder with the hand-over file and the error log outlive a single test,
// so SetUp clears both files. A program counts as started when its .args file exists, so a test
// that invokes repeatedly has to remove that file between rounds.
class InvokeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_library.isValid());
        ASSERT_TRUE(WriteRecorder(folder(), u"cvcmd"_qs));
        ASSERT_TRUE(WriteRecorder(folder(), u"Corvale4"_qs));
        // The name holds two category words, "date" and "prefix", so the favourite is listed
        // twice; the tests pick the entry under "prefix".
        ASSERT_TRUE(AddFavorite(folder(), u"date prefix.cvr"_qs));
        ASSERT_TRUE(QDir().mkpath(DataFolder()));
        QFile::remove(handOver());
        ClearErrorLog();
        // The space in the first name shows whether a path stays inside one argument.
        for (const char* name : {"a b.txt", "c.txt", "d.txt"}) {
            files.push_back(m_library.filePath(QString::fromUtf8(name)));
            ASSERT_TRUE(testutil::WriteFile(files.back(), "x"));
        }
    }
    void TearDown() override { QFile::remove(handOver()); }

    QString folder() const { return m_library.path(); }
    static QString handOver() { return DataFolder() + u"Corv.cv"_qs; }

    // The offset of the first favourite under "prefix" of an opened menu.
    static UINT PrefixFavorite(Handler& handler)
    {
        // Favourites get their identifiers when the submenu opens, so opening comes before the
        // search. With the fixture's one favourite and a first identifier of 100, EXIF takes 103,
        // mp3 takes 104 and the prefix entry 105, which gives offset 5.
        const HMENU sub = handler.Open();
        for (int i = 0; i < GetMenuItemCount(sub); ++i)
            if (Q(GetMenuItemText(sub, i)) == u"prefix"_qs)
                return GetMenuItemID(GetSubMenu(sub, i), 0) - handler.first();
        // Offset 0 is the menu item itself, which starts Corvale4, so a favourite that was not
        // found shows up as cvcmd not running.
        return 0;
    }

    // Invokes the offset, waits, then reads the record of `program`. The wait must come first: the
    // script writes its arguments to a temporary file and renames it to .args as its last step, so
    // an earlier look could miss a program that did start.
    QStringList Run(Handler& handler, UINT offset, const QString& program, bool* ran)
    {
        EXPECT_EQ(handler.InvokeOffset(offset), S_OK);
        WaitForChildren();
        return RecordedArgs(folder(), program, ran);
    }

    std::vector<QString> files;

private:
    // Declared before m_module, which is built from its path; in reverse order the module detaches
    // before the folder is deleted.
    QTemporaryDir m_library;

protected:
    LibraryAt m_module{m_library.path()};
};

TEST_F(InvokeTest, FavouriteStartsTheRenamerHidden)
{
    Handler handler(files);
    ASSERT_EQ(handler.Query(), 300);
    const UINT offset = PrefixFavorite(handler);
    // Offsets 0 to 2 belong to the item, the open action and the separator, so a favourite starts
    // at 3 or later.
    ASSERT_GE(offset, 3u);
    bool ran = false;
    const QStringList args = Run(handler, offset, u"cvcmd"_qs, &ran);
    ASSERT_TRUE(ran);
    // All paths share one /f= argument and each ends with '|', the last one too; the rule goes by
    // its file name, extension included.
    EXPECT_EQ(args,
              (QStringList{u"/f="_qs + files[0] + u'|' + files[1] + u'|' + files[2] + u'|', u"/r=date prefix.cvr"_qs}));
    // Hidden here means that standard output is /dev/null. The script records the link target with
    // echo, hence the trimming of the line end.
    EXPECT_EQ(testutil::ReadFile(folder() + u"/cvcmd.out"_qs).trimmed(), QByteArray("/dev/null"));
    EXPECT_FALSE(QFile::exists(folder() + u"/Corvale4.args"_qs));
}

// Each name would change if some step between the handler and cvcmd split, unescaped, expanded or
// formatted it. The recorder keeps arguments apart with NUL, which no path can contain, so the
// comparison is exact.
TEST_F(InvokeTest, PathsReachTheRenamerUnchanged)
{
    struct Case {
        const char* name;
        QString file;
    } cases[] = {
        {"greek and chinese", u"\u03b1\u03b2\u03b3 \u4e2d\u6587.txt"_qs},
        {"quotes and backslashes", u"say \"hi\" \\ and \\\" too\\"_qs},
        {"shell characters", u"$(touch pwned) `id` ; & > x"_qs},
        {"percent", u"100%d %s.txt"_qs},
    };
    for (const Case& c : cases) {
        // All rounds share one folder, and a record left by the round before would pass for a
        // start in this one.
        QFile::remove(folder() + u"/cvcmd.args"_qs);
        const QString path = folder() + u'/' + c.file;
        ASSERT_TRUE(testutil::WriteFile(path, "x")) << c.name;
        Handler handler({path});
        handler.Query();
        bool ran = false;
        const QStringList args = Run(handler, PrefixFavorite(handler), u"cvcmd"_qs, &ran);
        ASSERT_TRUE(ran) << c.name;
        EXPECT_EQ(args, (QStringList{u"/f="_qs + path + u'|', u"/r=date prefix.cvr"_qs})) << c.name;
    }
    EXPECT_FALSE(QFile::exists(folder() + u"/pwned"_qs));
}

// Since '|' ends each path in the /f= argument, "a|b.txt" would read as two paths, "a" and
// "b.txt". One such name refuses the whole selection, although files[0] beside it is harmless.
TEST_F(InvokeTest, PathsTheRenamerCannotTellApartStartNothing)
{
    for (const QString& name : {u"a|b.txt"_qs, u"star*.txt"_qs}) {
        ClearErrorLog();
        const QString path = folder() + u'/' + name;
        ASSERT_TRUE(testutil::WriteFile(path, "x"));
        Handler handler({files[0], path});
        handler.Query();
        // Starts as true so that the check below passes only if the lookup really found no record.
        bool ran = true;
        EXPECT_TRUE(Run(handler, PrefixFavorite(handler), u"cvcmd"_qs, &ran).isEmpty());
        EXPECT_FALSE(ran) << name.toStdString();
        EXPECT_TRUE(
            ErrorLog().contains(u"(CorvaleShell::InvokeCommand) Path holds '|' or '*', cvcmd not started: "_qs + path))
            << ErrorLog().toStdString();
    }
}

TEST_F(InvokeTest, PathWithALineBreakIsNeverHandedToTheRenamer)
{
    // The hand-over file and the joined selection both end each path with CR LF: a path holding
    // CR LF goes to neither program. A lone CR or LF reaches Corvale4 exactly, never cvcmd.
    const QString refusal =
        u"(CorvaleShell::InvokeCommand) A selected path holds a line break; nothing handed over."_qs;
    struct Case {
        const char* name;
        QString file;
        bool toCorvale4;
    } cases[] = {
        {"CR LF", u"two\r\nlines.txt"_qs, false},   {"LF", u"two\nlines.txt"_qs, true},
        {"CR", u"two\rlines.txt"_qs, true},         {"LF at the end", u"ends with\n"_qs, true},
        {"CR at the end", u"ends with\r"_qs, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is not created: the handler works on the selected names and does not need them
        // to exist.
        const QString broken = folder() + u'/' + c.file;
        Handler handler({files[0], broken});
        handler.Query();

        ClearErrorLog();
        bool ran = true;
        Run(handler, PrefixFavorite(handler), u"cvcmd"_qs, &ran);
        EXPECT_FALSE(ran);
        EXPECT_TRUE(ErrorLog().contains(refusal)) << ErrorLog().toStdString();

        // Both programs are refused with the same text, so the log is emptied to tie the next
        // check to the second call alone.
        ClearErrorLog();
        QFile::remove(folder() + u"/Corvale4.args"_qs);
        Run(handler, 1, u"Corvale4"_qs, &ran);
        EXPECT_EQ(ran, c.toCorvale4);
        if (c.toCorvale4) {
            // A lone CR at the end of a name stays readable: "ends with\r" is written as CR CR LF,
            // where the first CR LF pair begins at the second CR, so the first one remains part of
            // the name.
            EXPECT_EQ(testutil::ReadFile(handOver()), (files[0] + u"\r\n"_qs + broken + u"\r\n"_qs).toUtf8());
        } else {
            EXPECT_FALSE(QFile::exists(handOver()));
            EXPECT_TRUE(ErrorLog().contains(refusal)) << ErrorLog().toStdString();
        }
        QFile::remove(handOver());
    }
    // The loop never removes this file, so one check covers the cvcmd attempts of all rounds.
    EXPECT_FALSE(QFile::exists(folder() + u"/cvcmd.args"_qs));
}

TEST_F(InvokeTest, CommandLineBeyondTheSystemLimitStartsNothing)
{
    // The selection's paths travel in one argument; the system takes at most 128 KiB there.
    std::vector<QString> many;
    const QString stem = folder() + u'/' + QString(200, u'n');
    // Each path adds at least 200 letters, a digit and the '|', so 800 of them exceed 161,600
    // bytes even without the folder, well past the limit of 131,072.
    for (int i = 0; i < 800; ++i) many.push_back(stem + QString::number(i));
    Handler handler(many);
    handler.Query();
    bool ran = true;
    Run(handler, PrefixFavorite(handler), u"cvcmd"_qs, &ran);
    EXPECT_FALSE(ran);
    // cvcmd would run hidden: the refusal is left in the log.
    EXPECT_TRUE(ErrorLog().contains(u"Selection too long for one argument"_qs)) << ErrorLog().toStdString();
}

TEST_F(InvokeTest, HandOverCarriesNamesAsTheirOwnBytes)
{
    // "report\xFF.TXT" in its lossless wide form; "report\uFFFD.TXT" is another file.
    const QString byteName = folder() + u"/report"_qs + QChar(char16_t(0xDCFF)) + u".TXT"_qs;
    const QString replacement = folder() + u"/report\uFFFD.TXT"_qs;
    Handler handler({byteName, replacement});
    handler.Query();
    bool ran = false;
    Run(handler, 1, u"Corvale4"_qs, &ran);
    ASSERT_TRUE(ran);
    const QByteArray dir = folder().toUtf8();
    // The expected bytes are spelled out because the first name holds a lone surrogate, which
    // toUtf8() cannot turn back into the byte FF. The second name's U+FFFD is the ordinary
    // sequence EF BF BD, so the two lines must differ.
    EXPECT_EQ(testutil::ReadFile(handOver()), dir + "/report\xFF.TXT\r\n" + dir + "/report\xEF\xBF\xBD.TXT\r\n");
}

TEST_F(InvokeTest, OpenWritesTheHandOverFileBeforeStartingCorvale4)
{
    const QString greek = folder() + u"/\u03b1\u03b2\u03b3.txt"_qs;
    // A single name of 300 characters is longer than the 255 bytes common Linux file systems
    // allow; it only has to pass through uncut.
    const QString longPath = folder() + u'/' + QString(300, u'L');
    Handler handler({files[1], greek, longPath});
    handler.Query();
    bool ran = false;
    const QStringList args = Run(handler, 1, u"Corvale4"_qs, &ran);
    ASSERT_TRUE(ran);
    // Corvale4 gets the selection through the file alone, not through arguments.
    EXPECT_TRUE(args.isEmpty());
    const QByteArray expected = (files[1] + u"\r\n"_qs + greek + u"\r\n"_qs + longPath + u"\r\n"_qs).toUtf8();
    EXPECT_EQ(testutil::ReadFile(handOver()), expected);
    // Together with the equality above, this shows that the hand-over file has no byte order mark.
    EXPECT_FALSE(expected.startsWith("\xEF\xBB\xBF"));
    // Corvale4 found the whole file at its start.
    EXPECT_EQ(testutil::ReadFile(folder() + u"/Corvale4.handover"_qs), expected);
    EXPECT_FALSE(QFile::exists(folder() + u"/cvcmd.args"_qs));
    // No file with a further suffix after Corv.cv may stay behind once the hand-over is complete.
    EXPECT_TRUE(QDir(DataFolder()).entryList({u"Corv.cv.*"_qs}).isEmpty());
}

TEST_F(InvokeTest, OpenBeforeCorvale4EverRanMakesTheDataFolder)
{
    // Undoes the folder SetUp made, so the handler has to create it before it can write the
    // hand-over file.
    ASSERT_TRUE(QDir(DataFolder()).removeRecursively());
    Handler handler({files[0]});
    handler.Query();
    bool ran = false;
    Run(handler, 1, u"Corvale4"_qs, &ran);
    EXPECT_TRUE(ran);
    const QByteArray expected = (files[0] + u"\r\n"_qs).toUtf8();
    EXPECT_EQ(testutil::ReadFile(handOver()), expected);
    EXPECT_EQ(testutil::ReadFile(folder() + u"/Corvale4.handover"_qs), expected);
    // A missing data folder is a normal first start and leaves nothing in the log.
    EXPECT_EQ(ErrorLog(), QString());
}

// Of the 300 reserved offsets, only those of favourites start cvcmd; the others fall back to the
// open action. That holds even for 299, which no menu item carries here. Offset 300 is the first
// outside the range and fails without starting anything.
TEST_F(InvokeTest, OffsetsAndVerbs)
{
    Handler handler(files);
    handler.Query(100, 1100);
    const UINT favorite = PrefixFavorite(handler);
    const UINT prefixCategory = favorite + 1;  // the category item follows its one entry
    struct Case {
        const char* name;
        UINT offset;
        HRESULT result;
        const char* program;  // null: nothing starts
    } cases[] = {
        {"menu item", 0, S_OK, "Corvale4"},       {"open", 1, S_OK, "Corvale4"},
        {"separator", 2, S_OK, "Corvale4"},       {"category item", prefixCategory, S_OK, "Corvale4"},
        {"favourite", favorite, S_OK, "cvcmd"},   {"last reserved", 299, S_OK, "Corvale4"},
        {"past the range", 300, E_FAIL, nullptr},
    };
    for (const Case& c : cases) {
        QFile::remove(folder() + u"/cvcmd.args"_qs);
        QFile::remove(folder() + u"/Corvale4.args"_qs);
        EXPECT_EQ(handler.InvokeOffset(c.offset), c.result) << c.name;
        WaitForChildren();
        bool cvcmd = false, corvale = false;
        RecordedArgs(folder(), u"cvcmd"_qs, &cvcmd);
        RecordedArgs(folder(), u"Corvale4"_qs, &corvale);
        EXPECT_EQ(cvcmd, c.program && std::string(c.program) == "cvcmd") << c.name;
        EXPECT_EQ(corvale, c.program && std::string(c.program) == "Corvale4") << c.name;
    }
}

// The wide verb counts only when the structure has the extended size and the mask has the unicode
// flag; otherwise the 8-bit verb decides. The unused field holds a contradicting word in the wide
// cases and the last one, so reading the wrong field changes the result. "Corvales" fails because
// the whole verb must match, not just its beginning.
TEST_F(InvokeTest, StringVerbs)
{
    Handler handler(files);
    handler.Query();
    struct Case {
        const char* name;
        bool extended;
        DWORD mask;
        const char* verb;
        const char16_t* verbW;
        HRESULT result;
    } cases[] = {
        {"8-bit", false, 0, "Corvale", nullptr, S_OK},
        {"8-bit, other case", false, 0, "cORVALE", nullptr, S_OK},
        {"8-bit, other verb", false, 0, "open", nullptr, E_FAIL},
        {"wide", true, CMIC_MASK_UNICODE, "ignored", u"CORVALE", S_OK},
        {"wide, other verb", true, CMIC_MASK_UNICODE, "Corvale", u"Corvales", E_FAIL},
        {"extended without the unicode flag", true, 0, "properties", u"Corvale", E_FAIL},
    };
    for (const Case& c : cases) {
        QFile::remove(folder() + u"/Corvale4.args"_qs);
        CMINVOKECOMMANDINFOEX info = {};
        // The variable is always the extended structure; cbSize alone tells the handler which of
        // the two it was given.
        info.cbSize = c.extended ? sizeof(CMINVOKECOMMANDINFOEX) : sizeof(CMINVOKECOMMANDINFO);
        info.fMask = c.mask;
        info.lpVerb = c.verb;
        info.lpVerbW = c.verbW;
        EXPECT_EQ(handler.menu->InvokeCommand(reinterpret_cast<CMINVOKECOMMANDINFO*>(&info)), c.result) << c.name;
        WaitForChildren();
        bool ran = false;
        RecordedArgs(folder(), u"Corvale4"_qs, &ran);
        EXPECT_EQ(ran, c.result == S_OK) << c.name;
    }
    EXPECT_EQ(handler.menu->InvokeCommand(nullptr), E_INVALIDARG);
}

TEST_F(InvokeTest, FavouriteOnlyInTheDataFolderIsPassedByName)
{
    // The data folder outlasts this test, so the rule is removed at the end to keep it out of
    // later menus.
    ASSERT_TRUE(AddFavorite(DataFolder(), u"my suffix.cvr"_qs));
    Handler handler({files[0]});
    handler.Query();
    const HMENU sub = handler.Open();
    UINT offset = 0;
    for (int i = 0; i < GetMenuItemCount(sub); ++i)
        if (Q(GetMenuItemText(sub, i)) == u"suffix"_qs) offset = GetMenuItemID(GetSubMenu(sub, i), 0) - handler.first();
    bool ran = false;
    EXPECT_EQ(Run(handler, offset, u"cvcmd"_qs, &ran),
              (QStringList{u"/f="_qs + files[0] + u'|', u"/r=my suffix.cvr"_qs}));
    QFile::remove(DataFolder() + u"favorite/my suffix.cvr"_qs);
}

}  // namespace
