// The library's module: registration and unregistration for the current user, the class object,
// and the lock count that DllCanUnloadNow reports.
#include "ShellTestUtil.h"

#include "com/Registry.h"

#include <QDir>
#include <dlfcn.h>

using namespace shelltest;

namespace {

// The same id stands again as plain text in the list of removed keys, and as a struct with another
// last byte in the class object test, so a change here must be carried to both.
const char16_t kClsid[] = u"{407B7FEE-9820-4B36-A1BF-6469C52300A0}";
const char16_t kLibid[] = u"{506651E0-976A-4E59-8E95-AF9C21985834}";

// Turns a key relative to the classes branch into a path under HKEY_CURRENT_USER, so "CLSID"
// becomes "Software\Classes\CLSID". KeyExists and Value expect the finished path and add no prefix
// themselves.
std::u16string Classes(const std::u16string& path) { return u"Software\\Classes\\" + path; }

// Tests for the key by opening it for reading. A failed open for whatever reason counts as absent,
// and a handle that was opened is closed again before returning.
bool KeyExists(const std::u16string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The value, or "<missing>".
QString Value(const std::u16string& path, const char16_t* name = nullptr)
{
    // An existing but empty value comes back as an empty string, so it stays distinct from one
    // that is absent. The registration table depends on this: AppID has to be there and empty,
    // while the default value of Programmable must not be there at all.
    std::u16string value;
    if (RegGetString(HKEY_CURRENT_USER, path.c_str(), name, value) != ERROR_SUCCESS) return u"<missing>"_qs;
    return Q(value);
}

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the test framework skip the test body, so no test
        // registers a path built from a folder that could not be created.
        ASSERT_TRUE(m_library.isValid());
        // A fresh registry for each test.
        QFile::remove(QString::fromStdString(RegistryFilePath()));
    }
    QString libraryPath() const { return m_library.path() + u"/CorvShell.so"_qs; }

private:
    // Must be declared before m_module, whose initializer calls m_library.path(): members are
    // built in order of declaration and destroyed in reverse, so the folder also outlives the
    // object that was given its path.
    QTemporaryDir m_library;

protected:
    LibraryAt m_module{m_library.path()};
};

TEST_F(ModuleTest, RegistrationWritesThePerUserKeys)
{
    ASSERT_EQ(DllRegisterServer(), S_OK);
    const std::u16string clsid = std::u16string(u"CLSID\\") + kClsid;
    // One expected value. The key is relative to Software\Classes, and a null name asks for the
    // key's default value.
    struct Case {
        std::u16string key;
        const char16_t* name;
        QString value;
    } cases[] = {
        {u"CorvShell.CorvaleShell.1", nullptr, u"CorvaleShell Class"_qs},
        {u"CorvShell.CorvaleShell.1\\CLSID", nullptr, Q(kClsid)},
        {u"CorvShell.CorvaleShell", nullptr, u"CorvaleShell Class"_qs},
        {u"CorvShell.CorvaleShell\\CLSID", nullptr, Q(kClsid)},
        {u"CorvShell.CorvaleShell\\CurVer", nullptr, u"CorvShell.CorvaleShell.1"_qs},
        {clsid, nullptr, u"CorvaleShell Class"_qs},
        {clsid, u"AppID", QString()},
        {clsid + u"\\ProgID", nullptr, u"CorvShell.CorvaleShell.1"_qs},
        {clsid + u"\\VersionIndependentProgID", nullptr, u"CorvShell.CorvaleShell"_qs},
        {clsid + u"\\Programmable", nullptr, u"<missing>"_qs},
        {clsid + u"\\InprocServer32", nullptr, libraryPath()},
        {clsid + u"\\InprocServer32", u"ThreadingModel", u"Apartment"_qs},
        {clsid + u"\\TypeLib", nullptr, Q(kLibid)},
        {u"*\\shellex\\ContextMenuHandlers\\Corvale Shell", nullptr, Q(kClsid)},
        {u"Folder\\shellex\\ContextMenuHandlers\\Corvale Shell", nullptr, Q(kClsid)},
        {u"AllFilesystemObjects\\shellex\\ContextMenuHandlers\\Corvale Shell", nullptr, Q(kClsid)},
        {u"TypeLib\\" + std::u16string(kLibid) + u"\\1.0", nullptr, u"CorvShell 1.0 Type Library"_qs},
        {u"TypeLib\\" + std::u16string(kLibid) + u"\\1.0\\0\\win64", nullptr, libraryPath()},
        {u"Interface\\{D2BCBA45-F5E4-4014-B435-6B979F2ECEB8}", nullptr, u"ICorvaleShell"_qs},
        {u"Interface\\{D2BCBA45-F5E4-4014-B435-6B979F2ECEB8}\\TypeLib", nullptr, Q(kLibid)},
    };
    for (const Case& c : cases) EXPECT_EQ(Value(Classes(c.key), c.name), c.value) << Q(c.key).toStdString();
    // The table row for this key expects "<missing>", which a key that was never created would
    // give as well. This check tells the two apart: the key exists and has no default value.
    EXPECT_TRUE(KeyExists(Classes(clsid + u"\\Programmable")));
    // Only the user's part of the registry exists, and the file holds nothing else.
    const QString text = QString::fromUtf8(testutil::ReadFile(QString::fromStdString(RegistryFilePath())));
    // Lines that open with a bracket are the key headings, and each must begin with the user's
    // root. Other lines are passed over.
    for (const QString& line : text.split(u'\n')) {
        if (line.startsWith(u'[')) {
            EXPECT_TRUE(line.startsWith(u"[HKEY_CURRENT_USER"_qs)) << line.toStdString();
        }
    }
}

