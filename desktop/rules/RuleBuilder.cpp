// The rule builder's dialog: its controls and layout, and the cascade of option rows.
#include "rules/RuleBuilder.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QResizeEvent>
#include <QToolButton>

#include "panes/FileBrowserFs.h"
#include "engine/FilePropReader.h"
#include "panes/FolderBrowse.h"
#include "frame/Resource.h"
#include "RibbonIcons.h"

namespace {

using namespace RuleGrammar;

// The dialog template: its font size and the control ids that name the widgets.
constexpr int kDialogFontPoints = 10;

// Every text the labels of the builder's rows show; the labels' column is as wide as the widest.
constexpr QStringView kOptionLabels[] = {u"General command:",
                                         u"Dynamic option 6:",
                                         u"Naming method:",
                                         u"Photo file format:",
                                         u"Photo edit method:",
                                         u"Which part of filename:",
                                         u"Format method:",
                                         u"What data to use:",
                                         u"Keyword to search:",
                                         u"Replace with:",
                                         kInsertPositionLabel,
                                         u"Convert setting:",
                                         u"JPG quality percent:",
                                         u"Password:",
                                         kTimecodeStartKeyword,
                                         u"Length:",
                                         u"Start from:",
                                         u"Step:",
                                         u"Format:",
                                         u"Property:"};

// Initial items of the option combos (the template's initialisation data).
constexpr QStringView kInitialOperations[] = {u"AddPrefix", u"AddSuffix", u"Remove",   u"Replace",
                                              u"Insert",    u"UpperCase", u"LowerCase"};
constexpr QStringView kInitialValues[] = {Word(Source::Digit), Word(Source::Date), u"EXIF_data", u"Shell_Details_Info"};
constexpr QStringView kInitialParameters[] = {Word(Source::Digit), Word(Source::Date), u"EXIF"};

// The EXIF type of an unsigned rational, the only one offered a format row.
constexpr uint16_t kRationalType = 5;

// N is deduced from the array, so a table can grow without a separate count to keep in step.
template <size_t N>
QStringList Words(const QStringView (&words)[N])
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(N));
    for (const QStringView word : words) list.append(word.toString());
    return list;
}

// The first `count` words of a list, all when `count` is left out.
template <size_t N>
QStringList Words(const std::array<QStringView, N>& words, size_t count = N)
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(count));
    // The second test keeps a count above N from reading past the array. Words(kCipherMethodWords,
    // 2) gives the first two words, and a count of 0 gives an empty list.
    for (size_t i = 0; i < count && i < N; ++i) list.append(words[i].toString());
    return list;
}

// The choices stand in the order of kRotationAngles, so a position in the list is also a position
// in that table. An angle of 90 becomes "90" followed by kDegreeSuffix.
QStringList RotationChoices()
{
    QStringList choices;
    for (const int angle : kRotationAngles) choices.append(QString::number(angle) + kDegreeSuffix.toString());
    return choices;
}

// The comparison is exact and case sensitive, so the words passed must be spelled just as the
// combo shows them.
bool IsOneOf(const QString& value, std::initializer_list<QStringView> words)
{
    for (QStringView word : words)
        if (value == word) return true;
    return false;
}

// Builds 20 entries: index 0 is the first word, 1 to 9 are the first 2 to 10 words, 10 is the last
// word and 11 to 19 are the last 2 to 10 words. The counts start at 2 because a single word has
// its own text, without a number.
QStringList WordCountChoices()
{
    QStringList choices{kFirstWord.toString()};
    for (int n = 2; n <= 10; ++n)
        choices.append(kFirstWordsPrefix.toString() + QString::number(n) + kWordsSuffix.toString());
    choices.append(kLastWord.toString());
    for (int n = 2; n <= 10; ++n)
        choices.append(kLastWordsPrefix.toString() + QString::number(n) + kWordsSuffix.toString());
    return choices;
}

// Pixels of the dialog units of a font: the average width of the letters and the line height.
struct DialogUnits {
    int baseX;
    int baseY;
    explicit DialogUnits(const QFont& font)
    {
        const QFontMetrics fm(font);
        const int letters = fm.horizontalAdvance(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"_qs);
        // The string holds 52 letters, so dividing by 26 gives twice the average width, and adding
        // 1 before halving rounds to the nearest pixel. A width of 390 gives 15, then 16 / 2 = 8
        // for an average of 7.5.
        baseX = (letters / 26 + 1) / 2;
        baseY = fm.height();
    }
};

}  // namespace

