// The file list of the main view: a report list of three columns, the row's identity (a path),
// the new name a run gave it and the run's result. Rows live in FileListModel, which keeps an
// index of the paths so that the duplicate test of the view is a hash lookup; the result is kept
// as a RowResult and shown as its text. CFileListCtrl offers the list-control operations that
// the view, the renaming run, undo and job files use.
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <vector>

#include "run/RowResult.h"

class QItemSelectionModel;

// Rows whose every column is selected, ascending; linear in the row count.
QList<int> FullySelectedRows(const QItemSelectionModel* selection, int rowCount, int columnCount);

class FileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumnCount = 3;

    explicit FileListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int Count() const { return static_cast<int>(m_rows.size()); }
    // A column's text; column 2 is the text of the row's result.
    QString Text(int row, int column) const;
    // Sets a column's text; column 2 takes a result known only by its text (RowResult::FromText).
    bool SetText(int row, int column, const QString& text);
    // The row's result; none for a row out of range.
    RowResult Result(int row) const;
    bool SetResult(int row, const RowResult& result);

    // Inserts a row holding `path` in column 0 at `row` (clamped to the end); returns its index.
    int InsertRow(int row, const QString& path);
    bool RemoveRows(int row, int count);
    // Removes the rows at `rows` (ascending, no repeats); many scattered rows are removed in one
    // pass, which resets the views.
    void RemoveRowList(const QList<int>& rows);
    void Clear();

    // Whether some row holds exactly `path` in column 0 (Linux names differ by case).
    bool ContainsPath(const QString& path) const;

    // Rows appended through AppendPending are held back until FlushPending, so that a large
    // addition reaches the views in a few blocks. They count for ContainsPath at once.
    void AppendPending(const QString& path);
    // AppendPending unless some row (or pending row) holds `path`; true when it was appended.
    bool AppendPendingIfAbsent(const QString& path);
    void FlushPending();
    int PendingCount() const { return static_cast<int>(m_pending.size()); }

    // True while rows are being inserted or removed (the views adjust their current row then).
    bool Changing() const { return m_changing > 0; }

signals:
    // Rows were inserted, removed or reset.
    void RowsSettled();

private:
    class ChangeScope;
    struct Row {
        QString path;
        QString newName;
        RowResult result;
    };
    void IndexAdd(const QString& path);
    void IndexRemove(const QString& path);

    std::vector<Row> m_rows;
    QStringList m_pending;
    QHash<QString, int> m_index;  // column-0 text -> number of rows holding it
    int m_changing = 0;
};

class CFileListCtrl : public QTableView {
    Q_OBJECT
public:
    explicit CFileListCtrl(QWidget* parent = nullptr);

    // Column headings and widths in pixels.
    static QString ColumnHeading(int column);
    static int ColumnWidth(int column);

    FileListModel* Model() const { return m_model; }

    int GetItemCount() const;
    QString GetItemText(int nItem, int nSubItem) const;
    bool SetItemText(int nItem, int nSubItem, const QString& text);
    RowResult GetItemResult(int nItem) const { return m_model->Result(nItem); }
    bool SetItemResult(int nItem, const RowResult& result) { return m_model->SetResult(nItem, result); }
    // Inserts a row with `text` in column 0; returns its index, or -1.
    int InsertItem(int nItem, const QString& text);
    bool DeleteItem(int nItem);
    bool DeleteAllItems();

    bool IsItemSelected(int nItem) const;
    void SetItemSelected(int nItem, bool selected);
    int GetSelectedCount() const;
    QList<int> GetSelectedItems() const;  // ascending
    void SelectAllItems();
    void InvertSelection();

    // The selection mark: the row last clicked (the current row), or -1. Setting it selects
    // nothing and reports nothing.
    int GetSelectionMark() const;
    void SetSelectionMark(int nItem);

    // Whether a row holds exactly `path` in column 0.
    bool HasPath(const QString& path) const { return m_model->ContainsPath(path); }

signals:
    // A row became selected and focused (the current row): its index.
    void ItemSelectedFocused(int nItem);

private:
    void CheckSelectedFocused(bool notify = true);

    FileListModel* m_model;
    int m_lastSelectedFocused = -1;
    int m_quiet = 0;
};
