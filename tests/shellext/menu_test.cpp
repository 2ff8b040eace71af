// The context menu: when the item is added, the identifiers it reserves, the favourites by
// category, the command strings and the owner-drawn icon.
#include "ShellTestUtil.h"

#include "com/StrSafe.h"

#include <QDir>

using namespace shelltest;

namespace {

// The category items in menu order, after the two fixed entries. The order counts: without
// favourites the word at index i has identifier 103 + i, so "date" at index 10 gets 113. A
// favourite is listed under each word its name contains, whatever the case.
const char16_t* const kCategoryWords[] = {
    u"EXIF",         u"mp3",          u"prefix",        u"suffix",    u"insert",        u"truncate", u"number series",
    u"shell detail", u"edit picture", u"convert",       u"date",      u"picture",       u"rename",   u"remove",
    u"delete",       u"replace",      u"uppercase",     u"lowercase", u"word document", u"encrypt",  u"decrypt",
    u"hash",         u"random",       u"reverse order", u"audio",     u"video",
};

// Gives each test a library folder without favourites and one selected file. The data folder is
// shared with other tests, so its favourites are deleted both before and after; a leftover rule
// would add entries and shift the identifiers that the tests count.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_library.isValid());
        QDir().mkpath(DataFolder());
        QDir(DataFolder() + u"favorite"_qs).removeRecursively();
        file = m_library.filePath("a.txt");
        ASSERT_TRUE(testutil::WriteFile(file, "a"));
    }
    void TearDown() override { QDir(DataFolder() + u"favorite"_qs).removeRecursively(); }

    QString libraryFolder() const { return m_library.path(); }
    QString file;

private:
    QTemporaryDir m_library;

protected:
    // Needs the path of m_library, so it must stay declared after it.
    LibraryAt m_module{m_library.path()};
};

// A result of 0 means that no identifier was used and the host menu stayed as it was. A root
// anywhere in the selection is enough to drop the item, even beside an ordinary file.
TEST_F(MenuTest, FlagsAndSelectionsThatAddNothing)
{
    struct Case {
        const char* name;
        std::vector<QString> paths;
        UINT flags;
    } cases[] = {
        {"double-click", {file}, CMF_DEFAULTONLY},
        {"verbs only", {file}, CMF_VERBSONLY},
        {"no verbs", {file}, CMF_NOVERBS},
        {"root", {u"/"_qs}, CMF_NORMAL},
        {"root among files", {file, u"/"_qs}, CMF_NORMAL},
        {"nothing selected", {}, CMF_NORMAL},
    };
    for (const Case& c : cases) {
        Handler handler(c.paths);
        EXPECT_EQ(handler.Query(100, 1100, c.flags), 0) << c.name;
        EXPECT_EQ(GetMenuItemCount(handler.host), 0) << c.name;
    }
    // A folder whose path merely ends in "/" is no root.
    Handler folder({libraryFolder() + u'/'});
    EXPECT_EQ(folder.Query(100, 1100), 300);
}

TEST_F(MenuTest, DataObjectWithoutFileListAddsNothing)
{
    // Declared before the handler so that it outlives it: its AddRef and Release count nothing,
    // and it lives on the stack.
    StubDataObject noFiles(false);
    Handler handler({});
    IShellExtInit* init = nullptr;
    handler.menu->QueryInterface(IID_IShellExtInit, reinterpret_cast<void**>(&init));
    // An object that cannot supply a file list still initialises with S_OK and leaves the
    // selection empty; only a null object is an error.
    EXPECT_EQ(init->Initialize(nullptr, &noFiles, nullptr), S_OK);
    EXPECT_EQ(init->Initialize(nullptr, nullptr, nullptr), E_FAIL);
    init->Release();
    EXPECT_EQ(handler.Query(), 0);
}

// The returned value is the number of identifiers taken, the smaller of last - first and 300. So
// 100..250 gives 150, and 7..0x7FFF is cut to 300.
TEST_F(MenuTest, ReservesAtMost300Identifiers)
{
    struct Case {
        UINT first, last;
        HRESULT reserved;
    } cases[] = {{100, 1100, 300}, {100, 250, 150}, {1, 301, 300}, {7, 0x7FFF, 300}};
    for (const Case& c : cases) {
        Handler handler({file});
        EXPECT_EQ(handler.Query(c.first, c.last), c.reserved) << c.first << ".." << c.last;
    }
}