RuleBuilder::RuleBuilder(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"ruleBuilder"_qs);
    QFont dialogFont = font();
    dialogFont.setPointSize(kDialogFontPoints);
    setFont(dialogFont);
    // The font must be set before this call, because DialogRect and the label widths are measured
    // from it. A later change of font would not move the controls, as their geometry is worked out
    // once here. OnInitDialog comes last since it fills the combos made here.
    CreateControls();
    OnInitDialog();
}

RuleBuilder::~RuleBuilder() = default;

// A horizontal unit is a quarter of baseX and a vertical one an eighth of baseY. With baseX 8 and
// baseY 16, the rectangle 4, 10, 49, 30 becomes 8, 20, 98, 60 pixels. The product is taken before
// the division, so the fraction is lost only once, at the end. Passing zeros for the other
// arguments converts a single distance, as the callers here do for widths and offsets.
QRect RuleBuilder::DialogRect(int x, int y, int cx, int cy) const
{
    const DialogUnits du(font());
    return QRect(x * du.baseX / 4, y * du.baseY / 8, cx * du.baseX / 4, cy * du.baseY / 8);
}

// The order of the steps matters: the column widths are measured first because the placing lambdas
// use them, and the signals are connected last, once the widgets they name exist. The widgets are
// children of the panel itself, not of the group boxes, so their positions all count from the
// panel's corner.
void RuleBuilder::CreateControls()
{
    // The id is kept twice, in the object name and as a property, so a widget can be found by name
    // and its numeric id read back without parsing that name.
    const auto named = [](QWidget* w, unsigned id) {
        w->setObjectName(u"control%1"_qs.arg(id));
        w->setProperty("controlId", id);
    };
    const auto place = [this](QWidget* w, int x, int y, int cx, int cy) { w->setGeometry(DialogRect(x, y, cx, cy)); };
    // The labels' column is as wide as the widest text a label can show in the font in use, and
    // the combo boxes take the rest of the row.
    int labelWidth = DialogRect(0, 0, 64, 0).width();
    // The column starts at 64 dialog units and grows for longer texts: with baseX 8 that is 128
    // pixels, and a text of 150 makes it 151. A new label text set by the cascade must be added to
    // kOptionLabels too, or it can be cut off when it is wider than the texts listed.
    for (const QStringView text : kOptionLabels)
        labelWidth = std::max(labelWidth, fontMetrics().horizontalAdvance(text.toString()) + 1);
    const int labelLeft = DialogRect(57, 0, 0, 0).x();
    const int comboLeft = labelLeft + labelWidth + DialogRect(3, 0, 0, 0).x();
    const int comboRight = DialogRect(245, 0, 0, 0).x();
    // A combo's template height includes its drop-down list: only the closed box is placed.
    const auto placeCombo = [&](QWidget* w, int y) {
        QRect r = DialogRect(0, y, 0, 12);
        r.setLeft(comboLeft);
        // The combo ends at comboRight but keeps at least 40 dialog units, even if wide labels
        // push it past that edge. QRect's right edge is inclusive, hence the - 1: a left of 260, a
        // minimum of 80 and a comboRight of 490 give a right edge of 489 and a width of 230.
        r.setRight(std::max(comboLeft + DialogRect(40, 0, 0, 0).x(), comboRight) - 1);
        // The cap of 13 units equals the distance between two combo rows (7, 20, 33 and so on), so
        // a style with tall combo boxes cannot make one row cover the next.
        r.setHeight(std::min(w->sizeHint().height(), DialogRect(0, 0, 0, 13).height()));
        w->setGeometry(r);
    };
    const auto label = [&](const QString& text, unsigned id, int y) {
        auto* l = new QLabel(text, this);
        l->setAlignment(Qt::AlignRight | Qt::AlignTop);
        // An id of 0 leaves the label without a name, as for the target row's label.
        if (id) named(l, id);
        QRect r = DialogRect(0, y, 0, 8);
        r.setLeft(labelLeft);
        r.setWidth(labelWidth);
        // Eight units can come out lower than a line of text, so the font's height is the lower
        // limit.
        r.setHeight(std::max(r.height(), fontMetrics().height()));
        l->setGeometry(r);
        return l;
    };
    const auto button = [&](unsigned id, const QString& text, int icon, const QString& tip, int x, int y, int cx,
                            int cy) {
        auto* b = new QToolButton(this);
        named(b, id);
        b->setText(text);
        b->setToolTip(tip);
        b->setIcon(QIcon(RibbonIcons::Image(icon, true)));
        b->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(false);
        place(b, x, y, cx, cy);
        // The icon is at most 32 pixels and leaves 8 for the frame, plus a line of text if there
        // is one. With baseY 16, a text button 30 units high has 60 pixels, and 60 - 24 = 36 is
        // cut to 32; an icon button of 20 units has 40, and 40 - 8 gives 32.
        const int side = std::min(32, b->height() - (text.isEmpty() ? 8 : fontMetrics().height() + 8));
        b->setIconSize(QSize(side, side));
        return b;
    };

    // Group boxes as a dialog draws them: a thin frame with the title standing on its top line.
    const QString groupStyle =
        u"QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: %1px; }"
        u"QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 2px; }"_qs.arg(fontMetrics().height() /
                                                                                             2);
    // The group boxes are created before the controls that appear inside them. Siblings made later
    // are stacked above earlier ones, so creating a box after its controls would put it over them,
    // where it would take their mouse clicks.
    m_builderGroup = new QGroupBox(u"Renaming Rule Builder"_qs, this);
    named(m_builderGroup, IDC_BUILDER_GROUP);
    m_builderGroup->setStyleSheet(groupStyle);
    place(m_builderGroup, 1, 0, 247, 100);
    m_listGroup = new QGroupBox(u"Renaming Rule List"_qs, this);
    named(m_listGroup, IDC_RULE_LIST_GROUP);
    m_listGroup->setStyleSheet(groupStyle);
    place(m_listGroup, 249, 0, 253, 100);

    m_addButton = button(ID_ADD_RULE, u"Add Rule"_qs, RibbonIcons::kAddToRename,
                         u"Generate a renaming rule from the Rule Builder and add it to the Rules List below\n"
                         u"Add New Rule"_qs,
                         4, 10, 49, 30);
    m_updateButton = button(ID_UPDATE_RULE, u"Update Rule"_qs, RibbonIcons::kReloadFileList,
                            u"Update the selected renaming rule in the rule list below from the combo boxes input\n"
                            u"Update Renaming Rule"_qs,
                            4, 43, 49, 30);

    m_targetCombo = new BuilderCombo(false, this);
    named(m_targetCombo, IDC_TARGET_COMBO);
    placeCombo(m_targetCombo, 7);
    m_targetLabel = label(u"General command:"_qs, 0, 10);

    m_option1Combo = new BuilderCombo(false, this);
    // The addresses of the members let one loop create rows 2 to 6 and store each widget in its
    // own field. Both arrays must list the rows in order, since the loop indexes them with row -
    // 2.
    BuilderCombo** combos[] = {&m_option2Combo, &m_option3Combo, &m_option4Combo, &m_option5Combo, &m_option6Combo};
    QLabel** labels[] = {&m_option2Label, &m_option3Label, &m_option4Label, &m_option5Label, &m_option6Label};
    m_option1Label = label(u"Dynamic option 1:"_qs, IDC_OPTION1_LABEL, 22);
    named(m_option1Combo, IDC_OPTION1_COMBO);
    placeCombo(m_option1Combo, 20);
    // Rows are 13 units apart: row 2 has its label at 35 and its combo at 33, row 6 has them at 87
    // and 85. The ids are computed as well, so the combo ids must be consecutive from
    // IDC_OPTION1_COMBO and the label ids from IDC_OPTION2_LABEL; row 1's label has an id outside
    // that run.
    for (int row = 2; row <= 6; ++row) {
        const int y = 35 + (row - 2) * 13;
        *labels[row - 2] =
            label(u"Dynamic option %1:"_qs.arg(row), IDC_OPTION2_LABEL + static_cast<unsigned>(row - 2), y);
        auto* combo = new BuilderCombo(true, this);
        named(combo, IDC_OPTION1_COMBO + static_cast<unsigned>(row - 1));
        placeCombo(combo, y - 2);
        *combos[row - 2] = combo;
    }
    // The option rows stay hidden until a target is chosen. OnTargetChange then brings up row 1,
    // and each later choice decides about the rows below it.
    for (QWidget* w : std::initializer_list<QWidget*>{m_option1Label, m_option1Combo, m_option2Label, m_option2Combo,
                                                      m_option3Label, m_option3Combo, m_option4Label, m_option4Combo,
                                                      m_option5Label, m_option5Combo, m_option6Label, m_option6Combo})
        w->hide();

    m_upButton = button(ID_RULE_MOVE_UP, QString(), RibbonIcons::kMoveUp,
                        u"Move the selected renaming rule up, so it will be executed earlier"_qs, 252, 10, 28, 20);
    m_downButton = button(ID_RULE_MOVE_DOWN, QString(), RibbonIcons::kMoveDown,
                          u"Move the selected renaming rule down, so it will be executed later"_qs, 252, 32, 28, 20);
    m_removeButton = button(IDC_REMOVE_RULE, QString(), RibbonIcons::kRemoveFromList,
                            u"Remove the selected renaming rule from the rules list"_qs, 252, 54, 28, 20);
    m_saveButton = button(IDC_SAVE_RULE, QString(), RibbonIcons::kSaveProfile,
                          u"Save the renaming rules in the rules builder to a file, so that it will be listed in the "
                          u"favorite renaming rules list"_qs,
                          252, 76, 28, 20);

    m_ruleList = new QListWidget(this);
    named(m_ruleList, IDC_RULE_LIST);
    m_ruleList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_ruleList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // a vertical scroll bar only
    m_ruleList->setUniformItemSizes(true);
    place(m_ruleList, 282, 10, 217, 88);

    // 100 units is the height the group boxes are given above, so the panel cannot be laid out
    // lower than its template; resizeEvent takes up what is beyond that.
    setMinimumHeight(DialogRect(0, 0, 0, 100).height());

    // Each of these handlers clears what depends on its row and then fills the rows below. Row 2
    // has two signals because picking a listed value can bring up parameter rows, while typed text
    // only resets them. Rows 4 to 6 are not connected, as no other row is derived from them.
    connect(m_targetCombo, &BuilderCombo::selChange, this, &RuleBuilder::OnTargetChange);
    connect(m_option1Combo, &BuilderCombo::selChange, this, &RuleBuilder::OnOperationChange);
    connect(m_option2Combo, &BuilderCombo::selChange, this, &RuleBuilder::OnValueChange);
    connect(m_option2Combo, &BuilderCombo::editChange, this, &RuleBuilder::OnValueEdit);
    connect(m_option3Combo, &BuilderCombo::selChange, this, &RuleBuilder::OnPropertyChange);
    connect(m_ruleList, &QListWidget::itemSelectionChanged, this, &RuleBuilder::ParseSelectedRule);
    connect(m_addButton, &QToolButton::clicked, this, &RuleBuilder::OnAddRule);
    connect(m_updateButton, &QToolButton::clicked, this, &RuleBuilder::OnUpdateRule);
    connect(m_removeButton, &QToolButton::clicked, this, &RuleBuilder::OnRemoveRule);
    connect(m_upButton, &QToolButton::clicked, this, &RuleBuilder::OnMoveUp);
    connect(m_downButton, &QToolButton::clicked, this, &RuleBuilder::OnMoveDown);
    connect(m_saveButton, &QToolButton::clicked, this, &RuleBuilder::OnSaveRule);

    m_browseFolder = [] {
        QString folder;  // no starting folder: the picker's default selection
        return NFolderBrowse::Browse(QString(), nullptr, folder) ? folder : QString();
    };
    // An empty result covers three cases: the dialog was cancelled, it returned no file, or the
    // path shown could not be resolved. In the last case the user has already been told, so the
    // caller can treat all three as a cancel.
    m_saveFileName = [this](const QString& startFolder) {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(u"cvr"_qs);
        dialog.setNameFilter(u"Corvale renaming rule file (*.cvr)"_qs);
        dialog.setDirectory(startFolder);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        const QString shown = dialog.selectedFiles().constFirst();
        QString path;
        if (!FileBrowserFs::ResolveShownPath(shown, path, true)) {
            // Goes through ShowMessage and not straight to a QMessageBox, so a replaced
            // m_messageBox is used here as well.
            ShowMessage(FileBrowserFs::UnresolvedPathText(shown));
            return QString();
        }
        return path;
    };
    m_messageBox = [this](const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok, this);
        box.exec();
    };
}

