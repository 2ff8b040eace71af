// The selection as the handler receives it: a long dropped-file list read in order and out of
// order, damaged lists read within their block, and names that are not UTF-8 carried byte for
// byte from the host's command line through the data object to the hand-over file.
#include "ShellHost.h"
#include "ShellTestUtil.h"
#include "com/Registry.h"
#include "support/Paths.h"

#include <QDir>

#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace shelltest;

namespace {

// The names of a dropped-file list, each asked for as the handler does: its length, then a copy.
std::vector<std::u16string> Names(HDROP drop)
{
    std::vector<std::u16string> names;
    // The index 0xFFFFFFFF asks for the number of names instead of a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // With a null buffer the call returns the length without the terminator, hence the one
        // extra character. For "bc" it gives 2, the buffer gets 3, the copy reports 2 again, and
        // the resize drops the terminator.
        std::u16string name(DragQueryFileW(drop, i, nullptr, 0) + 1, u'\0');
        name.resize(DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size())));
        names.push_back(name);
    }
    return names;
}

// The list a data object hands over, read as above.
std::vector<std::u16string> HandedOver(IDataObject* data)
{
    FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    // A non-fatal check, because the ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(data->GetData(&format, &medium), S_OK);
    const auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
    // The names are copied out while the block is locked. After ReleaseStgMedium the memory behind
    // the drop handle is no longer ours to read.
    std::vector<std::u16string> names = Names(drop);
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    return names;
}

std::u16string Name(HDROP drop, UINT index)
{
    // Room for 63 characters and the terminator. The generated paths asked for here have 23, such
    // as "/selection/00007 é中.txt".
    char16_t buffer[64] = {};
    DragQueryFileW(drop, index, buffer, 64);
    return buffer;
}

TEST(Selection, TwentyThousandFilesArriveWholeAndInOrder)
{
    std::vector<std::u16string> paths;
    std::vector<QString> qpaths;
    for (int i = 0; i < 20000; ++i) {
        // Pads the number to five digits, so 7 becomes 00007. The two characters beyond ASCII take
        // one UTF-16 unit each but two and three bytes in UTF-8, so lengths mixed up between the
        // encodings would show.
        qpaths.push_back(u"/selection/%1 \u00e9\u4e2d.txt"_qs.arg(i, 5, 10, QChar(u'0')));
        paths.push_back(U16(qpaths.back()));
    }
    IDataObject* data = CreateDropFilesDataObject(paths);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(HandedOver(data), paths);
    data->Release();

    // Out of order, then on from there.
    const HGLOBAL block = CreateDropFilesBlock(paths);
    const auto drop = static_cast<HDROP>(GlobalLock(block));
    // Goes to the end, back to the start, into the middle, one on, two back, to the end again and
    // near the start. A reader that remembers its last position must cope with each of these
    // moves.
    for (UINT index : {19999u, 0u, 12345u, 12346u, 12344u, 19999u, 1u})
        EXPECT_EQ(Name(drop, index), paths[index]) << index;
    // Valid indexes end at 19999, so the first one past them has length 0.
    EXPECT_EQ(DragQueryFileW(drop, 20000, nullptr, 0), 0u);
    GlobalUnlock(block);
    GlobalFree(block);

    // The handler hands the whole selection on, in order.
    testutil::ByteSafeTempDir library;
    ASSERT_TRUE(library.isValid());
    LibraryAt module(library.path());
    ASSERT_TRUE(QDir().mkpath(DataFolder()));
    const QString handOver = DataFolder() + u"Corv.cv"_qs;
    // A file left from an earlier run must not be mistaken for the output of this one.
    QFile::remove(handOver);
    {
        Handler handler(qpaths);
        ASSERT_EQ(handler.Query(), 300);
        EXPECT_EQ(handler.InvokeOffset(CorvaleShell::kOffsetOpen), S_OK);
    }
    WaitForChildren();
    QByteArray expected;
    // Each path ends in CR LF, the last one included. One line is 26 bytes of UTF-8 and 2 for the
    // ending, so the whole file has 560000 bytes.
    for (const QString& path : qpaths) expected += path.toUtf8() + "\r\n";
    // Compared inside EXPECT_TRUE, so a mismatch does not print both long contents.
    EXPECT_TRUE(testutil::ReadFile(handOver) == expected);
    QFile::remove(handOver);
}