TEST_F(ModuleTest, UnregistrationRemovesOnlyWhatIsItsOwn)
{
    // Something of another program under the shared keys.
    HKEY other = nullptr;
    // Creates the missing parent keys too, and does so before registration, so that both
    // registering and unregistering run with a foreign handler already in place.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Classes(u"*\\shellex\\ContextMenuHandlers\\Other").c_str(), 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &other, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(other);
    ASSERT_EQ(DllRegisterServer(), S_OK);
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    // Looking at the top key of each branch is enough, because a subkey cannot exist without its
    // parent.
    for (const char16_t* gone :
         {u"CorvShell.CorvaleShell.1", u"CorvShell.CorvaleShell", u"CLSID\\{407B7FEE-9820-4B36-A1BF-6469C52300A0}",
          u"*\\shellex\\ContextMenuHandlers\\Corvale Shell", u"Folder\\shellex\\ContextMenuHandlers\\Corvale Shell",
          u"AllFilesystemObjects\\shellex\\ContextMenuHandlers\\Corvale Shell",
          u"TypeLib\\{506651E0-976A-4E59-8E95-AF9C21985834}", u"Interface\\{D2BCBA45-F5E4-4014-B435-6B979F2ECEB8}"})
        EXPECT_FALSE(KeyExists(Classes(gone))) << Q(gone).toStdString();
    // The foreign handler was put under "*" alone. The handler lists of Folder and
    // AllFilesystemObjects therefore have no entry left at this point, and still have to survive:
    // unregistering removes its own entry, not the shared parent, even when that parent is now
    // empty.
    for (const char16_t* kept :
         {u"CLSID", u"*", u"*\\shellex", u"*\\shellex\\ContextMenuHandlers", u"*\\shellex\\ContextMenuHandlers\\Other",
          u"Folder\\shellex\\ContextMenuHandlers", u"AllFilesystemObjects\\shellex\\ContextMenuHandlers"})
        EXPECT_TRUE(KeyExists(Classes(kept))) << Q(kept).toStdString();
    // Unregistering what is not registered is no failure.
    EXPECT_EQ(DllUnregisterServer(), S_OK);
}

TEST_F(ModuleTest, RegistrationReplacesStaleKeys)
{
    // The extra key lies inside the class's own CLSID branch, where merely writing the current
    // values over the old ones would leave it standing. Registration has to clear the branch
    // first.
    const std::u16string stale = Classes(std::u16string(u"CLSID\\") + kClsid + u"\\Stale");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, stale.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(DllRegisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(stale));
}

TEST_F(ModuleTest, TheLibraryThatWasRegisteredIsNamed)
{
    QTemporaryDir moved;
    {
        // Registration runs while this inner object names another folder than the fixture's. The
        // value is read after the object is gone, so the expected path can only come from what was
        // stored at the time of registering.
        LibraryAt elsewhere(moved.path());
        ASSERT_EQ(DllRegisterServer(), S_OK);
    }
    EXPECT_EQ(Value(Classes(std::u16string(u"CLSID\\") + kClsid + u"\\InprocServer32")),
              moved.path() + u"/CorvShell.so"_qs);
}

TEST_F(ModuleTest, ThreadLocaleIsRestored)
{
    // Sets a known locale first, so that after each call below, successful or not, the test can
    // see that the thread still has it.
    SetThreadLocale(0x407);
    EXPECT_EQ(DllRegisterServer(), S_OK);
    EXPECT_EQ(GetThreadLocale(), 0x407u);
    // A registry that cannot be written: the configuration folder is a file.
    QTemporaryDir dir;
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    // Comes before the variable is changed, so that leaving the test here does not leave later
    // tests with a configuration folder that is a plain file.
    ASSERT_TRUE(testutil::WriteFile(dir.filePath("file"), "x"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("file")));
    EXPECT_TRUE(FAILED(DllRegisterServer()));
    EXPECT_EQ(GetThreadLocale(), 0x407u);
    EXPECT_EQ(DllUnregisterServer(), S_OK);  // nothing is registered there
    EXPECT_EQ(GetThreadLocale(), 0x407u);
    // Put back last, since the failing registration and the unregistration above both have to see
    // the unusable folder.
    qputenv("XDG_CONFIG_HOME", old);
}