bool RuleBuilder::OnInitDialog()
{
    m_option1Combo->AddStrings(Words(kInitialOperations));
    m_option2Combo->AddStrings(Words(kInitialValues));
    for (BuilderCombo* combo : {m_option3Combo, m_option4Combo, m_option5Combo, m_option6Combo})
        combo->AddStrings(Words(kInitialParameters));
    // ChosenTarget casts the combo's index to Target, so kTargetWords must keep the order of that
    // enum's values. Inserting a word in one of them alone would shift the targets after it.
    m_targetCombo->AddStrings(Words(kTargetWords));
    return true;
}

// Only the right and bottom edges move, so the builder's rows keep their place: its box grows in
// height alone, while the list and its box also grow in width. QRect's edges are inclusive, hence
// the extra - 1. A height of 200 puts the boxes' bottom at 194, with 5 pixels free below, and the
// list's at 189, with 10. The null tests allow for a resize before the widgets are made.
void RuleBuilder::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int cx = event->size().width();
    const int cy = event->size().height();
    if (m_builderGroup) {
        QRect r = m_builderGroup->geometry();
        r.setBottom(cy - 5 - 1);
        m_builderGroup->setGeometry(r);
    }
    if (m_listGroup) {
        QRect r = m_listGroup->geometry();
        r.setRight(cx - 5 - 1);
        r.setBottom(cy - 5 - 1);
        m_listGroup->setGeometry(r);
    }
    if (m_ruleList) {
        QRect r = m_ruleList->geometry();
        r.setRight(cx - 10 - 1);
        r.setBottom(cy - 10 - 1);
        m_ruleList->setGeometry(r);
    }
}