// A dropped-file list from raw bytes: the head, then `list` at offset `pFiles`.
HGLOBAL RawList(DWORD pFiles, BOOL wide, const std::u16string& list, size_t blockSize = 0)
{
    // Without a given size the block holds the head, or reaches to pFiles if that is further, and
    // then the list: six characters at the usual offset make head plus 12 bytes. A given size can
    // cut the list or the head short.
    const size_t size = blockSize ? blockSize : std::max<size_t>(pFiles, sizeof(DROPFILES)) + list.size() * 2;
    // GHND zeroes the memory, so the bytes between head and list, or behind a short list, have a
    // known content.
    const HGLOBAL block = GlobalAlloc(GHND, size);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    DROPFILES head = {pFiles, {0, 0}, FALSE, wide};
    // Copies no more than fits: a block of 10 bytes gets the first 10 bytes of the head.
    std::memcpy(bytes, &head, std::min(size, sizeof head));
    // The test must come first, because size - pFiles is unsigned and would wrap for an offset
    // past the block. Copying bytes also allows an odd offset, where a char16_t pointer would be
    // misaligned.
    if (pFiles < size) std::memcpy(bytes + pFiles, list.data(), std::min(size - pFiles, list.size() * 2));
    GlobalUnlock(block);
    return block;
}

