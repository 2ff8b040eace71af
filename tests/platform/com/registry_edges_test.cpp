// The per-user registry at its edges: temporaries that killed writers left are removed by the next
// writer and by nothing else, a lock another program holds on the file keeps nobody from reading
// it, many subkeys enumerate in order once each, and a way to the file that cannot be followed is
// named with the reason.
#include "../../support/WriteFaults.h"
#include "TestUtil.h"
#include "com/Registry.h"
#include "RegistryKeys.h"

#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <vector>

using testutil::CreateUserKey;
using testutil::OpenUserKey;

namespace {

namespace fs = std::filesystem;

const std::string kHead = "Windows Registry Editor Version 5.00\n";

// Points XDG_CONFIG_HOME at a fresh folder of its own for the life of the object.
class OwnConfig {
public:
    OwnConfig()
    {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        m_old = old ? old : "";
        ::setenv("XDG_CONFIG_HOME", config().c_str(), 1);
    }
    ~OwnConfig() { ::setenv("XDG_CONFIG_HOME", m_old.c_str(), 1); }
    OwnConfig(const OwnConfig&) = delete;
    OwnConfig& operator=(const OwnConfig&) = delete;

    std::string config() const { return QFile::encodeName(m_dir.path()).toStdString() + "/config"; }
    std::string folder() const { return config() + "/corvale"; }

private:
    testutil::ByteSafeTempDir m_dir;
    std::string m_old;
};

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool IsTemporary(const std::string& name)
{
    return name.starts_with(".HKEY_CURRENT_USER.reg.") && name.ends_with(".tmp");
}

// Stops the calling process once the temporary file of a change is written whole, just before it
// would be renamed over the registry file.
int StopBeforeRename(support::WriteStep step, void*)
{
    if (step == support::WriteStep::Rename) ::raise(SIGSTOP);
    return 0;
}

TEST(RegistryEdges, AWriterKilledMidChangeLeavesATemporaryTheNextWriterRemoves)
{
    OwnConfig own;
    ASSERT_EQ(CreateUserKey(u"Software\\Before"), ERROR_SUCCESS);
    const std::string file = RegistryFilePath();
    const QByteArray before = testutil::ReadFile(QString::fromStdString(file));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        support::WriteFaultScope stop(StopBeforeRename, nullptr);
        ::_exit(CreateUserKey(u"Software\\Killed") == ERROR_SUCCESS ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);

    std::vector<std::string> names = Names(own.folder());
    ASSERT_EQ(std::count_if(names.begin(), names.end(), IsTemporary), 1);
    // A reader holds no lock, so it leaves the temporary alone.
    EXPECT_EQ(OpenUserKey(u"Software\\Killed"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Names(own.folder()), names);
    EXPECT_EQ(testutil::ReadFile(QString::fromStdString(file)), before);

    ASSERT_EQ(CreateUserKey(u"Software\\After"), ERROR_SUCCESS);
    names = Names(own.folder());
    EXPECT_EQ(std::count_if(names.begin(), names.end(), IsTemporary), 0);
    EXPECT_EQ(OpenUserKey(u"Software\\After"), ERROR_SUCCESS);
    EXPECT_EQ(OpenUserKey(u"Software\\Before"), ERROR_SUCCESS);
}

TEST(RegistryEdges, OnlyTheFilesOwnTemporariesAreRemoved)
{
    OwnConfig own;
    ASSERT_EQ(CreateUserKey(u"Software\\Before"), ERROR_SUCCESS);
    const std::string folder = own.folder() + "/";
    const std::vector<std::string> stale = {".HKEY_CURRENT_USER.reg.AbCd1234.tmp",
                                            ".HKEY_CURRENT_USER.reg.zzzzzzzz.tmp"};
    for (const std::string& name : stale)
        ASSERT_TRUE(testutil::WriteFile(QString::fromStdString(folder + name), "partial"));
    const std::vector<std::string> kept = {
        ".HKEY_CURRENT_USER.reg.AbCd123.tmp",    // not 8 characters
        ".HKEY_CURRENT_USER.reg.AbCd-234.tmp",   // not a letter or digit
        ".HKEY_CURRENT_USER.reg.AbCd1234.tmp~",  // another ending
        ".HKEY_CURRENT_USER.lock.AbCd1234.tmp",  // another file's
        ".Other.reg.AbCd1234.tmp",
        "HKEY_CURRENT_USER.reg.AbCd1234.tmp",
    };
    for (const std::string& name : kept)
        ASSERT_TRUE(testutil::WriteFile(QString::fromStdString(folder + name), "someone else's"));
    fs::create_directory(folder + ".HKEY_CURRENT_USER.reg.Folder12.tmp");
    fs::create_symlink("/nowhere", folder + ".HKEY_CURRENT_USER.reg.Linked12.tmp");

    ASSERT_EQ(CreateUserKey(u"Software\\After"), ERROR_SUCCESS);
    for (const std::string& name : stale) EXPECT_FALSE(fs::exists(folder + name)) << name;
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(folder + name)) << name;
    EXPECT_TRUE(fs::is_directory(folder + ".HKEY_CURRENT_USER.reg.Folder12.tmp"));
    EXPECT_TRUE(fs::is_symlink(folder + ".HKEY_CURRENT_USER.reg.Linked12.tmp"));
}

TEST(RegistryEdges, ALockOnTheFileKeepsNobodyFromReadingIt)
{
    OwnConfig own;
    ASSERT_EQ(CreateUserKey(u"Software\\Classes\\Kept"), ERROR_SUCCESS);
    // Another program holds the file itself locked (flock works per open file, so a second one
    // of this process is another holder).
    const int holder = ::open(RegistryFilePath().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    EXPECT_EQ(OpenUserKey(u"Software\\Classes\\Kept"), ERROR_SUCCESS);
    {
        RegistryTransaction snapshot(RegistryAccess::Read);
        HKEY classes = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, nullptr, 0, KEY_READ, &classes), ERROR_SUCCESS);
        char16_t name[256];
        DWORD length = 256;
        EXPECT_EQ(RegEnumKeyExW(classes, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
        EXPECT_EQ(std::u16string(name), u"Kept");
        RegCloseKey(classes);
    }
    // A change replaces the file whole and never needed a lock on it.
    EXPECT_EQ(CreateUserKey(u"Software\\Classes\\New"), ERROR_SUCCESS);
    EXPECT_EQ(OpenUserKey(u"Software\\Classes\\New"), ERROR_SUCCESS);
    ::close(holder);
}

TEST(RegistryEdges, ManySubkeysEnumerateInOrderOnceEach)
{
    OwnConfig own;
    // 20,000 subkeys of mixed case, listed in the file out of order.
    constexpr int kCount = 20000;
    std::vector<std::string> names;
    for (int i = 0; i < kCount; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%s %05d", i % 3 ? "key" : "KEY", (i * 7919) % kCount);
        names.push_back(name);
    }
    std::string text = kHead;
    for (const std::string& name : names) text += "\n[HKEY_CURRENT_USER\\Software\\Many\\" + name + "]\n@=\"v\"\n";
    fs::create_directories(own.folder());
    ASSERT_TRUE(testutil::WriteFile(QString::fromStdString(RegistryFilePath()), QByteArray::fromStdString(text)));
    // Names ignore case, so they come in the order of their lower-case forms.
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return QString::fromStdString(a).toLower() < QString::fromStdString(b).toLower();
    });

