// The rule builder: the panel above the file list in which the user composes renaming rules
// (target, then up to six option rows whose choices follow from the rows above them) and keeps
// the rule list, the program's one list of rule lines that a renaming run applies in order.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "RenameEngine.h"
#include "RuleBuilderCombo.h"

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

    // Cascade.
    bool OnInitDialog();
    void OnTargetChange();
    void OnOperationChange();
    void OnValueChange();
    void OnValueEdit();
    void OnPropertyChange();
    void ResetRows(int level);

    // Rule list editing and rule files.
    void AddRuleAt(int index);
    void OnAddRule();
    void OnUpdateRule();
    void OnRemoveRule();
    void OnMoveUp();
    void OnMoveDown();
    void ParseSelectedRule();
    void OnSaveRule();

    // The dialogs the builder opens. Each is a plain function so that a caller without a user
    // (the tests) can stand in for the user; by default they show the real dialogs.
    // The folder for a destination rule, "" when cancelled.
    std::function<QString()> m_browseFolder;
    // The path to save a rule file to, "" when cancelled; gets the starting folder.
    std::function<QString(const QString& startFolder)> m_saveFileName;
    // A message box with an OK button and the application's name as caption.
    std::function<void(const QString& text)> m_messageBox;

    QString m_selectedFile;  // the file last selected in the file list
    QString m_ruleFileFolder;  // the folder of the rule file last saved; "" before the first
    QListWidget* m_ruleList = nullptr;      // 1009
    BuilderCombo* m_targetCombo = nullptr;     // 1000
    BuilderCombo* m_option1Combo = nullptr;    // 1001 .. 1006
    BuilderCombo* m_option2Combo = nullptr;
    BuilderCombo* m_option3Combo = nullptr;
    BuilderCombo* m_option4Combo = nullptr;
    BuilderCombo* m_option5Combo = nullptr;
    BuilderCombo* m_option6Combo = nullptr;
    QLabel* m_option2Label = nullptr;       // 1017 .. 1021
    QLabel* m_option3Label = nullptr;
    QLabel* m_option4Label = nullptr;
    QLabel* m_option5Label = nullptr;
    QLabel* m_option6Label = nullptr;
    RenameEngine m_engine;
    QLabel* m_option1Label = nullptr;       // 1022

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateControls();
    void PostCommand(unsigned id);
    void ShowMessage(const QString& text);
    // A rectangle of the dialog template in pixels, through the dialog font's metrics.
    QRect DialogRect(int x, int y, int cx, int cy) const;
    int TargetIndex() const;
    // The target is FileName or FileExtension, or none is chosen.
    bool IsNameTarget() const;
    static void ClearRow(BuilderCombo* combo);
    void FillValueParameters(const QString& value);
    int SelectedLine() const;
    void SelectLine(int index);
    void InsertLine(int index, const QString& line);
    void DeleteLine(int index);
    void MoveLine(int from, int to);

    QGroupBox* m_builderGroup = nullptr;  // 1016
    QGroupBox* m_listGroup = nullptr;     // 1015
    QLabel* m_targetLabel = nullptr;
    QToolButton* m_addButton = nullptr;     // 32819
    QToolButton* m_updateButton = nullptr;  // 32818
    QToolButton* m_upButton = nullptr;      // 32821
    QToolButton* m_downButton = nullptr;    // 32820
    QToolButton* m_removeButton = nullptr;  // 1010
    QToolButton* m_saveButton = nullptr;    // 1014
    std::function<void(unsigned)> m_postCommand;
};