TEST(Selection, DamagedListsAreReadWithinTheirBlock)
{
    const DWORD head = sizeof(DROPFILES);
    using Names16 = std::vector<std::u16string>;
    // The lists are built with an explicit length because they contain zeros, and because the
    // literal's own terminator must not slip in. With length 4, "a\0bc" really ends at the c, so
    // its last name has no end within the block.
    struct Case {
        const char* name;
        HGLOBAL block;
        Names16 names;
    } cases[] = {
        {"whole list", RawList(head, TRUE, std::u16string(u"a\0bc\0\0", 6)), {u"a", u"bc"}},
        {"no empty name at the end", RawList(head, TRUE, std::u16string(u"a\0bc\0", 5)), {u"a", u"bc"}},
        {"last name cut by the end of the block", RawList(head, TRUE, std::u16string(u"a\0bc", 4)), {u"a"}},
        {"names after the empty one", RawList(head, TRUE, std::u16string(u"a\0\0b\0\0", 6)), {u"a"}},
        {"list at an odd offset", RawList(head + 1, TRUE, std::u16string(u"a\0bc\0\0", 6)), {u"a", u"bc"}},
        {"list starting past the block", RawList(head + 64, TRUE, u"", head + 8), {}},
        {"list starting inside the head", RawList(4, TRUE, u""), {}},
        {"list starting at the end of the block", RawList(head, TRUE, u""), {}},
        {"block shorter than the head", RawList(head, TRUE, u"", 10), {}},
        {"8-bit list", RawList(head, FALSE, std::u16string(u"a\0\0", 3)), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto drop = static_cast<HDROP>(GlobalLock(c.block));
        EXPECT_EQ(Names(drop), c.names);
        // Asks for the first index behind the accepted names. In the list cut after "bc" that is
        // index 1, the unfinished name itself, which must give 0 both as a copy and as a length.
        const UINT count = static_cast<UINT>(c.names.size());
        char16_t buffer[8] = {u'x'};
        EXPECT_EQ(DragQueryFileW(drop, count, buffer, 8), 0u);
        EXPECT_EQ(DragQueryFileW(drop, count, nullptr, 0), 0u);
        GlobalUnlock(c.block);
        // The blocks were all allocated when the table was built, and each is freed once its case
        // is done.
        GlobalFree(c.block);
    }
    EXPECT_EQ(DragQueryFileW(nullptr, 0xFFFFFFFFu, nullptr, 0), 0u);
}

// Runs in `folder` while it lives.
class InFolder {
public:
    // The working folder belongs to the whole process, so it is changed only for the life of this
    // object. A constructor cannot return a result, so the caller has to ask ok() before relying
    // on the change.
    explicit InFolder(const std::string& folder)
    {
        char buf[4096];
        m_previous = ::getcwd(buf, sizeof buf) ? buf : "/";
        m_ok = ::chdir(folder.c_str()) == 0;
    }
    ~InFolder()
    {
        // Reported as a non-fatal failure, since a destructor has no caller to return to and the
        // tests that follow would run in the wrong folder.
        if (::chdir(m_previous.c_str()) != 0) ADD_FAILURE() << "cannot return to " << m_previous;
    }
    // A copy would change the folder back a second time when it is destroyed.
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;
    bool ok() const { return m_ok; }

private:
    std::string m_previous;
    bool m_ok = false;
};

TEST(Selection, NamesThatAreNotUtf8ArriveByteForByte)
{
    testutil::ByteSafeTempDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    // The second name is valid UTF-8 and serves for comparison. The others break the encoding in
    // different ways: C0 AF would decode to a slash and so split the name, and F4 90 80 80 to
    // 110000 hex, one past the last code point. The names are used as text and no such files are
    // created.
    const char* const names[] = {
        "report\xFF.TXT",
        "caf\xC3\xA9 \xE4\xB8\xAD",
        "cut \xC3",
        "\xC3(",
        "encoded surrogate \xED\xA0\x80",
        "overlong \xC0\xAF",
        "beyond \xF4\x90\x80\x80",
        "cut \xE2\x82 three",
        "latin-1 \xE9t\xE9",
    };
    std::vector<std::u16string> paths;
    std::vector<std::string> expected;
    {
        // The working folder matters only while relative names are made absolute, so it is
        // restored before the data object is built.
        InFolder in(folder);
        ASSERT_TRUE(in.ok());
        // As given on the host's command line: relative to the working folder.
        for (const char* name : names) {
            paths.push_back(shellhost::AbsolutePath(name));
            expected.push_back(folder + "/" + name);
        }
    }
    IDataObject* data = CreateDropFilesDataObject(paths);
    ASSERT_NE(data, nullptr);
    const std::vector<std::u16string> received = HandedOver(data);
    data->Release();
    // Fatal, because the loop below indexes the received names by the expected count.
    ASSERT_EQ(received.size(), expected.size());
    // Compared as bytes after converting back. The wide form of a broken byte is left open; what
    // counts is that the way there and back loses nothing.
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(support::WideToBytes(received[i]), expected[i]) << names[i];
}

TEST(Selection, NameThatIsNotUtf8ReachesTheHandOverFileExactly)
{
    testutil::ByteSafeTempDir library;
    ASSERT_TRUE(library.isValid());
    LibraryAt module(library.path());
    ASSERT_TRUE(QDir().mkpath(DataFolder()));
    const QString handOver = DataFolder() + u"Corv.cv"_qs;
    QFile::remove(handOver);
    // The name ends up as a line in the hand-over file, and the test does not create a file of
    // that name.
    const std::string path = QFile::encodeName(library.path()).toStdString() + "/report\xFF.TXT";

    IClassFactory* factory = nullptr;
    ASSERT_EQ(DllGetClassObject(CLSID_CorvaleShell, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IContextMenu3* menu = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IContextMenu3, reinterpret_cast<void**>(&menu)), S_OK);
    // The menu object holds a reference of its own and does not need the factory any longer.
    factory->Release();
    IShellExtInit* init = nullptr;
    ASSERT_EQ(menu->QueryInterface(IID_IShellExtInit, reinterpret_cast<void**>(&init)), S_OK);
    IDataObject* data = CreateDropFilesDataObject({shellhost::AbsolutePath(path)});
    EXPECT_EQ(init->Initialize(nullptr, data, nullptr), S_OK);
    // Released before the menu is queried and invoked, so the handler has to keep what it needs of
    // the selection by itself.
    data->Release();
    init->Release();
    const HMENU host = CreatePopupMenu();
    EXPECT_EQ(menu->QueryContextMenu(host, 0, 100, 0x7FFF, CMF_NORMAL), 300);
    CMINVOKECOMMANDINFO info = {};
    info.cbSize = sizeof info;
    // A small integer in place of a string pointer names the command by its offset. It counts from
    // the first id given to QueryContextMenu, so the 100 passed there is not added.
    info.lpVerb = MAKEINTRESOURCEA(CorvaleShell::kOffsetOpen);
    EXPECT_EQ(menu->InvokeCommand(&info), S_OK);
    DestroyMenu(host);
    menu->Release();
    WaitForChildren();
    EXPECT_EQ(testutil::ReadFile(handOver).toStdString(), path + "\r\n");
    QFile::remove(handOver);
}

TEST(Selection, HostKnowsAFolderWhoseNameIsNotUtf8)
{
    // A handler registered for folders only, whose library is missing: the host reports it when,
    // and only when, it takes the selection for a folder.
    const std::u16string clsid = u"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Classes\\Folder\\shellex\\ContextMenuHandlers\\Probe", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The default value of the handler key holds the class id, which leads the host to the
    // InprocServer32 key written next and so to the library path.
    RegSetString(key, nullptr, clsid);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (u"Software\\Classes\\CLSID\\" + clsid + u"\\InprocServer32").c_str(),
                              0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetString(key, nullptr, u"/nonexistent/probe.so");
    RegCloseKey(key);

    testutil::ByteSafeTempDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = QFile::encodeName(dir.path()).toStdString() + "/dir \xFF\xFE";
    const std::string file = QFile::encodeName(dir.path()).toStdString() + "/file \xFF";
    // Both entries are really created, since the names alone do not tell a folder from a file.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    for (const auto& [path, isFolder] : {std::pair{folder, true}, std::pair{file, false}}) {
        // Declared outside the inner block because the host is given this stream and must not
        // outlive it. The text is read once the host is gone.
        std::ostringstream errors;
        {
            shellhost::ContextMenuHost host(errors);
            host.Open({shellhost::AbsolutePath(path)});
        }
        // Checks both directions at once: the message must appear for the folder and must not
        // appear for the file.
        EXPECT_EQ(errors.str().find("cannot load /nonexistent/probe.so") != std::string::npos, isFolder)
            << errors.str();
    }
    // Removes the whole Folder branch of the user's classes and not just the Probe entry, so later
    // tests do not meet a handler that cannot be loaded.
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Classes\\Folder"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, (u"Software\\Classes\\CLSID\\" + clsid).c_str()), ERROR_SUCCESS);
}

}  // namespace