    auto nameAt = [](HKEY key, DWORD index, std::string& name) {
        char16_t buffer[256];
        DWORD length = 256;
        const LSTATUS status = RegEnumKeyExW(key, index, buffer, &length, nullptr, nullptr, nullptr, nullptr);
        name = QString::fromStdU16String(std::u16string(buffer, status == ERROR_SUCCESS ? length : 0)).toStdString();
        return status;
    };
    {
        RegistryTransaction snapshot(RegistryAccess::Read);
        HKEY many = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Many", 0, KEY_READ, &many), ERROR_SUCCESS);
        std::vector<std::string> listed;
        std::string name;
        for (DWORD index = 0; nameAt(many, index, name) == ERROR_SUCCESS; ++index) listed.push_back(name);
        EXPECT_EQ(listed, expected);
        // Asked out of order, each index still names its own key.
        for (DWORD index : {19999u, 5u, 6u, 4u, 10000u, 0u}) {
            ASSERT_EQ(nameAt(many, index, name), ERROR_SUCCESS);
            EXPECT_EQ(name, expected[index]) << index;
        }
        EXPECT_EQ(nameAt(many, kCount, name), ERROR_NO_MORE_ITEMS);
        RegCloseKey(many);
    }
    {
        // A change in the middle of an enumeration is seen by the next index.
        RegistryTransaction change;
        HKEY many = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Many", 0, KEY_ALL_ACCESS, &many), ERROR_SUCCESS);
        std::string name;
        for (DWORD index = 0; index <= 100; ++index) ASSERT_EQ(nameAt(many, index, name), ERROR_SUCCESS);
        ASSERT_EQ(RegDeleteKeyW(many, QString::fromStdString(expected[101]).toStdU16String().c_str()), ERROR_SUCCESS);
        ASSERT_EQ(RegDeleteKeyW(many, QString::fromStdString(expected[50]).toStdU16String().c_str()), ERROR_SUCCESS);
        ASSERT_EQ(nameAt(many, 100, name), ERROR_SUCCESS);
        EXPECT_EQ(name, expected[102]);
        EXPECT_EQ(nameAt(many, kCount - 2, name), ERROR_NO_MORE_ITEMS);
        RegCloseKey(many);
    }
}