// Without a host function set through SetPostCommand the command is dropped silently, so the
// builder also works on its own.
void RuleBuilder::PostCommand(unsigned id)
{
    if (m_postCommand) m_postCommand(id);
}

// An emptied m_messageBox drops the message, where calling an empty std::function would throw.
void RuleBuilder::ShowMessage(const QString& text)
{
    if (m_messageBox) m_messageBox(text);
}

// ---------------------------------------------------------------------------------------------
// Cascade

std::optional<Target> RuleBuilder::ChosenTarget() const
{
    // A negative index means no selection. Any other index is cast to Target as it stands, which
    // relies on the order of kTargetWords.
    const int index = m_targetCombo->GetCurSel();
    if (index < 0) return std::nullopt;
    return static_cast<Target>(index);
}

// No target counts as a file name target, in line with the value_or(Target::FileName) in the
// handlers. A caller that gets false can therefore rely on ChosenTarget() holding a value.
bool RuleBuilder::IsNameTarget() const
{
    const std::optional<Target> target = ChosenTarget();
    return !target || *target == Target::FileName || *target == Target::FileExtension;
}

// Empties the list and the text shown, so neither old items nor typed text are left over. Whether
// the row is visible is left to the caller.
void RuleBuilder::ClearRow(BuilderCombo* combo)
{
    combo->ResetContent();
    combo->SetWindowText(QString());
}

