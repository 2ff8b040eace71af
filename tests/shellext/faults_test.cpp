// Out-of-memory inside the handler: every allocation of each entry point is made to fail in turn.
// No exception may reach the host, every call gives its documented result, and a failure in the
// handler's own code leaves its line in the error log.
#include "ShellTestUtil.h"

#include "FailingAllocator.h"

#include <QDir>

using namespace shelltest;

namespace {

using failalloc::Arm;

// Runs `call` once per allocation it makes after it calls Arm(), failing that allocation;
// `check` sees each result.
template <class Call, class Check>
int SweepAllocations(Call call, Check check)
{
    return failalloc::Sweep([&](long n) {
        HRESULT hr = E_UNEXPECTED;
        EXPECT_NO_THROW(hr = call()) << "allocation " << n;
        check(hr);
    });
}

class FaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_library.isValid());
        ASSERT_TRUE(WriteRecorder(m_library.path(), u"cvcmd"_qs));
        ASSERT_TRUE(WriteRecorder(m_library.path(), u"Corvale4"_qs));
        for (const char* name : {"date prefix.cvr", "EXIF date.cvr", "hash.cvr"})
            ASSERT_TRUE(AddFavorite(m_library.path(), QString::fromUtf8(name)));
        QDir().mkpath(DataFolder());
        file = m_library.filePath("some file.txt");
        ClearErrorLog();
    }
    void TearDown() override
    {
        WaitForChildren();
        QFile::remove(DataFolder() + u"Corv.cv"_qs);
    }
    int LogLines(const QString& text) const { return int(ErrorLog().count(text)); }

    QString file;

private:
    QTemporaryDir m_library;

protected:
    LibraryAt m_module{m_library.path()};
};

// Each run starts from a fresh handler, so every run makes the same allocations.
TEST_F(FaultTest, Initialize)
{
    IDataObject* data = Selection({file, file + u"2"_qs});
    const int failures = SweepAllocations(
        [&] {
            Handler handler({});
            IShellExtInit* init = nullptr;
            handler.menu->QueryInterface(IID_IShellExtInit, reinterpret_cast<void**>(&init));
            Arm();
            const HRESULT hr = init->Initialize(nullptr, data, nullptr);
            failalloc::Disarm();
            init->Release();
            return hr;
        },
        [](HRESULT hr) { EXPECT_EQ(hr, S_OK); });
    data->Release();
    EXPECT_GT(failures, 0);
    EXPECT_GT(LogLines(u"Error caught in CorvaleShell::Initialize."_qs), 0);
}

TEST_F(FaultTest, QueryContextMenu)
{
    const int failures = SweepAllocations(
        [&] {
            Handler handler({file});
            const HMENU host = CreatePopupMenu();
            Arm();
            const HRESULT hr = handler.menu->QueryContextMenu(host, 0, 100, 0x7FFF, CMF_NORMAL);
            failalloc::Disarm();
            DestroyMenu(host);
            return hr;
        },
        [](HRESULT hr) { EXPECT_TRUE(hr == 0 || hr == 300) << hr; });
    EXPECT_GT(failures, 0);
    EXPECT_GT(LogLines(u"Error caught in CorvaleShell::QueryContextMenu."_qs), 0);
}

TEST_F(FaultTest, BuildFavoriteMenuAndDrawing)
{
    const int failures = SweepAllocations(
        [&] {
            Handler handler({file});
            handler.Query();
            HDC dc = CreateSurfaceDC(20, 20);
            DRAWITEMSTRUCT draw = {ODT_MENU, 0, 100, ODA_DRAWENTIRE, 0, nullptr, dc, {0, 0, 20, 20}, 0};
            LRESULT result = 0;
            Arm();
            HRESULT hr = handler.menu->HandleMenuMsg2(WM_INITMENUPOPUP, 0, 0, &result);
            // A second popup completes a build that an earlier failure cut short.
            if (hr == S_OK) hr = handler.menu->HandleMenuMsg2(WM_INITMENUPOPUP, 0, 0, &result);
            if (hr == S_OK) hr = handler.menu->HandleMenuMsg2(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw), &result);
            failalloc::Disarm();
            DeleteDC(dc);
            return hr;
        },
        [](HRESULT hr) { EXPECT_EQ(hr, S_OK); });
    EXPECT_GT(failures, 0);
    EXPECT_GT(LogLines(u"Error caught in CorvaleShell::BuildFavoriteMenu."_qs), 0);
}

TEST_F(FaultTest, InvokeCommand)
{
    for (UINT offset : {1u, 3u}) {  // the open action, and the first favourite
        ClearErrorLog();
        Handler handler({file});
        handler.Query();
        handler.Open();
        const int failures = SweepAllocations(
            [&] {
                Arm();
                return handler.InvokeOffset(offset);
            },
            [](HRESULT hr) { EXPECT_EQ(hr, S_OK); });
        EXPECT_GT(failures, 0);
        EXPECT_GT(LogLines(u"Error caught in CorvaleShell::InvokeCommand."_qs), 0) << offset;
        WaitForChildren();
    }
}

TEST_F(FaultTest, ExceptionFromTheHostsDataObject)
{
    StubDataObject throwing(true);
    Handler handler({});
    IShellExtInit* init = nullptr;
    handler.menu->QueryInterface(IID_IShellExtInit, reinterpret_cast<void**>(&init));
    EXPECT_EQ(init->Initialize(nullptr, &throwing, nullptr), S_OK);
    init->Release();
    EXPECT_TRUE(ErrorLog().endsWith(u"] Error caught in CorvaleShell::Initialize.\r\n"_qs)) << ErrorLog().toStdString();
}

}  // namespace
