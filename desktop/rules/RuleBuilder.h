// The rule builder: the panel above the file list in which the user composes renaming rules
// (target, then up to six option rows whose choices follow from the rows above them) and keeps
// the rule list, the program's one list of rule lines that a renaming run applies in order.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include "engine/RenameEngine.h"
#include "rules/RuleBuilderCombo.h"
#include "engine/RuleGrammar.h"

class QGroupBox;
class QLabel;
class QListWidget;
class QToolButton;

class RuleBuilder : public QWidget {
    Q_OBJECT
public:
    explicit RuleBuilder(QWidget* parent = nullptr);
    ~RuleBuilder() override;

    // The rule list, read and replaced by the renaming run, job files, the status text and the
    // favourites list. Replacing or clearing posts nothing; AppendRuleFile posts the status refresh.
    QStringList GetRuleLines() const;
    int GetRuleCount() const;
    QString GetRuleLine(int index) const;
    void SetRuleLines(const QStringList& lines);
    void ClearRules();
    // Appends the lines of a rule file, selects line 0 and reads it back into the rows.
    void AppendRuleFile(const QString& path);

    // Where the builder posts its private codes (the status and favourites refreshes); set by
    // the host view.
    void SetPostCommand(std::function<void(unsigned)> post) { m_postCommand = std::move(post); }
    // The file last selected in the file list, whose shell detail columns the builder offers.
    void SetSelectedFile(const QString& path) { m_selectedFile = path; }

    // The commands of the builder's buttons, also routed to it by the host view.
    void OnAddRule();     // ID_ADD_RULE
    void OnUpdateRule();  // ID_UPDATE_RULE
    void OnRemoveRule();  // IDC_REMOVE_RULE
    void OnMoveUp();      // ID_RULE_MOVE_UP
    void OnMoveDown();    // ID_RULE_MOVE_DOWN
    void OnSaveRule();    // IDC_SAVE_RULE

    // The dialogs the builder opens. Each is a plain function so that a caller without a user
    // (the tests) can stand in for the user; by default they show the real dialogs.
    // The folder for a destination rule, "" when cancelled.
    std::function<QString()> m_browseFolder;
    // The path to save a rule file to, "" when cancelled; gets the starting folder.
    std::function<QString(const QString& startFolder)> m_saveFileName;
    // A message box with an OK button and the application's name as caption.
    std::function<void(const QString& text)> m_messageBox;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend struct RuleBuilderTestAccess;

    void CreateControls();
    void PostCommand(unsigned id);
    void ShowMessage(const QString& text);
    // A rectangle of the dialog template in pixels, through the dialog font's metrics.
    QRect DialogRect(int x, int y, int cx, int cy) const;

    // Cascade.
    bool OnInitDialog();
    void OnTargetChange();
    void OnOperationChange();
    void OnValueChange();
    void OnValueEdit();
    void OnPropertyChange();
    void ResetRows(int level);
    // The chosen target; none before one is chosen.
    std::optional<RuleGrammar::Target> ChosenTarget() const;
    // The target is FileName or FileExtension, or none is chosen.
    bool IsNameTarget() const;
    static void ClearRow(BuilderCombo* combo);
    void FillValueParameters(const QString& value);

    // Rule list editing.
    void AddRuleAt(int index);
    void ParseSelectedRule();
    int SelectedLine() const;
    void SelectLine(int index);
    void InsertLine(int index, const QString& line);
    void DeleteLine(int index);
    void MoveLine(int from, int to);

    QString m_selectedFile;    // the file last selected in the file list
    QString m_ruleFileFolder;  // the folder of the rule file last saved; "" before the first
    RenameEngine m_engine;

    QGroupBox* m_builderGroup = nullptr;  // IDC_BUILDER_GROUP
    QGroupBox* m_listGroup = nullptr;     // IDC_RULE_LIST_GROUP
    QListWidget* m_ruleList = nullptr;    // IDC_RULE_LIST
    QLabel* m_targetLabel = nullptr;
    BuilderCombo* m_targetCombo = nullptr;   // IDC_TARGET_COMBO
    BuilderCombo* m_option1Combo = nullptr;  // IDC_OPTION1_COMBO .. IDC_OPTION6_COMBO
    BuilderCombo* m_option2Combo = nullptr;
    BuilderCombo* m_option3Combo = nullptr;
    BuilderCombo* m_option4Combo = nullptr;
    BuilderCombo* m_option5Combo = nullptr;
    BuilderCombo* m_option6Combo = nullptr;
    QLabel* m_option1Label = nullptr;  // IDC_OPTION1_LABEL
    QLabel* m_option2Label = nullptr;  // IDC_OPTION2_LABEL .. IDC_OPTION6_LABEL
    QLabel* m_option3Label = nullptr;
    QLabel* m_option4Label = nullptr;
    QLabel* m_option5Label = nullptr;
    QLabel* m_option6Label = nullptr;
    QToolButton* m_addButton = nullptr;
    QToolButton* m_updateButton = nullptr;
    QToolButton* m_upButton = nullptr;
    QToolButton* m_downButton = nullptr;
    QToolButton* m_removeButton = nullptr;
    QToolButton* m_saveButton = nullptr;
    std::function<void(unsigned)> m_postCommand;
};