// The level counts the target as row 1, so level n starts at option row n - 1: 2 comes from a new
// target, 3 from a new operation, 4 from a new value and 5 from a new property. The tests are
// cumulative: level 4 clears option rows 4 and 5 but leaves 1 and 2 alone, level 3 clears option 2
// too, and level 2 also clears option 1.
void RuleBuilder::ResetRows(int level)
{
    const bool nameTarget = IsNameTarget();
    // Both flags are read before anything is cleared, because level 2 empties the very combo they
    // depend on. Insert keeps row 6 because it holds the insert position, which does not depend on
    // the data chosen in the rows between.
    const bool insertCase = nameTarget && m_option1Combo->IsSelected(Operation::Insert);
    const bool replaceCase = nameTarget && m_option1Combo->IsSelected(Operation::Replace);
    if (nameTarget && !insertCase) {
        ClearRow(m_option6Combo);
        m_option6Label->hide();
    }
    ClearRow(m_option5Combo);
    m_option5Combo->hide();
    m_option5Label->hide();
    if (nameTarget && !insertCase) m_option6Combo->hide();
    if (level <= 5) {
        ClearRow(m_option4Combo);
        m_option4Label->hide();
    }
    if (level <= 4) {
        // With Replace, row 3 holds the replacement text. Typing in the keyword row arrives here
        // with level 4 through OnValueEdit, and clearing row 3 would wipe the replacement at each
        // keystroke.
        if (nameTarget && !replaceCase) {
            m_option3Combo->hide();
            ClearRow(m_option3Combo);
            m_option3Label->hide();
        }
        m_option4Combo->hide();
    }
    if (level <= 3) {
        ClearRow(m_option2Combo);
        m_option3Combo->hide();
        m_option2Label->hide();
    }
    if (level == 2) {
        ClearRow(m_option1Combo);
        m_option2Combo->hide();
    }
}