TEST_F(ModuleTest, ClassObject)
{
    // Starts as a non-null dummy, never dereferenced, so that finding null afterwards proves that
    // the failing call cleared its output.
    void* object = reinterpret_cast<void*>(1);
    // Equal to kClsid but for the last byte, A1 in place of A0, so a comparison that stops short
    // of the full id would wrongly accept it.
    const CLSID other = {0x407B7FEE, 0x9820, 0x4B36, {0xA1, 0xBF, 0x64, 0x69, 0xC5, 0x23, 0x00, 0xA1}};
    EXPECT_EQ(DllGetClassObject(other, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(DllGetClassObject(CLSID_CorvaleShell, IID_IClassFactory, nullptr), E_POINTER);

    IClassFactory* first = nullptr;
    IClassFactory* second = nullptr;
    ASSERT_EQ(DllGetClassObject(CLSID_CorvaleShell, IID_IClassFactory, reinterpret_cast<void**>(&first)), S_OK);
    ASSERT_EQ(DllGetClassObject(CLSID_CorvaleShell, IID_IUnknown, reinterpret_cast<void**>(&second)), S_OK);
    // Both pointers are brought to IUnknown because COM identity is defined on that interface.
    // Each successful request handed out a reference of its own, which is why the test releases
    // twice although there is one object.
    EXPECT_EQ(static_cast<IUnknown*>(first), static_cast<IUnknown*>(second));  // one shared factory

    // An outer object for asking for aggregation. It lives on the stack, so its reference counts
    // are constants and Release deletes nothing.
    struct Outer final : IUnknown {
        HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        ULONG AddRef() override { return 1; }
        ULONG Release() override { return 1; }
    } outer;
    // Set to non-null again, because the earlier refused request has already cleared it and the
    // next null check would otherwise prove nothing.
    object = reinterpret_cast<void*>(1);
    EXPECT_EQ(first->CreateInstance(&outer, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(first->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(first->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
    first->Release();
    second->Release();
}

// Takes the three things that keep the library loaded one after another: a reference to the
// factory, a live object and an explicit server lock. The first check also needs whatever ran
// earlier in this process to have released all it held.
TEST_F(ModuleTest, CanUnloadOnlyWithoutLocks)
{
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(DllGetClassObject(CLSID_CorvaleShell, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);  // the host holds the factory
    IContextMenu* menu = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IContextMenu, reinterpret_cast<void**>(&menu)), S_OK);
    // Gives up the factory before asking again, so that the menu object is the sole reason for the
    // next S_FALSE.
    factory->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);  // a live object
    menu->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    ASSERT_EQ(DllGetClassObject(CLSID_CorvaleShell, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    // The lock has to outlast the reference it was taken through: the factory is released at once
    // and the library must still refuse to unload.
    factory->LockServer(TRUE);
    factory->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    // The old pointer was released and may not be used again. Unlocking through a newly requested
    // one shows that the lock belongs to the module and not to one reference.
    ASSERT_EQ(DllGetClassObject(CLSID_CorvaleShell, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    factory->LockServer(FALSE);
    factory->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

// The built library, loaded the way the desktop program loads it to switch the menu on and off.
TEST_F(ModuleTest, BuiltLibraryRegistersItselfFromWhereItLies)
{
    QTemporaryDir program;
    // Works on a copy in a folder of its own, so the registered path must be that of the loaded
    // file and not the place where it was built.
    const QString copy = program.filePath("CorvShell.so");
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVALE_BIN_DIR "/CorvShell.so"), copy));
    // RTLD_NOW resolves function references at load time, so an unresolved one fails here and not
    // in a later call. The functions looked up from this handle may be called only until dlclose.
    void* library = ::dlopen(QFile::encodeName(copy).constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(library, "DllCanUnloadNow"));
    auto registerServer = reinterpret_cast<DllRegisterServerFn>(::dlsym(library, "DllRegisterServer"));
    auto unregisterServer = reinterpret_cast<DllUnregisterServerFn>(::dlsym(library, "DllUnregisterServer"));
    ASSERT_TRUE(canUnload && registerServer && unregisterServer && ::dlsym(library, "DllGetClassObject"));
    EXPECT_EQ(::dlsym(library, "CorvaleShell"), nullptr);

    EXPECT_EQ(registerServer(), S_OK);
    // Read with the test program's own registry functions, so the loaded copy must have written to
    // the same store in a form they understand.
    EXPECT_EQ(Value(Classes(std::u16string(u"CLSID\\") + kClsid + u"\\InprocServer32")), copy);
    EXPECT_EQ(canUnload(), S_OK);
    EXPECT_EQ(unregisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(Classes(u"*\\shellex\\ContextMenuHandlers\\Corvale Shell")));
    ::dlclose(library);
}

}  // namespace
