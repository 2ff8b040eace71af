// A rule builder driven as a user drives it: picks in the combo boxes' drop-down lists, typing
// in their edit fields, clicks on the buttons and on the lines of the rule list. The dialogs the
// builder opens answer as the test says.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>

#include <memory>

#include "frame/Resource.h"
#include "rules/RuleBuilder.h"
#include "TestUtil.h"

// The builder's widgets and engine, which only tests reach.
struct RuleBuilderTestAccess {
    static QListWidget* RuleList(RuleBuilder& builder) { return builder.m_ruleList; }
    static RenameEngine& Engine(RuleBuilder& builder) { return builder.m_engine; }
    static const QString& SelectedFile(const RuleBuilder& builder) { return builder.m_selectedFile; }
    // Row n: 0 the target, 1 to 6 the option rows.
    static BuilderCombo* Row(const RuleBuilder& builder, int n)
    {
        BuilderCombo* rows[] = {builder.m_targetCombo,  builder.m_option1Combo, builder.m_option2Combo,
                                builder.m_option3Combo, builder.m_option4Combo, builder.m_option5Combo,
                                builder.m_option6Combo};
        return rows[n];
    }
    // The label of option row n, 1 to 6; none for the target.
    static QLabel* Label(const RuleBuilder& builder, int n)
    {
        QLabel* labels[] = {nullptr,
                            builder.m_option1Label,
                            builder.m_option2Label,
                            builder.m_option3Label,
                            builder.m_option4Label,
                            builder.m_option5Label,
                            builder.m_option6Label};
        return labels[n];
    }
};

class RuleBuilderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The offscreen platform cannot raise a drop-down list or grab the keyboard for it.
        s_previousHandler =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                if (text.startsWith(u"This plugin does not support"_qs)) return;
                if (s_previousHandler) s_previousHandler(type, context, text);
            });
        builder = std::make_unique<RuleBuilder>();
        builder->resize(1100, 220);
        builder->show();
        builder->m_messageBox = [this](const QString& text) { messages.append(text); };
        builder->m_browseFolder = [this] {
            ++browseCalls;
            return folderAnswer;
        };
        builder->m_saveFileName = [this](const QString& start) {
            saveStart = start;
            return saveAnswer;
        };
        builder->SetPostCommand([this](unsigned id) { posted.append(id); });
    }

    void TearDown() override
    {
        builder.reset();
        qInstallMessageHandler(s_previousHandler);
    }

    // Picks an item in the drop-down list of a combo box, as a user does.
    void Pick(BuilderCombo* combo, const QString& text)
    {
        const int index = combo->findText(text, Qt::MatchExactly);
        ASSERT_GE(index, 0) << text.toStdString() << " is not offered";
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        view->setCurrentIndex(view->model()->index(index, 0));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(view, &press);
        ASSERT_FALSE(view->isVisible());
    }

    // Replaces the text of a combo box's edit field by typing, key by key.
    void Type(BuilderCombo* combo, const QString& text)
    {
        QLineEdit* edit = combo->lineEdit();
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        if (text.isEmpty()) {
            QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
            QApplication::sendEvent(edit, &del);
        }
        for (const QChar c : text) {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &key);
        }
    }

    // Clicks a line of the rule list.
    void ClickLine(int row)
    {
        QListWidget* list = RuleList();
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &release);
    }

    QAbstractButton* Button(unsigned id) const { return builder->findChild<QAbstractButton*>(u"control%1"_qs.arg(id)); }
    void Click(unsigned id)
    {
        QAbstractButton* button = Button(id);
        ASSERT_NE(button, nullptr);
        button->click();
    }
    void Add() { Click(ID_ADD_RULE); }
    void Update() { Click(ID_UPDATE_RULE); }

    static QStringList Items(const QComboBox* combo)
    {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) items.append(combo->itemText(i));
        return items;
    }
    static bool Shown(const QWidget* w) { return !w->isHidden(); }

    QStringList Lines() const { return builder->GetRuleLines(); }
    int SelectedLine() const
    {
        const QList<QListWidgetItem*> selected = RuleList()->selectedItems();
        return selected.isEmpty() ? -1 : RuleList()->row(selected.constFirst());
    }
    QListWidget* RuleList() const { return RuleBuilderTestAccess::RuleList(*builder); }
    RenameEngine& Engine() const { return RuleBuilderTestAccess::Engine(*builder); }

    // Row n: 0 the target, 1 to 6 the option rows.
    BuilderCombo* Row(int n) const { return RuleBuilderTestAccess::Row(*builder, n); }
    QLabel* Label(int n) const { return RuleBuilderTestAccess::Label(*builder, n); }

    static inline QtMessageHandler s_previousHandler = nullptr;
    std::unique_ptr<RuleBuilder> builder;
    QStringList messages;
    QList<unsigned> posted;
    QString folderAnswer;
    int browseCalls = 0;
    QString saveAnswer;
    QString saveStart;
};