TEST_F(MenuTest, TheItemAndItsFixedEntries)
{
    Handler handler({file});
    ASSERT_EQ(handler.Query(100), 300);
    ASSERT_EQ(GetMenuItemCount(handler.host), 1);
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_BITMAP;
    ASSERT_TRUE(GetMenuItemInfoW(handler.host, 0, TRUE, &info));
    EXPECT_EQ(info.wID, 100u);
    // This bitmap value makes the host ask for the icon through WM_MEASUREITEM and WM_DRAWITEM.
    EXPECT_EQ(info.hbmpItem, HBMMENU_CALLBACK);
    EXPECT_EQ(Q(GetMenuItemText(handler.host, 0)), u"Corvale files"_qs);
    // Until the submenu opens it holds the two fixed entries only.
    const std::vector<Item> fixed = {{u"Open with Corvale"_qs, 101}, {QString(), 102}};
    EXPECT_EQ(Items(GetSubMenu(handler.host, 0)), fixed);
}

TEST_F(MenuTest, WithoutFavouritesEveryCategoryIsEmpty)
{
    Handler handler({file});
    ASSERT_EQ(handler.Query(100), 300);
    const HMENU sub = handler.Open();
    const std::vector<Item> items = Items(sub);
    // Asserted, not merely expected, because the loop below indexes items[i + 2] for each
    // category.
    ASSERT_EQ(items.size(), 2u + std::size(kCategoryWords));
    for (size_t i = 0; i < std::size(kCategoryWords); ++i) {
        EXPECT_EQ(items[i + 2], (Item{QString::fromUtf16(kCategoryWords[i]), UINT(103 + i)}));
        EXPECT_EQ(GetMenuItemCount(GetSubMenu(sub, int(i + 2))), 0);
    }
}