// Row 1 is reset before it is filled, so its items start at index 0. That matters because
// OnOperationChange reads the operation back from the index.
void RuleBuilder::OnTargetChange()
{
    ResetRows(2);
    m_option1Combo->show();
    m_option1Label->show();
    QStringList items;
    QString label;
    switch (ChosenTarget().value_or(Target::FileName)) {
    case Target::DestinationDir:
        // A destination folder has no option rows, so row 1 is hidden again and nothing is filled.
        m_option1Combo->hide();
        m_option1Label->hide();
        return;
    case Target::PictureConvert:
        label = u"Photo file format:"_qs;
        items = Words(kPictureFormatWords);
        break;
    case Target::PictureEdit:
        label = u"Photo edit method:"_qs;
        items = Words(kPictureEditWords);
        break;
    case Target::Encrypt:
    case Target::Decrypt:
        label = u"Which part of filename:"_qs;
        items = Words(kCipherPartWords);
        break;
    case Target::FormatFX:
        label = u"Format method:"_qs;
        items = Words(kTimecodeFormatWords);
        break;
    case Target::FileName:  // or none chosen
    case Target::FileExtension:
        label = u"Naming method:"_qs;
        // The chosen index is later cast to Operation, so kOperationWords must keep the order of
        // that enum's values.
        items = Words(kOperationWords);
        break;
    }
    m_option1Label->setText(label);
    m_option1Combo->AddStrings(items);
}

// Row 2 is shown first and hidden again where the choice has no setting, as for picture formats
// other than JPG. Name targets are handled by their own switch and return before the switch on the
// target.
void RuleBuilder::OnOperationChange()
{
    ResetRows(3);
    m_option2Combo->show();
    m_option2Label->show();
    // Used where row 3 belongs to the operation itself, for Replace and for JPG, and so must be
    // there before anything is chosen in row 2.
    const auto showRow3 = [this](const QString& text) {
        m_option3Label->setText(text);
        m_option3Label->show();
        m_option3Combo->show();
    };
    if (IsNameTarget()) {
        // No operation chosen: the selection is -1, none of the cases.
        switch (static_cast<Operation>(m_option1Combo->GetCurSel())) {
        case Operation::Prefix:
        case Operation::Suffix:
            m_option2Label->setText(u"What data to use:"_qs);
            m_option2Combo->AddStrings(Words(kSourceWords));
            break;
        case Operation::Remove:
            m_option2Label->setText(u"Which part of filename:"_qs);
            m_option2Combo->AddStrings(Words(kRemovePartWords));
            // All takes no parameter: for Remove, OnValueChange keeps row 3 only for Left, Right
            // and Date.
            m_option2Combo->Select(RemovePart::All);
            break;
        case Operation::Replace:
            m_option2Label->setText(u"Keyword to search:"_qs);
            showRow3(u"Replace with:"_qs);
            break;
        case Operation::UpperCase:
        case Operation::LowerCase:
            m_option2Label->setText(u"Which part of filename:"_qs);
            m_option2Combo->AddStrings(Words(kCasePartWords));
            m_option2Combo->Select(CasePart::All);
            break;
        case Operation::Insert:
            m_option2Label->setText(u"What data to use:"_qs);
            m_option2Combo->AddStrings(Words(kSourceWords));
            m_option6Label->setText(kInsertPositionLabel.toString());
            m_option6Label->show();
            m_option6Combo->show();
            m_option6Combo->SetWindowText(u"1"_qs);
            break;
        default: break;
        }
        return;
    }
    // The optional holds a value here, since IsNameTarget() is true when no target is chosen and
    // that branch has returned.
    switch (*ChosenTarget()) {
    case Target::PictureConvert:
        if (m_option1Combo->IsSelected(PictureFormat::Jpg)) {
            m_option2Label->setText(u"Convert setting:"_qs);
            m_option2Combo->AddString(kJpegQualitySetting.toString());
            // The quality is the only setting offered, so it is selected at once and row 3 starts
            // at 70 percent without a choice in row 2.
            m_option2Combo->SetCurSel(0);
            showRow3(u"JPG quality percent:"_qs);
            m_option3Combo->SetWindowText(u"70"_qs);
        } else {
            m_option2Combo->hide();
            m_option2Label->hide();
        }
        break;
    case Target::PictureEdit:
        if (m_option1Combo->IsSelected(PictureEdit::Size))
            m_option2Combo->AddStrings(Words(kPictureSizeWords));
        else if (m_option1Combo->IsSelected(PictureEdit::Rotate))
            m_option2Combo->AddStrings(RotationChoices());
        else if (m_option1Combo->IsSelected(PictureEdit::Flip))
            m_option2Combo->AddStrings(Words(kFlipWords));
        break;
    case Target::Encrypt: m_option2Combo->AddStrings(Words(kCipherMethodWords)); break;
    case Target::Decrypt:  // RC4 and Base64: an MD5 digest cannot be turned back
        // The count of 2 relies on RC4 and Base64 being the first two words of kCipherMethodWords;
        // a method put before them would change what is offered for decryption.
        m_option2Combo->AddStrings(Words(kCipherMethodWords, 2));
        break;
    case Target::FormatFX: m_option2Combo->AddStrings(Words(kFrameRateWords)); break;
    case Target::DestinationDir:
    case Target::FileName:
    case Target::FileExtension: break;
    }
}

