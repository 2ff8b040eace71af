// The extension's own copy of the support helpers behaves as the engine's: same folders, same
// file results, same UTF-8 conversions and the same error-log lines.
#include "NPublic.h"

// The engine's argument type, named before the extension's helpers join the namespace.
using EngineLogArg = NPublic::LogArg;

#include "ShellTestUtil.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace shelltest;
namespace Plain = NPublic::Plain;

namespace {

// Gives the same input to the extension's helpers in Plain and to the engine's functions in
// NPublic, and compares the two results. In most checks the engine's answer is the expected value,
// so a change on one side alone shows up here; fixed values are added where agreement would not be
// enough. Text passes between the two string types through U16 and Q, bytes through B and S. The
// tests work on the process environment and on the real log file, so they put back or remove what
// they change.
QByteArray B(const std::string& bytes) { return QByteArray(bytes.data(), qsizetype(bytes.size())); }
std::string S(const QByteArray& bytes) { return std::string(bytes.constData(), size_t(bytes.size())); }

TEST(SupportHelpers, Folders)
{
    // The cast picks the engine's overload that takes no arguments and returns a QString.
    EXPECT_EQ(Q(Plain::GetAppDataFolder()), static_cast<QString (*)()>(&NPublic::GetAppDataFolder)());
    EXPECT_EQ(Q(Plain::GetDataFolder()), static_cast<QString (*)()>(&NPublic::GetDataFolder)());
    EXPECT_EQ(Q(Plain::GetErrorLogPath()), static_cast<QString (*)()>(&NPublic::GetErrorLogPath)());

    // Without XDG_DATA_HOME (or with a relative one) the folder is below the home folder.
    QTemporaryDir home;
    // The environment belongs to the whole process, so the old values are kept and put back at the
    // end. The checks in between are EXPECT, which do not return early, so the restoring lines are
    // reached.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME"), oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    // The empty value stands for a variable that is not set.
    for (const char* data : {"", "relative/path"}) {
        qputenv("XDG_DATA_HOME", data);
        EXPECT_EQ(Q(Plain::GetAppDataFolder()), home.path() + u"/.local/share/"_qs);
        EXPECT_EQ(Q(Plain::GetAppDataFolder()), static_cast<QString (*)()>(&NPublic::GetAppDataFolder)());
    }
    // The home folder is a new, empty temporary one, so this folder exists only if one of the
    // calls above made it.
    EXPECT_TRUE(QFileInfo(home.path() + u"/.local/share"_qs).isDir());
    qputenv("HOME", oldHome);
    qputenv("XDG_DATA_HOME", oldData);
}

TEST(SupportHelpers, FilesAndFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(testutil::WriteFile(dir.filePath("file"), "x"));
    for (const QString& path : {dir.filePath("file"), dir.path(), dir.filePath("missing"), QString()})
        EXPECT_EQ(Plain::FileExists(U16(path)), NPublic::FileExists(path)) << path.toStdString();

    // The same walk on twin trees gives the same results.
    const QString a = dir.filePath("a"), b = dir.filePath("b");
    // The order matters: the second "/x/y" meets folders that the first one made, "/x/z" adds a
    // sibling to an existing parent, and the empty tail names the root of the tree, which exists
    // by then.
    for (const char* tail : {"/x/y", "/x/y", "/x/y/", "/x/z", "/file/q", ""}) {
        // Puts a regular file where the path needs a folder, so "q" cannot be made below it.
        if (QString(tail) == u"/file/q"_qs) {
            ASSERT_TRUE(testutil::WriteFile(a + u"/file"_qs, "x"));
            ASSERT_TRUE(testutil::WriteFile(b + u"/file"_qs, "x"));
        }
        EXPECT_EQ(Plain::CreateFolderPath(U16(a + QString::fromUtf8(tail))), NPublic::CreateFolderPath(b + QString::fromUtf8(tail)))
            << tail;
    }
    // Compares the top level of the trees; entryList does not descend into "x".
    EXPECT_EQ(QDir(a).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QDir(b).entryList(QDir::AllEntries | QDir::NoDotAndDotDot));
    EXPECT_EQ(Plain::CreateFolderPath(u""), NPublic::CreateFolderPath(QString()));
}

TEST(SupportHelpers, WholeFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.bin");
    // Both buffers start with text, so the comparison after the failed read also shows whether
    // each side keeps or clears its buffer.
    std::string plain = "untouched";
    QByteArray engine = "untouched";
    EXPECT_EQ(Plain::ReadWholeFile(U16(path), plain), NPublic::ReadWholeFile(path, engine));
    EXPECT_EQ(B(plain), engine);
    EXPECT_EQ(Plain::ReadWholeFile(u"", plain), NPublic::ReadWholeFile(QString(), engine));
    EXPECT_EQ(Plain::ReadWholeFile(U16(dir.path()), plain), NPublic::ReadWholeFile(dir.path(), engine));

    // An empty file, one with a NUL and a CR LF that must come back unchanged, and one of 70000
    // bytes, more than a 64 KiB block (65536) holds.
    for (const QByteArray& content : {QByteArray(), QByteArray("a\0b\r\n", 5), QByteArray(70000, 'z')}) {
        ASSERT_EQ(Plain::WriteWholeFile(U16(path), S(content)), true);
        EXPECT_EQ(testutil::ReadFile(path), content);
        EXPECT_EQ(Plain::ReadWholeFile(U16(path), plain), NPublic::ReadWholeFile(path, engine));
        EXPECT_EQ(B(plain), engine);
        EXPECT_EQ(B(plain), content);
    }

    // A file another writer holds: neither reads it, neither replaces it.
    ASSERT_TRUE(testutil::WriteFile(path, "held"));
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
    // A flock lock belongs to the open file description, so it also conflicts with the helpers'
    // own opens of the file within this same process.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(Plain::ReadWholeFile(U16(path), plain), -1);
    EXPECT_EQ(NPublic::ReadWholeFile(path, engine), -1);
    EXPECT_FALSE(Plain::WriteWholeFile(U16(path), std::string("new")));
    EXPECT_EQ(Plain::WriteWholeFile(U16(path), std::string("new")), NPublic::WriteWholeFile(path, QByteArray("new")));
    // The refused writes must not have truncated the file either.
    EXPECT_EQ(testutil::ReadFile(path), QByteArray("held"));
    ::close(fd);
    EXPECT_EQ(Plain::WriteWholeFile(U16(dir.filePath("no/such/folder")), std::string("x")),
              NPublic::WriteWholeFile(dir.filePath("no/such/folder"), QByteArray("x")));
}

TEST(SupportHelpers, Utf8)
{
    // Besides valid text: a byte order mark at the start and in the middle, sequences cut short or
    // broken by "(", an encoded surrogate (ED A0 80), overlong forms (C0 AF would be "/"), a value
    // past U+10FFFF (F4 90 80 80 would be 0x110000), a five-byte form and stray bytes. Literals
    // are split before "A" and "b" because a hex escape would take those letters as further
    // digits.
    const QByteArray cases[] = {
        "", "plain", "caf\xC3\xA9", "\xEF\xBB\xBF" "A", "x\xEF\xBB\xBFy", "\xC3", "\xC3\x28", "\xE2\x82", "\xE2\x82\x28",
        "\xF0\x9F\x98\x80", "\xF0\x9F\x98", "\xED\xA0\x80", "\xC0\xAF", "\xE0\x80\xAF", "\xF4\x90\x80\x80",
        "\xF8\x88\x80\x80\x80", "\x80\x80", "a\xFF" "b", QByteArray("ab\0cd", 5),
    };
    for (const QByteArray& bytes : cases) {
        EXPECT_EQ(Q(Plain::Utf8ToWide(S(bytes))), NPublic::Utf8ToWide(bytes)) << bytes.toHex().toStdString();
        const QString text = NPublic::Utf8ToWide(bytes);
        EXPECT_EQ(B(Plain::WideToUtf8(U16(text))), NPublic::WideToUtf8(text)) << bytes.toHex().toStdString();
    }
    // Lone and reversed surrogates, and a NUL that ends the text.
    for (const std::u16string& text : {std::u16string(u"A\xD800" "B"), std::u16string(1, u'\xDC00'), std::u16string(u"\xDE00\xD83D"),
                                       std::u16string(u"ab\0cd", 5)})
        EXPECT_EQ(B(Plain::WideToUtf8(text)), NPublic::WideToUtf8(Q(text)));

    // The fixed seed repeats the same inputs on each run, so a failure can be reproduced.
    QRandomGenerator random(1234);
    for (int i = 0; i < 3000; ++i) {
        QByteArray bytes(qsizetype(random.bounded(1, 12)), '\0');
        // Values run from 0x70 to 0xFF: 16 of the 144 are ASCII, the rest lead, continuation or
        // invalid bytes, so malformed sequences are frequent.
        for (char& c : bytes) c = char(random.bounded(0x70, 0x100));
        if (bytes.startsWith("\xEF\xBB\xBF")) continue;
        ASSERT_EQ(Q(Plain::Utf8ToWide(S(bytes))), NPublic::Utf8ToWide(bytes)) << bytes.toHex().toStdString();
        QString wide;
        // The range 0xD700 to 0xDFFF holds 256 ordinary units and 2048 surrogates, so pairs, lone
        // halves and reversed halves all become likely.
        for (int k = 0; k < 6; ++k) wide += QChar(char16_t(random.bounded(0xD700, 0xE000)));
        ASSERT_EQ(B(Plain::WideToUtf8(U16(wide))), NPublic::WideToUtf8(wide));
    }
}

// Both formatters on the same format and arguments.
template <class... A>
std::pair<QString, QString> FormatBoth(const char16_t* format, const A&... args)
{
    // Each argument is converted by both LogArg types, so a case tests the conversions along with
    // the formatters.
    return {Q(Plain::FormatPrintf(format, {Plain::LogArg(args)...})), NPublic::FormatPrintf(QStringView(format), {EngineLogArg(args)...})};
}

TEST(SupportHelpers, Formatting)
{
    // Includes mismatches on purpose: -1 for %u, a number for %s, a %d with no argument left, the
    // unknown %q and a lone % at the end.
    const std::pair<QString, QString> cases[] = {
        FormatBoth(u"(X) %s, %d", u"C:/caf\u00e9 100%d.txt", -7),
        FormatBoth(u"%08X|%x|%u", 0xBEEF, 255, -1),
        FormatBoth(u"[%-5d][%5s][%05d][%+d]", 42, u"ab", -42, 3),
        FormatBoth(u"%c%c %% %.2s %.3d", 65, u"xyz", u"hello", 7),
        FormatBoth(u"%I64d %lld %ld %s", int64_t(-5000000000), int64_t(1) << 40, 9, 12),
        FormatBoth(u"%s %d %q tail %", u"only"),
        FormatBoth(u"%p %S", reinterpret_cast<void*>(0xABC), "utf-8 \xC3\xA9"),
    };
    for (const auto& [plain, engine] : cases) EXPECT_EQ(plain, engine);
    // The "%d" inside the argument must stay as text and not be formatted again.
    EXPECT_EQ(cases[0].first, u"(X) C:/caf\u00e9 100%d.txt, -7"_qs);
}

TEST(SupportHelpers, ErrorLogLines)
{
    const QString log = Q(Plain::GetErrorLogPath());
    // Lines logged by earlier tests would upset the exact count below.
    QFile::remove(log);
    QDir(Q(Plain::GetAppDataFolder()) + u"Corvale4"_qs).removeRecursively();
    const QString path = u"/tmp/caf\u00e9 100%d"_qs;
    Plain::WriteErrorLog(u"(Test) value %d of %s", 7, U16(path));
    NPublic::WriteErrorLog(QStringView(u"(Test) value %d of %s"), 7, path);
    Plain::WriteErrorLog(u"%s", std::u16string(3000, u'x'));
    NPublic::WriteErrorLog(QStringView(u"%s"), QString(3000, u'x'));

    const QStringList lines = QString::fromUtf8(testutil::ReadFile(log)).split(u"\r\n"_qs);
    ASSERT_EQ(lines.size(), 5);  // four lines, each ended by CR LF
    const QRegularExpression stamp(u"^\\[ver\\.4\\.5\\.1\\.1 \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\\] "_qs);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(stamp.match(lines[i]).hasMatch()) << lines[i].toStdString();
    // Drops the stamp, since the clock may move on between the two writers.
    auto message = [&](int i) { return lines[i].mid(lines[i].indexOf(u"] "_qs) + 2); };
    EXPECT_EQ(message(0), u"(Test) value 7 of /tmp/caf\u00e9 100%d"_qs);
    EXPECT_EQ(message(0), message(1));
    // Both cut the 3000 characters to 1023.
    EXPECT_EQ(message(2).size(), 1023);
    EXPECT_EQ(message(2), message(3));
}

TEST(SupportHelpers, ErrorLogIsCutPastOneMebibyte)
{
    const QString log = Q(Plain::GetErrorLogPath());
    // `kept` is how many old bytes precede the new line. A log of exactly 0x100000 bytes stays
    // whole; one byte more leaves the last 0xFFC00, which is 1024 short of a mebibyte.
    struct Case {
        qsizetype size;
        qsizetype kept;
    } cases[] = {{0x100000, 0x100000}, {0x100001, 0xFFC00}};
    for (const Case& c : cases) {
        QByteArray old(c.size, 'a');
        // Marks the end of the old text: a cut that kept the beginning instead would lack the "Z"
        // and fail the comparison below.
        old[c.size - 1] = 'Z';
        ASSERT_TRUE(testutil::WriteFile(log, old));
        Plain::WriteErrorLog(u"new line");
        const QByteArray text = testutil::ReadFile(log);
        EXPECT_EQ(text.indexOf("[ver."), c.kept) << c.size;
        EXPECT_EQ(text.left(c.kept), old.right(c.kept));
        EXPECT_TRUE(text.endsWith("] new line\r\n"));
    }
    QFile::remove(log);
}

}  // namespace
