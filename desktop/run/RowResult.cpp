/*
 * Turns a row's outcome into the result column's text and takes a saved text back in as a Saved
 * result. The text is built at each call from the outcome and errno, and FromUndo() compares Saved
 * texts with that same wording, so the two have to change together.
 */
#include "run/RowResult.h"

#include "engine/NPublicLog.h"
#include "engine/NPublicSystem.h"
#include "engine/RenameStep.h"

RowResult RowResult::FromText(const QString& text)
{
    if (text.isEmpty()) return {};
    return {Outcome::Saved, 0, text};
}

QString RowResult::Text() const
{
    switch (outcome) {
    case Outcome::None: return QString();
    case Outcome::PreviewOk: return u"Preview OK"_qs;
    case Outcome::Renamed: return u"Rename success"_qs;
    case Outcome::RenameFailed:
        return NPublic::FormatPrintf(u"Rename failed, %s", {NPublic::GetSystemErrorText(error)});
    case Outcome::NotChanged: return u"File not changed"_qs;
    case Outcome::Undone: return u"Undo successfully"_qs;
    case Outcome::UndoRefused: return NPublic::FormatPrintf(u"Undo failed, exception: %d", {FileExceptionCause(error)});
    case Outcome::UndoLost: return NPublic::FormatPrintf(u"Undo failed, error: %u", {error});
    case Outcome::Saved: return text;
    }
    return QString();
}

bool RowResult::FromUndo() const
{
    switch (outcome) {
    case Outcome::NotChanged:
    case Outcome::Undone:
    case Outcome::UndoRefused:
    case Outcome::UndoLost: return true;
    case Outcome::Saved:
        // Both failed undo outcomes share this prefix: "Undo failed, error: 2" counts as reached
        // by Undo, "Rename success" does not.
        return text == Of(Outcome::NotChanged).Text() || text == Of(Outcome::Undone).Text() ||
               text.startsWith(u"Undo failed, "_qs);
    default: return false;
    }
}
