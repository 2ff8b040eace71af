// What a renaming run or an undo left in a row of the file list. The list keeps this state and
// makes the result column's text from it when the row is shown, saved or read.
#pragma once

#include <QString>

#include <cstdint>

struct RowResult {
    enum class Outcome : uint8_t {
        None,          // no result: the column is empty
        PreviewOk,     // a preview the rename would carry out
        Renamed,       // the file was renamed
        RenameFailed,  // a rename that failed, or a preview of a name the rename refuses; `error` the errno
        NotChanged,    // undo of a row whose new path is its old path
        Undone,        // the file was moved back
        UndoRefused,   // the move back failed; `error` the errno
        UndoLost,      // the move back reported success but the file is not at its old path; `error` the errno
        Saved,         // a result text read from a job file, `text`
    };

    Outcome outcome = Outcome::None;
    int error = 0;
    QString text;

    static RowResult Of(Outcome outcome, int error = 0) { return {outcome, error, QString()}; }
    // A result known only by its text: Saved, or None for an empty text.
    static RowResult FromText(const QString& text);

    // The result column's text.
    QString Text() const;

    // Whether Undo has been through the row: its result is one that Undo gives, or the text of
    // one (read from a job file).
    bool FromUndo() const;

    friend bool operator==(const RowResult&, const RowResult&) = default;
};