TEST(RegistryEdges, AWayToTheFileThatCannotBeFollowedIsNamed)
{
    struct Case {
        const char* name;
        std::string link;  // what the registry folder points to ("" for none)
        LSTATUS status;
        LSTATUS readStatus;
        std::string reason;  // after "<file> cannot be reached: <folder>"
    } cases[] = {
        {"link loop", "corvale", ERROR_CANT_RESOLVE_FILENAME, ERROR_CANT_RESOLVE_FILENAME,
         " (a link to corvale): Too many levels of symbolic links."},
        {"link into a missing folder", "missing/folder", ERROR_PATH_NOT_FOUND, ERROR_FILE_NOT_FOUND,
         " (a link to missing/folder): No such file or directory."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnConfig own;
        fs::create_directories(own.config());
        fs::create_symlink(c.link, own.folder());
        EXPECT_EQ(CreateUserKey(u"Software\\New"), c.status);
        const std::string text = "The registry file " + RegistryFilePath() + " cannot be reached: " + own.folder();
        EXPECT_EQ(RegistryFailureText(c.status), text + c.reason);
        EXPECT_EQ(OpenUserKey(u"Software"), c.readStatus);
        {
            RegistryTransaction change;
            EXPECT_EQ(CreateUserKey(u"Software\\New"), c.status);
        }
        EXPECT_TRUE(fs::is_symlink(own.folder()));
        EXPECT_EQ(Names(own.config()), std::vector<std::string>{"corvale"});
    }
}

TEST(RegistryEdges, AFullDiskIsNamed)
{
    OwnConfig own;
    ASSERT_EQ(CreateUserKey(u"Software\\Before"), ERROR_SUCCESS);
    supporttest::Fault full{support::WriteStep::Write, 1, ENOSPC};
    {
        supporttest::Injected armed(full);
        EXPECT_EQ(CreateUserKey(u"Software\\Lost"), ERROR_DISK_FULL);
    }
    EXPECT_EQ(RegistryFailureText(ERROR_DISK_FULL),
              "The registry file " + RegistryFilePath() + " cannot be written: No space left on device.");
    EXPECT_EQ(OpenUserKey(u"Software\\Lost"), ERROR_FILE_NOT_FOUND);
}

}  // namespace
