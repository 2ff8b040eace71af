// A started main frame with a folder of real files, for the tests of the renaming run, undo,
// reload and job files.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>

#include "frame/ChildView.h"
#include "frame/Corvale4App.h"
#include "frame/MainFrame.h"
#include "MainFrameTestAccess.h"
#include "MessageBoxCapture.h"
#include "run/RenameRun.h"
#include "frame/Resource.h"
#include "TestUtil.h"

class RunFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.path() + u'/';
        CCorvale4App::SetRegistryKey(u"Ombrelin"_qs);
        QSettings(u"Ombrelin"_qs, CCorvale4App::GetProfileName()).clear();
        ASSERT_TRUE(CCorvale4App::InitInstance());
        frame = CCorvale4App::GetMainWnd();
        ASSERT_TRUE(frame);
    }

    void TearDown() override
    {
        if (frame) {
            frame->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        CCorvale4App::ExitInstance(0);
    }

    // A file in the test folder (sub-folders are made as needed); its full path.
    QString MakeFile(const QString& name, const QByteArray& content = "x")
    {
        const QString path = m_folder + name;
        EXPECT_TRUE(testutil::WriteFile(path, content));
        return path;
    }
    QString PathOf(const QString& name) const { return m_folder + name; }
    bool Exists(const QString& name) const { return QFileInfo::exists(m_folder + name); }
    QByteArray Content(const QString& name) const { return testutil::ReadFile(m_folder + name); }

    CFileListCtrl& List() { return Inside(frame).View()->m_fileList; }

    // Appends rows holding `paths` in column 0 (and the given texts in columns 1 and 2).
    void AddRows(const QStringList& paths)
    {
        for (const QString& path : paths) List().InsertItem(List().GetItemCount(), path);
    }
    void AddRow(const QString& path, const QString& newName, const QString& status = QString())
    {
        const int row = List().InsertItem(List().GetItemCount(), path);
        List().SetItemText(row, 1, newName);
        List().SetItemText(row, 2, status);
    }
    QStringList Column(int column)
    {
        QStringList texts;
        for (int row = 0; row < List().GetItemCount(); ++row) texts.append(List().GetItemText(row, column));
        return texts;
    }

    void SetRules(const QStringList& rules) { Inside(frame).View()->m_ruleBuilder.SetRuleLines(rules); }

    // Runs `action`, answering every message box it shows; the first box shown, if any.
    static testutil::ShownBox AnswerMessageBoxes(const std::function<void()>& action)
    {
        testutil::MessageBoxCapture capture;
        action();
        return capture.boxes.value(0);
    }
    static QString AnswerMessageBox(const std::function<void()>& action) { return AnswerMessageBoxes(action).text; }

    // Runs the command as the ribbon does; a run returns when its dialog has closed.
    void Command(unsigned id) { frame->OnCmdMsg(id, CmdCode::Command, nullptr); }

    bool UndoEnabled() { return frame->QueryCmdUI(ID_UNDO_RENAME).m_bEnabled; }

    QTemporaryDir m_dir;
    QString m_folder;
    QPointer<CMainFrame> frame;
};
