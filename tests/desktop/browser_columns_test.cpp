// The file browser's columns are read off the user-interface thread: asking for a value never
// reads the file, and the value shows once the reading is done.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "panes/FileBrowser.h"
#include "HangGuard.h"
#include "PaneTestTools.h"
#include "TestUtil.h"

namespace {

// A column reader that holds each reading until it is let go, as a slow disk would.
class HeldReader {
public:
    CFileBrowser::ColumnReader Reader()
    {
        return [this](const QString& path) {
            ++m_started;
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_released; });
            return QStringList{QString(), u"read "_qs + path.section(u'/', -1)};
        };
    }
    void Release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_wake.notify_all();
    }
    int Started() const { return m_started; }

private:
    std::atomic<int> m_started{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released = false;
};

// The rows whose columns changed, as the model reports them.
class ChangedRows {
public:
    explicit ChangedRows(QAbstractItemModel* model)
    {
        QObject::connect(model, &QAbstractItemModel::dataChanged, &m_context,
                         [this](const QModelIndex& from, const QModelIndex&) { rows.append(from.row()); });
    }
    // Waits, serving events, until `count` changes have been reported.
    bool Await(int count)
    {
        return panetest::PumpUntil([&] { return rows.size() >= count; });
    }
    QList<int> rows;

private:
    QObject m_context;
};

class BrowserColumnsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        first = m_dir.path() + u"/one/"_qs;
        second = m_dir.path() + u"/two/"_qs;
        testutil::WriteFile(first + u"a.txt"_qs, "a");
        testutil::WriteFile(second + u"b.txt"_qs, "b");
    }
    QTemporaryDir m_dir;
    QString first, second;
};

TEST_F(BrowserColumnsTest, ValueArrivesAfterTheCallHasReturned)
{
    HeldReader held;
    {
        CFileBrowser browser;
        browser.SetColumnReader(held.Reader());
        ASSERT_TRUE(panetest::OpenFolder(browser, first));
        QAbstractItemModel* model = browser.model();
        ChangedRows changed(model);
        {
            HangGuard guard("asking for a column value of a slow file");
            EXPECT_EQ(model->index(0, 1).data().toString(), QString());
            EXPECT_EQ(model->index(0, 0).data().toString(), u"a.txt"_qs);
            EXPECT_EQ(model->index(0, 1).data().toString(), QString());
        }
        held.Release();
        ASSERT_TRUE(changed.Await(1));
        EXPECT_EQ(changed.rows, QList<int>{0});
        EXPECT_EQ(model->index(0, 1).data().toString(), u"read a.txt"_qs);
        // Asked once, read once.
        EXPECT_EQ(held.Started(), 1);
    }
}

TEST_F(BrowserColumnsTest, ValueOfAFolderNoLongerShownIsDropped)
{
    HeldReader held;
    CFileBrowser browser;
    browser.SetColumnReader(held.Reader());
    ASSERT_TRUE(panetest::OpenFolder(browser, first));
    QAbstractItemModel* model = browser.model();
    model->index(0, 1).data();  // a.txt, held
    ASSERT_TRUE(panetest::OpenFolder(browser, second));
    ChangedRows changed(model);
    model->index(0, 1).data();  // b.txt
    held.Release();
    ASSERT_TRUE(changed.Await(1));
    // Row 0 is now b.txt: it gets its own value and never a.txt's.
    EXPECT_EQ(model->index(0, 1).data().toString(), u"read b.txt"_qs);
    QCoreApplication::processEvents();
    EXPECT_EQ(model->index(0, 1).data().toString(), u"read b.txt"_qs);
}

}  // namespace