// Covers which files count as rules and where they appear. "abc" holds no category word and is
// listed nowhere, while "EXIF Date" holds two and appears under both. The extension may be in
// capitals, but "video notes.txt" is left out.
TEST_F(MenuTest, FavouritesByCategory)
{
    const QString data = DataFolder();
    for (const char* name : {"EXIF Date.cvr", "abc.cvr", "Rename Me.CVR", "Lowercase x.cvr", "lowercase X.cvr",
                             "mp3.cvr", "video notes.txt"})
        ASSERT_TRUE(AddFavorite(libraryFolder(), QString::fromUtf8(name)));
    // Directories and symbolic links are not listed even with a fitting name: neither of these two
    // turns up under "date".
    ASSERT_TRUE(QDir().mkpath(libraryFolder() + u"/favorite/date folder.cvr"_qs));
    ASSERT_TRUE(
        QFile::link(libraryFolder() + u"/favorite/abc.cvr"_qs, libraryFolder() + u"/favorite/date link.cvr"_qs));
    // "mp3.cvr" repeats a name of the library folder exactly and is listed once; "exif date.cvr"
    // differs from "EXIF Date.cvr" in case only and counts as another rule.
    for (const char* name : {"exif date.cvr", "mp3.cvr", "audio only.cvr"})
        ASSERT_TRUE(AddFavorite(data, QString::fromUtf8(name)));

    Handler handler({file});
    ASSERT_EQ(handler.Query(100), 300);
    const HMENU sub = handler.Open();
    struct Case {
        QString category;
        QStringList names;
    } cases[] = {
        {u"EXIF"_qs, {u"EXIF Date"_qs, u"exif date"_qs}},  // library folder first, then the data folder
        {u"date"_qs, {u"EXIF Date"_qs, u"exif date"_qs}},
        {u"mp3"_qs, {u"mp3"_qs}},  // in both folders: once
        {u"rename"_qs, {u"Rename Me"_qs}},
        {u"audio"_qs, {u"audio only"_qs}},
        {u"video"_qs, {}},  // not a rule file
        {u"prefix"_qs, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Favorites(sub, c.category), c.names) << c.category.toStdString();
    // Within one folder the order is the folder listing's.
    QStringList lower = Favorites(sub, u"lowercase"_qs);
    // Sorted so that the check does not depend on the order in which the file system lists the two
    // names.
    lower.sort();
    EXPECT_EQ(lower, (QStringList{u"Lowercase x"_qs, u"lowercase X"_qs}));

    // Identifiers are handed out one by one: a category's entries, then the category item.
    UINT expected = 103;
    // Starts at 2 to skip the fixed entries. EXIF shows the pattern: its two favourites take 103
    // and 104 and its own item 105, then the mp3 favourite takes 106 and the mp3 item 107.
    for (int i = 2; i < GetMenuItemCount(sub); ++i) {
        for (const Item& item : Items(GetSubMenu(sub, i))) EXPECT_EQ(item.id, expected++);
        EXPECT_EQ(Items(sub)[size_t(i)].id, expected++);
    }
    // `expected` is now one past the last identifier used, so 400 still means that 399 was the
    // highest.
    EXPECT_LE(expected, 400u);

    // Later popups find the menu built.
    const std::vector<Item> before = Items(sub);
    // Sends WM_INITMENUPOPUP again; a second build would append the categories twice.
    handler.Open();
    EXPECT_EQ(Items(sub), before);
}

TEST_F(MenuTest, ThreeLetterNameIsListedByItsLetters)
{
    ASSERT_TRUE(AddFavorite(libraryFolder(), u"mp3.cvr"_qs));
    Handler handler({file});
    handler.Query();
    EXPECT_EQ(Favorites(handler.Open(), u"mp3"_qs), QStringList{u"mp3"_qs});
}

// 400 favourites compete for a limited range. Building has to stop below the limit and still keep
// one identifier for the category item that follows its entries. With last = 110 the limit is 110:
// EXIF and mp3 take 103 and 104, and prefix must fit its entries and its own item into 105 to 109.
// With last = 103 no category fits.
TEST_F(MenuTest, IdentifiersNeverReachTheLimit)
{
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(AddFavorite(libraryFolder(), u"prefix %1.cvr"_qs.arg(i)));
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(AddFavorite(libraryFolder(), u"date %1.cvr"_qs.arg(i)));
    struct Case {
        UINT last;
        QString lastCategory;  // the last category item on the menu
    } cases[] = {{0x7FFF, u"date"_qs}, {110, u"prefix"_qs}, {103, QString()}};
    for (const Case& c : cases) {
        Handler handler({file});
        const HRESULT reserved = handler.Query(100, c.last);
        const UINT limit = 100 + UINT(reserved);
        const HMENU sub = handler.Open();
        const std::vector<Item> items = Items(sub);
        for (size_t i = 2; i < items.size(); ++i) {
            EXPECT_LT(items[i].id, limit);
            for (const Item& favorite : Items(GetSubMenu(sub, int(i)))) EXPECT_LT(favorite.id, limit);
        }
        EXPECT_EQ(items.size() > 2 ? items.back().text : QString(), c.lastCategory) << c.last;
    }
    // With 300 identifiers the prefix category holds 200 entries and the date category the rest.
    Handler handler({file});
    handler.Query(100);
    const HMENU sub = handler.Open();
    EXPECT_EQ(Favorites(sub, u"prefix"_qs).size(), 200);
    // The three fixed identifiers, the ten category items before "date", the 200 prefix entries
    // and the date item itself leave 86 for date entries.
    EXPECT_EQ(Favorites(sub, u"date"_qs).size(), 300 - 3 - 10 - 200 - 1);
}

// The strings are the same for every reserved offset, so the offset only decides whether the call
// is accepted.
TEST_F(MenuTest, CommandStrings)
{
    Handler handler({file});
    ASSERT_EQ(handler.Query(100, 1100), 300);
    struct Case {
        UINT type;
        const char* text;  // null: refused
    } cases[] = {
        {GCS_VERBA, "Corvale"},
        {GCS_HELPTEXTA, "Rename selected files with Corvale."},
        {GCS_VERBW, "Corvale"},
        {GCS_HELPTEXTW, "Rename selected files with Corvale."},
        {GCS_VALIDATEA, nullptr},
        {GCS_VALIDATEW, nullptr},
        {3, nullptr},
    };
    for (UINT offset : {0u, 1u, 2u, 150u, 299u}) {
        for (const Case& c : cases) {
            // The marker shows whether a refused call wrote to the buffer. The same storage is
            // read back as 8-bit or wide text, depending on the type asked for.
            char16_t buffer[64] = {u'#', 0};
            const HRESULT hr =
                handler.menu->GetCommandString(offset, c.type, nullptr, reinterpret_cast<CHAR*>(buffer), 64);
            if (!c.text) {
                EXPECT_EQ(hr, E_INVALIDARG);
                EXPECT_EQ(buffer[0], u'#');
                continue;
            }
            EXPECT_EQ(hr, S_OK);
            const bool wide = c.type == GCS_VERBW || c.type == GCS_HELPTEXTW;
            const QString text =
                wide ? QString::fromUtf16(buffer) : QString::fromLatin1(reinterpret_cast<const char*>(buffer));
            EXPECT_EQ(text, QString::fromLatin1(c.text)) << offset << " " << c.type;
        }
    }
    // The size counts characters, not bytes: four wide characters hold "Cor" and the terminator.
    // The text is cut and terminated, and the result still reports that it did not fit.
    char16_t small[4];
    EXPECT_EQ(handler.menu->GetCommandString(1, GCS_VERBW, nullptr, reinterpret_cast<CHAR*>(small), 4),
              STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(QString::fromUtf16(small), u"Cor"_qs);
    char none[2] = {'#', 0};
    EXPECT_EQ(handler.menu->GetCommandString(1, GCS_VERBA, nullptr, none, 0), E_INVALIDARG);
    EXPECT_EQ(none[0], '#');
    // The two-character buffer is too small for the verb, so E_INVALIDARG instead of the buffer
    // error shows that the offset itself was refused.
    EXPECT_EQ(handler.menu->GetCommandString(300, GCS_VERBA, nullptr, none, 2), E_INVALIDARG);

    Handler unqueried({file});
    // Before QueryContextMenu no identifier is reserved, so even offset 0 is out of range.
    EXPECT_EQ(unqueried.menu->GetCommandString(0, GCS_VERBA, nullptr, none, 2), E_INVALIDARG);
}

// Measuring adds 2 to the width the host passed in and raises the height to at least 16, so 40 by
// 12 becomes 42 by 16 while a height of 22 stays.
TEST_F(MenuTest, MeasureAndDrawTheIcon)
{
    Handler handler({file});
    handler.Query();
    struct Case {
        UINT width, height, wantWidth, wantHeight;
    } cases[] = {{0, 0, 2, 16}, {40, 12, 42, 16}, {40, 22, 42, 22}};
    for (const Case& c : cases) {
        MEASUREITEMSTRUCT measure = {ODT_MENU, 0, 100, c.width, c.height, 0};
        LRESULT result = 0;
        EXPECT_EQ(handler.menu->HandleMenuMsg2(WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure), &result), S_OK);
        EXPECT_EQ(result, TRUE);
        EXPECT_EQ(measure.itemWidth, c.wantWidth);
        EXPECT_EQ(measure.itemHeight, c.wantHeight);
    }
    LRESULT untouched = 7;
    // A message without a structure is accepted, but the result is left alone.
    EXPECT_EQ(handler.menu->HandleMenuMsg2(WM_MEASUREITEM, 0, 0, &untouched), S_OK);
    EXPECT_EQ(untouched, 7);

    // The 16-pixel icon, at x 2 and centred in the item's height.
    HDC dc = CreateSurfaceDC(40, 30);
    // The item spans y 4 to 28, a height of 24, so the icon starts at 4 + (24 - 16) / 2 = 8 and
    // covers rows 8 to 23 and columns 2 to 17.
    DRAWITEMSTRUCT draw = {ODT_MENU, 0, 100, ODA_DRAWENTIRE, 0, nullptr, dc, {0, 4, 40, 28}, 0};
    LRESULT result = 0;
    EXPECT_EQ(handler.menu->HandleMenuMsg2(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw), &result), S_OK);
    EXPECT_EQ(result, TRUE);
    int left = 99, top = 99, right = -1, bottom = -1;
    // Finds the smallest box around the pixels whose top byte, the alpha, is not zero.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            if (GetSurfacePixel(dc, x, y) >> 24)
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
                bottom = std::max(bottom, y);
    EXPECT_GE(left, 2);
    EXPECT_LE(right, 17);
    EXPECT_GE(top, 8);
    EXPECT_LE(bottom, 23);
    // The four bounds above would also hold for an empty surface, where left stays 99 and right
    // -1; this check requires that something was drawn.
    EXPECT_GT(right - left, 8);

    // Only menu items are drawn; the plain IContextMenu2 call draws as well.
    HDC other = CreateSurfaceDC(40, 30);
    draw.hDC = other;
    draw.CtlType = 4;  // a button
    result = 0;
    EXPECT_EQ(handler.menu->HandleMenuMsg2(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw), &result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GetSurfacePixel(other, 8, 15), 0u);
    draw.CtlType = ODT_MENU;
    EXPECT_EQ(handler.menu->HandleMenuMsg(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw)), S_OK);
    // The point lies within the icon's square, and both surfaces got the same rectangle, so the
    // two calls must agree there.
    EXPECT_EQ(GetSurfacePixel(other, 8, 15), GetSurfacePixel(dc, 8, 15));
    // Callers may pass no result pointer, for a message that is drawn as well as for one that is
    // not.
    EXPECT_EQ(handler.menu->HandleMenuMsg2(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw), nullptr), S_OK);
    EXPECT_EQ(handler.menu->HandleMenuMsg2(WM_MENUCHAR, 0, 0, nullptr), S_OK);
    DeleteDC(dc);
    DeleteDC(other);
}

