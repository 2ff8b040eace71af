// Registration of the extension library through its exports, against stand-in libraries that
// record their calls.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWidget>

#include <cerrno>
#include <cstdint>
#include <dlfcn.h>

#include "frame/Corvale4App.h"
#include "MessageBoxCapture.h"
#include "engine/NPublicLog.h"
#include "frame/ShellRegistration.h"
#include "TestUtil.h"

namespace {

using testutil::MessageBoxCapture;

// COM result codes: a negative value is a failure, while kFalse (S_FALSE) is positive and so still
// a success code.
constexpr int32_t kOk = 0;
constexpr int32_t kFalse = 1;
// The cast turns the unsigned code into the negative number the messages print in decimal:
// 0x80004005 becomes -2147467259, and 0x80070005 becomes -2147024891.
constexpr int32_t kFail = static_cast<int32_t>(0x80004005u);
constexpr int32_t kAccessDenied = static_cast<int32_t>(0x80070005u);

// The folder macro has to be a string literal, as it is joined to the rest at compile time; "full"
// gives shellreg_full.so in that folder.
QString FakeLibrary(const char* variant)
{
    return QStringLiteral(CORVALE_SHELLREG_DIR "/shellreg_%1.so").arg(QString::fromLatin1(variant));
}

// Holds a stand-in library loaded, so its recorded calls outlive the loads under test.
class Fake {
public:
    explicit Fake(const char* variant) : m_path(FakeLibrary(variant))
    {
        // Loading the same file again only raises the loader's reference count, so the code under
        // test gets this very instance, with the results set here and the calls recorded in it.
        m_handle = dlopen(QFile::encodeName(m_path).constData(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(m_handle, nullptr) << dlerror();
        // Every export answers success until the test sets other results.
        Reset(kOk, kOk, kOk);
    }
    ~Fake()
    {
        // Drops only the reference taken by the constructor; after a failed load there is none to
        // drop.
        if (m_handle) dlclose(m_handle);
    }
    void Reset(int32_t registerResult, int32_t canUnloadResult, int32_t unregisterResult)
    {
        using ResetFn = void (*)(int32_t, int32_t, int32_t);
        if (auto reset = reinterpret_cast<ResetFn>(dlsym(m_handle, "FakeShellReset")))
            reset(registerResult, canUnloadResult, unregisterResult);
    }
    QString Calls() const
    {
        using CallsFn = const char* (*)();
        auto calls = reinterpret_cast<CallsFn>(dlsym(m_handle, "FakeShellCalls"));
        // fromLatin1 copies the characters, so the returned text stays valid after the library is
        // unloaded.
        return calls ? QString::fromLatin1(calls()) : QString();
    }
    const QString& Path() const { return m_path; }

private:
    QString m_path;
    void* m_handle = nullptr;
};

// One call of Register or Unregister: `variant` picks the exports present, the three results are
// what those exports answer, and `expected` is the bool returned. `calls` lists the exports
// reached, in order, each ended by a semicolon.
struct Case {
    const char* name;
    const char* variant;
    bool unregister;
    int32_t registerResult, canUnloadResult, unregisterResult;
    bool expected;
    QString calls;
    QStringList messages;
};

// The two directions judge results differently. Register returns true once its export was called,
// and a negative code only adds a message. Unregister needs exactly 0: S_FALSE from
// DllUnregisterServer gives false and "Error 1". S_FALSE from DllCanUnloadNow stops before
// unregistration, whereas a missing DllCanUnloadNow is reported and unregistration goes on.
TEST(ShellRegistrationTest, ExportsAreCalledAndFailuresShown)
{
    const Case cases[] = {
        {"register", "full", false, kOk, kOk, kOk, true, u"DllRegisterServer;"_qs, {}},
        {"register denied",
         "full",
         false,
         kAccessDenied,
         kOk,
         kOk,
         true,
         u"DllRegisterServer;"_qs,
         {u"Shell DLL register failed! Error: -2147024891"_qs}},
        {"register fails",
         "full",
         false,
         kFail,
         kOk,
         kOk,
         true,
         u"DllRegisterServer;"_qs,
         {u"Shell DLL register failed! Error: -2147467259"_qs}},
        {"register answers S_FALSE", "full", false, kFalse, kOk, kOk, true, u"DllRegisterServer;"_qs, {}},
        {"no register export",
         "unregister_only",
         false,
         kOk,
         kOk,
         kOk,
         false,
         QString(),
         {u"Shell DLL register error!"_qs}},
        {"unregister", "full", true, kOk, kOk, kOk, true, u"DllCanUnloadNow;DllUnregisterServer;"_qs, {}},
        {"library in use",
         "full",
         true,
         kOk,
         kFalse,
         kOk,
         false,
         u"DllCanUnloadNow;"_qs,
         {u"Please close all the \"Windows Explorer\" window and try again."_qs}},
        {"unregister fails",
         "full",
         true,
         kOk,
         kOk,
         kFail,
         false,
         u"DllCanUnloadNow;DllUnregisterServer;"_qs,
         {u"Shell DLL unregister failed! Error -2147467259"_qs}},
        {"unregister answers S_FALSE",
         "full",
         true,
         kOk,
         kOk,
         kFalse,
         false,
         u"DllCanUnloadNow;DllUnregisterServer;"_qs,
         {u"Shell DLL unregister failed! Error 1"_qs}},
        {"no unload export, unregistration goes on",
         "unregister_only",
         true,
         kOk,
         kOk,
         kOk,
         true,
         u"DllUnregisterServer;"_qs,
         {u"Shell DLL unLoad entry point get error!"_qs}},
        {"no unregister export",
         "can_unload_only",
         true,
         kOk,
         kOk,
         kOk,
         false,
         u"DllCanUnloadNow;"_qs,
         {u"Shell DLL unregister entry point get error!"_qs}},
    };
    QWidget owner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new holder for each case, alive until the calls have been compared.
        Fake fake(c.variant);
        // Must come before the call under test, which gets its answers from these values.
        fake.Reset(c.registerResult, c.canUnloadResult, c.unregisterResult);
        MessageBoxCapture capture;
        const bool result = c.unregister ? ShellRegistration::Unregister(&owner, fake.Path())
                                         : ShellRegistration::Register(&owner, fake.Path());
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(fake.Calls(), c.calls);
        QStringList messages;
        for (const testutil::ShownBox& box : capture.boxes) {
            messages.append(box.text);
            EXPECT_EQ(box.caption, CCorvale4App::GetProfileName());
            EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            EXPECT_EQ(box.icon, QMessageBox::NoIcon);
            EXPECT_EQ(box.owner, &owner);
        }
        // Comparing the whole list checks the number and order of the boxes too; a case with no
        // messages fails if one is shown.
        EXPECT_EQ(messages, c.messages);
    }
}

TEST(ShellRegistrationTest, LibraryThatCannotBeLoadedIsNamed)
{
    QTemporaryDir temp;
    const QString missing = temp.filePath(u"CorvShell.so"_qs);
    const QString notLibrary = temp.filePath(u"text.so"_qs);
    // These 13 bytes are less than an ELF header, hence the "too short" expected from the loader
    // below.
    ASSERT_TRUE(testutil::WriteFile(notLibrary, "not a library"));
    const struct {
        QString path;
        bool unregister;
        // 0 means that no particular code is required, only the text before it.
        int error;
    } cases[] = {
        {missing, false, ENOENT},
        {missing, true, ENOENT},
        {notLibrary, false, 0},
    };
    for (const auto& c : cases) {
        // Taken anew for each case, so that mid() below leaves just what this call appended; the
        // missing path occurs twice, and the first case's log line would otherwise satisfy the
        // second.
        const QByteArray logBefore = testutil::ReadFile(NPublic::GetErrorLogPath());
        MessageBoxCapture capture;
        EXPECT_FALSE(c.unregister ? ShellRegistration::Unregister(nullptr, c.path)
                                  : ShellRegistration::Register(nullptr, c.path));
        // The loader's reason goes to the error log, whatever the code shown.
        const QString log = QString::fromUtf8(testutil::ReadFile(NPublic::GetErrorLogPath()).mid(logBefore.size()));
        EXPECT_TRUE(log.contains(u"(ShellRegistration) Cannot load %1: "_qs.arg(c.path))) << log.toStdString();
        EXPECT_TRUE(log.contains(c.error == ENOENT ? u"No such file"_qs : u"too short"_qs)) << log.toStdString();
        // Fatal on a mismatch, because the lines below index the first box.
        ASSERT_EQ(capture.boxes.size(), 1);
        const QString prefix = u"Can not load file \""_qs + c.path + u"\", Error ID:"_qs;
        EXPECT_TRUE(capture.boxes[0].text.startsWith(prefix)) << capture.boxes[0].text.toStdString();
        if (c.error) {
            EXPECT_EQ(capture.boxes[0].text, prefix + QString::number(c.error));
        }
    }
}

// The real extension library beside the programs, when it has been built: it enters its own
// path in the user's registry and takes it out again, and nothing is shown.
TEST(ShellRegistrationTest, BuiltLibraryRegistersAndUnregisters)
{
    const QString library = QStringLiteral(CORVALE_BIN_DIR "/CorvShell.so");
    if (!QFile::exists(library)) GTEST_SKIP() << "CorvShell.so is not built";
    // The test environment has to set XDG_CONFIG_HOME; unset, it reads as empty and the path would
    // start at the root folder.
    const QString registry = qEnvironmentVariable("XDG_CONFIG_HOME") + u"/corvale/HKEY_CURRENT_USER.reg"_qs;
    MessageBoxCapture capture;
    EXPECT_TRUE(ShellRegistration::Register(nullptr, library));
    // The registry file is searched as raw bytes, so the path is encoded as a file name first.
    // Finding it here is what gives its absence after Unregister a meaning.
    EXPECT_TRUE(testutil::ReadFile(registry).contains(QFile::encodeName(library)));
    EXPECT_TRUE(ShellRegistration::Unregister(nullptr, library));
    EXPECT_FALSE(testutil::ReadFile(registry).contains(QFile::encodeName(library)));
    // One capture spans both calls, so a box from either fails the test.
    EXPECT_TRUE(capture.boxes.isEmpty());
}

}  // namespace
