// The rule builder's working half: rule lines from the option rows, the editing of the rule
// list, reading a line back into the rows, and rule files.
#include "rules/RuleBuilder.h"

#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>

#include "frame/Resource.h"
#include "engine/RuleGrammar.h"
#include "engine/StringArchive.h"
#include "jobs/WholeFileSave.h"

namespace {

using namespace RuleGrammar;

// Characters a value may not hold, tried in this order.
constexpr char16_t kInvalidCharacters[] = u"\\/:*?\"<>|";

// Labels of row 3 that are written before the parameter itself.
bool IsKeywordLabel(const QString& label)
{
    return label == u"Length:" || label == u"Format:" || label == kTimecodeStartKeyword || label == u"Property:";
}

// The marks let ParseSelectedRule read the text up to the closing one, spaces included, where a
// bare word ends at the next space.
QString Quoted(const QString& text) { return u'"' + text + u'"'; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The rule list

QStringList RuleBuilder::GetRuleLines() const
{
    QStringList lines;
    lines.reserve(m_ruleList->count());
    for (int i = 0; i < m_ruleList->count(); ++i) lines.append(m_ruleList->item(i)->text());
    return lines;
}

int RuleBuilder::GetRuleCount() const { return m_ruleList->count(); }

QString RuleBuilder::GetRuleLine(int index) const
{
    // QListWidget::item gives null for an index outside the list, which is read as an empty line.
    const QListWidgetItem* item = m_ruleList->item(index);
    return item ? item->text() : QString();
}

void RuleBuilder::SetRuleLines(const QStringList& lines)
{
    const QSignalBlocker block(m_ruleList);
    m_ruleList->clear();
    m_ruleList->addItems(lines);
}

void RuleBuilder::ClearRules()
{
    const QSignalBlocker block(m_ruleList);
    m_ruleList->clear();
}

int RuleBuilder::SelectedLine() const
{
    // The selected items are asked for, not the current row, because a list can have a current row
    // that is not selected.
    const QList<QListWidgetItem*> selected = m_ruleList->selectedItems();
    return selected.isEmpty() ? -1 : m_ruleList->row(selected.constFirst());
}

// Selects a line as the program does: the list reports no selection change.
void RuleBuilder::SelectLine(int index)
{
    const QSignalBlocker block(m_ruleList);
    if (index < 0 || index >= m_ruleList->count()) {
        // Selection and current row are separate states of the list, so both are cleared.
        m_ruleList->clearSelection();
        m_ruleList->setCurrentRow(-1);
        return;
    }
    m_ruleList->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

void RuleBuilder::InsertLine(int index, const QString& line)
{
    const QSignalBlocker block(m_ruleList);
    // An index equal to the count is valid and appends; one outside the range, such as the -1 of
    // OnAddRule, is turned into that.
    if (index < 0 || index > m_ruleList->count()) index = m_ruleList->count();
    m_ruleList->insertItem(index, line);
}

// Deletes a line; no line is selected afterwards.
void RuleBuilder::DeleteLine(int index)
{
    {
        const QSignalBlocker block(m_ruleList);
        // takeItem hands the item over to the caller, so it is deleted here; outside the list it
        // returns null, and deleting null does nothing.
        delete m_ruleList->takeItem(index);
    }
    SelectLine(-1);
}

void RuleBuilder::MoveLine(int from, int to)
{
    // The text is read before the line goes, and `to` counts in the list without it. Moving 2 to 3
    // in a, b, c, d leaves a, b, d, and inserting at 3 gives a, b, d, c.
    const QString text = GetRuleLine(from);
    DeleteLine(from);
    InsertLine(to, text);
    SelectLine(to);
}

// ---------------------------------------------------------------------------------------------
// Adding, updating, removing and moving lines

void RuleBuilder::AddRuleAt(int index)
{
    // A finished line goes into the list and the status text is refreshed.
    const auto insert = [this, index](const QString& line) {
        InsertLine(index, line);
        PostCommand(ID_REFRESH_STATUS);
    };
    // Builds one rule line from the option rows from left to right and inserts it at `index`. Each
    // kind of target needs a different number of rows, so the simpler kinds insert and return
    // early. A text that is no known target leaves `kind` empty, which equals none of the targets
    // compared below, and takes the general path.
    const QString target = m_targetCombo->GetWindowText();
    const std::optional<Target> kind = TargetOfWord(target);
    if (kind == Target::DestinationDir) {
        QString folder = m_browseFolder ? m_browseFolder() : QString();
        if (folder.isEmpty()) return;
        // The folder is written with exactly one slash added when it has none at its end, so
        // /home/a becomes /home/a/.
        if (!folder.endsWith(u'/')) folder += u'/';
        insert(target + u' ' + folder);
        return;
    }

    const QString operation = m_option1Combo->GetWindowText();
    if (operation.isEmpty()) {
        ShowMessage(u"Please complete the renaming rule by using the combobox below before adding it to the list."_qs);
        return;
    }
    QString line = target + u' ' + operation;
    if (kind == Target::PictureConvert) {
        // Only this format takes the second and third rows; with the others the line is complete
        // after the format's word.
        if (operation.compare(Word(PictureFormat::Jpg), Qt::CaseInsensitive) == 0)
            line += u' ' + m_option2Combo->GetWindowText() + u' ' + m_option3Combo->GetWindowText();
        insert(line);
        return;
    }

    const QString value = m_option2Combo->GetWindowText();
    if (value.isEmpty()) {
        ShowMessage(u"Please complete the renaming rule before adding it to the list."_qs);
        return;
    }
    // Picture editing ends here: its value is written without quotation marks and is not tested
    // for characters that file names may not hold.
    if (kind == Target::PictureEdit) {
        insert(line + u' ' + value);
        return;
    }

    // The message names the first match in the order of the table, not of the value: for a?b:c it
    // is the colon, which stands before the question mark in the table.
    for (const QChar c : QStringView(kInvalidCharacters)) {
        if (!value.contains(c)) continue;
        // Remove takes "*" as a wildcard. The row's third item of every target is let through alike.
        if (c == u'*' && m_option1Combo->IsSelected(Operation::Remove)) continue;
        ShowMessage(u"'"_qs + c + u"' is an invalid character for file name, please change it."_qs);
        return;
    }
    // A picked item is written bare and a typed text in quotation marks. The selection decides,
    // not the wording, so an item's name typed by hand still counts as literal text.
    line += u' ' + (m_option2Combo->GetCurSel() >= 0 ? value : Quoted(value));

    // isHidden tells whether the row itself was hidden; isVisible would also be false whenever the
    // window around it is not shown. Hidden rows add nothing to the line.
    if (!m_option3Combo->isHidden()) {
        const QString parameter = m_option3Combo->GetWindowText();
        if (kind == Target::Encrypt && parameter.isEmpty()) {
            ShowMessage(u"Please enter a valid password for RC4 encryption."_qs);
            return;
        }
        const QString label = m_option3Label->text();
        // A keyword label joins the parameter without a space, as in Length:5. Other parameters
        // are quoted, except after the Office document source, where the content keyword goes
        // before the bare text.
        if (IsKeywordLabel(label))
            line += u' ' + label + parameter;
        else if (value == Word(Source::OfficeWordDoc))
            line += u' ' + kContentKeyword.toString() + parameter;
        else
            line += u' ' + Quoted(parameter);
    }
    // With the label Length: and the rows 3, 1 and 2 the line gains Length:3:1+2.
    // ParseSelectedRule splits at the same colon and plus sign, so these separators must change in
    // both places.
    if (!m_option4Combo->isHidden()) line += u':' + m_option4Combo->GetWindowText();
    if (!m_option5Combo->isHidden()) line += u'+' + m_option5Combo->GetWindowText();
    if (!m_option6Combo->isHidden()) line += u' ' + m_option6Label->text() + m_option6Combo->GetWindowText();

    insert(line);
}

void RuleBuilder::OnAddRule() { AddRuleAt(-1); }

void RuleBuilder::OnUpdateRule()
{
    const int selected = SelectedLine();
    if (selected < 0) return;
    DeleteLine(selected);
    AddRuleAt(selected);
}

void RuleBuilder::OnRemoveRule()
{
    const int selected = SelectedLine();
    if (selected < 0) return;
    DeleteLine(selected);
    PostCommand(ID_REFRESH_STATUS);
}

void RuleBuilder::OnMoveUp()
{
    const int selected = SelectedLine();
    // Covers both no selection (-1) and the first line (0), which has nowhere to go.
    if (selected <= 0) return;
    MoveLine(selected, selected - 1);
}

void RuleBuilder::OnMoveDown()
{
    const int selected = SelectedLine();
    if (selected < 0 || selected >= m_ruleList->count() - 1) return;
    MoveLine(selected, selected + 1);
}

// ---------------------------------------------------------------------------------------------
// Reading a line back

void RuleBuilder::ParseSelectedRule()
{
    // Fills the rows from the selected line by taking up to four pieces off the front of `rest`:
    // target, operation, value and parameter. The combo boxes emit no selChange when the program
    // selects an item, so the change handlers are called here by hand, each before the next piece
    // is read into its row.
    const int selected = SelectedLine();
    if (selected < 0) return;
    QString rest = GetRuleLine(selected);
    QString insertPosition;
    bool havePosition = false;

    for (int step = 0; step < 4 && !rest.isEmpty(); ++step) {
        qsizetype p = rest.indexOf(u' ');
        if (p < 0) p = rest.size();
        // When the rest begins with two spaces, the first is itself the word and the second the
        // separator; without this the word would come out empty.
        if (p == 0 && rest.size() > 1 && rest.at(1) == u' ') p = 1;

        if (step == 0) {
            QString word = rest.left(p);
            // A line may hold the short form of the two picture targets, which is replaced by the
            // full word before the lookup.
            if (word == kPictureEditShort)
                word = Word(Target::PictureEdit).toString();
            else if (word == kPictureConvertShort)
                word = Word(Target::PictureConvert).toString();
            // Matching is by prefix and starts after item 0, which is therefore tried last.
            // Without a match the former selection stays.
            m_targetCombo->SelectString(0, word);
            OnTargetChange();
        } else if (step == 1) {
            m_option1Combo->SelectString(0, rest.left(p));
            OnOperationChange();
            if (m_option1Combo->GetWindowText() == Word(Operation::Insert)) {
                for (const QStringView label : {kInsertPositionLabel, kPositionLabel}) {
                    const qsizetype at = rest.indexOf(label);
                    if (at < 0) continue;
                    // The position stands at the end of an Insert line. It is cut off before the
                    // value is read, so that it is not taken for the parameter, and is written to
                    // its row only after the loop, when the handlers have run.
                    insertPosition = rest.mid(at + label.size());
                    havePosition = true;
                    rest.truncate(at);
                    break;
                }
            }
        } else if (step == 2) {
            QString word;
            if (rest.startsWith(u'"')) {
                // Once the opening mark is gone, p is the place of the closing one, so the value
                // may contain spaces and the next piece starts behind that mark.
                rest.remove(0, 1);
                p = rest.indexOf(u'"');
                word = p < 0 ? QString() : rest.left(p);
            } else {
                word = rest.left(p);
            }
            if (m_option2Combo->SelectString(0, word) < 0) {
                // No item begins with the word, so it is entered as typed text with no selection,
                // and AddRuleAt would quote it again.
                m_option2Combo->SetCurSel(-1);
                m_option2Combo->SetWindowText(word);
            } else {
                // A picked item of several words ("JPG picture quality") is read whole, so
                // that what follows it is the parameter.
                const QString item = m_option2Combo->GetSelectedText();
                // For "JPG picture quality 80" p grows from 3 to 19, the length of the item, and
                // the next step gets 80. The character after the item must be a space or the end,
                // so that a longer word is not cut.
                if (item.size() > p && rest.startsWith(item) &&
                    (rest.size() == item.size() || rest.at(item.size()) == u' '))
                    p = item.size();
                OnValueChange();
            }
        } else {
            // Of a quoted parameter only the text between the first two marks is kept; if the
            // second is missing, the parameter is empty.
            if (rest.contains(u'"')) {
                const qsizetype open = rest.indexOf(u'"');
                const qsizetype close = rest.indexOf(u'"', open + 1);
                rest = close < 0 ? QString() : rest.mid(open + 1, close - open - 1);
            }
            QString parameter = rest;
            // Drops a label up to its colon: Length:5 leaves 5, and Length:3:1+2 leaves 3:1+2,
            // which is divided after the loop.
            const qsizetype colon = parameter.indexOf(u':');
            if (colon >= 0) parameter = parameter.mid(colon + 1);
            m_option3Combo->SetWindowText(parameter);
            break;
        }
        if (p >= rest.size()) break;
        rest = rest.mid(p + 1);
    }

    const QString value = m_option2Combo->GetWindowText();
    // For these two sources the third row holds several fields at this point. From 3:1+2 the part
    // after the plus sign, 2, goes to row 5, then the part after the colon, 1, to row 4, and 3
    // stays in row 3.
    if (value == Word(Source::Digit) || value == Word(Source::ExifData)) {
        QString t = m_option3Combo->GetWindowText();
        const qsizetype plus = t.indexOf(u'+');
        if (plus >= 0) {
            m_option5Combo->SetWindowText(t.mid(plus + 1));
            t.truncate(plus);
        }
        const qsizetype colon = t.indexOf(u':');
        if (colon >= 0) {
            const QString start = t.mid(colon + 1);
            t.truncate(colon);
            // A text that matches an item is selected, so that it counts as picked, and
            // OnPropertyChange runs before row 4 gets its text.
            if (m_option3Combo->SelectString(0, t) >= 0)
                OnPropertyChange();
            else
                m_option3Combo->SetWindowText(t);
            m_option4Combo->SetWindowText(start);
        } else {
            m_option3Combo->SetWindowText(t);
        }
    }
    if (havePosition) m_option6Combo->SetWindowText(insertPosition);
}

// ---------------------------------------------------------------------------------------------
// Rule files

void RuleBuilder::OnSaveRule()
{
    if (m_ruleList->count() == 0) {
        ShowMessage(u"Please add some renaming command using the combo box and then you can save it to file."_qs);
        return;
    }
    const QString path =
        m_saveFileName ? m_saveFileName(WholeFileSave::DialogStartFolder(m_ruleFileFolder)) : QString();
    // An empty path means that no file name callback is set or that it returned none; nothing is
    // written and the remembered folder stays.
    if (path.isEmpty()) return;
    m_ruleFileFolder = WholeFileSave::FolderOf(path);

    // The whole file is written beside the target and then renamed into place, on the path's
    // exact bytes, so that a failed save leaves an existing file as it was. Every failure is
    // reported.
    const int error = WholeFileSave::Replace(path, StringArchive::StoreStringArray(GetRuleLines()));
    if (error != 0) ShowMessage(WholeFileSave::FailureText(u"rule file"_qs, path, error));
    PostCommand(ID_REFRESH_FAVORITES);
}

void RuleBuilder::AppendRuleFile(const QString& path)
{
    QStringList lines;
    const StringArchive::LoadError error = StringArchive::LoadStringArrayFile(path, lines);
    // A file that cannot be opened is passed over without a message; other load errors are
    // reported, and in both cases the list stays as it was.
    if (error == StringArchive::LoadError::CannotOpen) return;
    if (error != StringArchive::LoadError::None) {
        ShowMessage(u"Cannot read the rule file \"%1\": %2."_qs.arg(path, StringArchive::LoadErrorText(error)));
        return;
    }
    {
        const QSignalBlocker block(m_ruleList);
        m_ruleList->addItems(lines);
    }
    // Selects the first line of the whole list, which is an older one if the list was not empty.
    // SelectLine sends no signal, so the line is read into the rows by the explicit call. With an
    // empty list nothing is selected and the parse returns at once.
    SelectLine(0);
    ParseSelectedRule();
    PostCommand(ID_REFRESH_STATUS);
}