// COM identifies an object by its IUnknown pointer, so asking for IUnknown through any of its
// interfaces must give the same address. Each successful query takes a reference, which the test
// releases.
TEST_F(MenuTest, InterfaceMap)
{
    Handler handler({file});
    IUnknown* identity = nullptr;
    ASSERT_EQ(handler.menu->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    for (const IID* iid : {&IID_ICorvaleShell, &IID_IShellExtInit, &IID_IContextMenu, &IID_IContextMenu2,
                           &IID_IContextMenu3, &IID_IDispatch}) {
        IUnknown* itf = nullptr;
        ASSERT_EQ(handler.menu->QueryInterface(*iid, reinterpret_cast<void**>(&itf)), S_OK);
        IUnknown* back = nullptr;
        itf->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back));
        EXPECT_EQ(back, identity);
        back->Release();
        itf->Release();
    }
    // Starts as non-null to show that a refused query clears the pointer.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(handler.menu->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    IDispatch* dispatch = nullptr;
    handler.menu->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    UINT count = 9;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(dispatch->Invoke(1, IID_NULL, 0, 0, nullptr, nullptr, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
    dispatch->Release();
    identity->Release();
}

// The position counts from the beginning of the text, not from `start`: "DATE" searched from 5 is
// found at 5. An empty part matches at `start` up to and including the text's length, so 3 works
// for "abc" and 4 does not. A negative start or a null part gives -1, and case is ignored beyond
// ASCII too.
TEST(ContainsNoCase, Positions)
{
    struct Case {
        const char16_t* text;
        const char16_t* part;
        int start;
        int position;
    } cases[] = {
        {u"EXIF Date.cvr", u"date", 0, 5},
        {u"EXIF Date.cvr", u"exif", 0, 0},
        {u"EXIF Date.cvr", u"exif", 1, -1},
        {u"EXIF Date.cvr", u"DATE", 5, 5},
        {u"EXIF Date.cvr", u"video", 0, -1},
        {u"abc", u"", 3, 3},
        {u"abc", u"", 4, -1},
        {u"abc", u"a", -1, -1},
        {u"abc", nullptr, 0, -1},
        {u"\u00c4rger \u00e9T\u00c9.cvr", u"\u00e9t\u00e9", 0, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CorvaleShell::ContainsNoCase(c.text, c.part, c.start), c.position) << Q(c.text).toStdString();
}

}  // namespace