// Typed text offers no parameter rows, unlike a value picked from the list, so this only resets.
// For a name rule other than Replace that clears and hides row 3.
void RuleBuilder::OnValueEdit() { ResetRows(4); }

// Row 3's combo is shown up front, and the branches without a parameter hide it again. Name rules
// go on to FillValueParameters, while the other targets return from the switch.
void RuleBuilder::OnValueChange()
{
    ResetRows(4);
    m_option3Combo->show();
    // ResetRows(4) leaves row 6 alone for Insert, so this sets it up again: picking other data
    // puts the position back to 1.
    if (IsNameTarget() && m_option1Combo->IsSelected(Operation::Insert)) {
        m_option6Label->setText(kInsertPositionLabel.toString());
        m_option6Label->show();
        m_option6Combo->show();
        m_option6Combo->SetWindowText(u"1"_qs);
    }
    switch (ChosenTarget().value_or(Target::FileName)) {
    case Target::FormatFX:
        m_option3Label->setText(kTimecodeStartKeyword.toString());
        m_option3Label->show();
        m_option3Combo->AddString(kTimecodeStartFromName.toString());
        m_option3Combo->SetCurSel(0);
        return;
    case Target::Encrypt:
    case Target::Decrypt:
        if (m_option2Combo->IsSelected(CipherMethod::Rc4)) {
            m_option3Label->setText(u"Password:"_qs);
            m_option3Label->show();
        } else {
            m_option3Combo->hide();
        }
        return;
    case Target::PictureEdit: m_option3Combo->hide(); return;
    case Target::DestinationDir:
    // The quality row set up by OnOperationChange is still in place, because ResetRows(4) clears
    // row 3 for name targets only.
    case Target::PictureConvert: return;
    case Target::FileName:  // or none chosen
    case Target::FileExtension: break;
    }

    const QString value = m_option2Combo->GetSelectedText();
    FillValueParameters(value);
    // This runs after FillValueParameters because it has the last word on the combo: a part such
    // as All matches no parameter there, and row 3 would otherwise stay open from the top of this
    // method.
    if (m_option1Combo->IsSelected(Operation::Remove) &&
        !IsOneOf(value, {Word(RemovePart::Left), Word(RemovePart::Right), Word(RemovePart::Date)}))
        m_option3Combo->hide();
    if ((m_option1Combo->IsSelected(Operation::UpperCase) || m_option1Combo->IsSelected(Operation::LowerCase)) &&
        m_option2Combo->IsSelected(CasePart::FirstLetterOfEachWord))
        m_option3Combo->hide();
}

