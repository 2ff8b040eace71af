/*
 * Keeps the rule lines as the item texts of one list widget, so reading, counting, replacing and
 * clearing them work on that widget directly and there is no second copy to keep in step. The
 * constructor makes the list before anything else, since the accessors use it without a null
 * check.
 */
#include "RuleBuilder.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>

RuleBuilder::RuleBuilder(QWidget* parent) : QWidget(parent)
{
    m_ruleList = new QListWidget(this);
    OnInitDialog();
}

RuleBuilder::~RuleBuilder() = default;

QStringList RuleBuilder::GetRuleLines() const
{
    QStringList lines;
    for (int i = 0; i < m_ruleList->count(); ++i) lines.append(m_ruleList->item(i)->text());
    return lines;
}

int RuleBuilder::GetRuleCount() const { return m_ruleList->count(); }

// QListWidget::item gives null for an index outside 0 to count - 1, so such an index yields a null
// string.
QString RuleBuilder::GetRuleLine(int index) const
{
    const QListWidgetItem* item = m_ruleList->item(index);
    return item ? item->text() : QString();
}

void RuleBuilder::SetRuleLines(const QStringList& lines)
{
    // addItems appends, so the old lines must go first.
    m_ruleList->clear();
    m_ruleList->addItems(lines);
}

void RuleBuilder::ClearRules() { m_ruleList->clear(); }
void RuleBuilder::AppendRuleFile(const QString&) {}
bool RuleBuilder::OnInitDialog() { return true; }
void RuleBuilder::OnTargetChange() {}
void RuleBuilder::OnOperationChange() {}
void RuleBuilder::OnValueChange() {}
void RuleBuilder::OnValueEdit() {}
void RuleBuilder::OnPropertyChange() {}
void RuleBuilder::ResetRows(int) {}
void RuleBuilder::AddRuleAt(int) {}
void RuleBuilder::OnAddRule() {}
void RuleBuilder::OnUpdateRule() {}
void RuleBuilder::OnRemoveRule() {}
void RuleBuilder::OnMoveUp() {}
void RuleBuilder::OnMoveDown() {}
void RuleBuilder::ParseSelectedRule() {}
void RuleBuilder::OnSaveRule() {}
void RuleBuilder::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }
// Codes posted before SetPostCommand are dropped; calling an empty std::function would throw.
void RuleBuilder::PostCommand(unsigned id) { if (m_postCommand) m_postCommand(id); }
void RuleBuilder::ShowMessage(const QString&) {}
QRect RuleBuilder::DialogRect(int, int, int, int) const { return {}; }