// Row 3 (and for a counter rows 4 and 5) for the data chosen in row 2 of a name rule.
void RuleBuilder::FillValueParameters(const QString& value)
{
    const auto parameterRow = [this](const QString& label) {
        m_option3Label->setText(label);
        m_option3Label->show();
    };
    const auto showRow = [](QLabel* label, BuilderCombo* combo, const QString& text, const QString& value) {
        label->setText(text);
        label->show();
        combo->show();
        combo->SetWindowText(value);
    };
    if (IsOneOf(value, {Word(RemovePart::Left), Word(RemovePart::Right), Word(Source::Digit),
                        Word(Source::RandomCharacters)})) {
        parameterRow(u"Length:"_qs);
        m_option3Combo->SetWindowText(u"1"_qs);
        // A counter needs two more rows than the other lengths. ResetRows(4) has hidden them, so
        // they are shown here, and the counter begins with length 1, start 1 and step 1.
        if (value == Word(Source::Digit)) {
            showRow(m_option4Label, m_option4Combo, u"Start from:"_qs, u"1"_qs);
            showRow(m_option5Label, m_option5Combo, u"Step:"_qs, u"1"_qs);
        }
    } else if (IsOneOf(value, {Word(Source::Date), Word(Source::FileCreateDate), Word(Source::FileModifyDate),
                               Word(Source::FileLastAccessDate)})) {
        parameterRow(u"Format:"_qs);
        m_option3Combo->AddStrings(Words(kDateFormatWords));
        // The row was emptied by ResetRows(4) unless the operation is Replace, so index 0 is the
        // first date format and a format is set without a further choice.
        m_option3Combo->SetCurSel(0);
    } else if (IsOneOf(value, {Word(Source::CurrentTime), Word(Source::FileCreateTime), Word(Source::FileModifyTime),
                               Word(Source::FileLastAccessTime)})) {
        parameterRow(u"Format:"_qs);
        m_option3Combo->AddStrings(Words(kTimeFormatWords));
        m_option3Combo->SetCurSel(0);
    } else if (value == Word(Source::Image)) {
        parameterRow(u"Property:"_qs);
        m_option3Combo->AddStrings(Words(kImagePropertyWords));
    } else if (value == Word(Source::Mp3TagV1)) {
        parameterRow(u"Property:"_qs);
        // The list joins two tables, the tag's frames first and the properties of the MP3 header
        // after them; the branch for the second tag version offers frames only.
        m_option3Combo->AddStrings(m_engine.m_basicId3Frames.Keys());
        m_option3Combo->AddStrings(Words(kMp3HeaderPropertyWords));
    } else if (value == Word(Source::Mp3TagV2)) {
        parameterRow(u"Property:"_qs);
        m_option3Combo->AddStrings(m_engine.m_extendedId3Frames.Keys());
    } else if (value == Word(Source::ExifData)) {
        parameterRow(u"Property:"_qs);
        m_option3Combo->AddStrings(m_engine.m_exif.GetTagNames());
    } else if (value == Word(Source::ShellDetails)) {
        parameterRow(u"Property:"_qs);
        // The columns come from a real file, so without a selected file, or if it cannot be read,
        // the row is labelled but its list stays empty.
        if (!m_selectedFile.isEmpty()) {
            FilePropReader reader;
            if (reader.Read(m_selectedFile)) {
                // Several columns can share a name. The exact search, started at -1 to cover the
                // whole list, lets each name in once.
                for (const auto& column : reader.m_details.Items())
                    if (m_option3Combo->FindStringExact(-1, column.first) < 0) m_option3Combo->AddString(column.first);
            }
        }
    } else if (IsOneOf(value, {Word(Source::FileCrc32), Word(Source::FileSha1), Word(Source::FileSha256),
                               Word(Source::FileMd5), Word(Source::FolderName)})) {
        // Checksums and the folder name take no parameter. Hiding the combo is enough, as
        // ResetRows(4) has already hidden the label of a name rule's row.
        m_option3Combo->hide();
    } else if (value == Word(Source::OfficeWordDoc)) {
        m_option3Combo->AddStrings(WordCountChoices());
    }
}

// Looks up whatever row 3 holds as an EXIF tag name, and goes on only if the tag's type is the
// unsigned rational. Other choices end with row 4 cleared and hidden. For a rational tag the row
// offers the number formats, with Decimal selected.
void RuleBuilder::OnPropertyChange()
{
    ResetRows(5);
    m_option4Combo->hide();
    if (!IsNameTarget()) return;
    if (m_engine.m_exif.GetTagType(m_option3Combo->GetSelectedText()) != kRationalType) return;
    m_option4Label->setText(u"Format:"_qs);
    m_option4Label->show();
    m_option4Combo->AddStrings(Words(kRationalFormatWords));
    m_option4Combo->Select(RationalFormat::Decimal);
    m_option4Combo->show();
}
