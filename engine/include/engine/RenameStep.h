// The renaming of one file, the same for the desktop's run and cvcmd: the rules give the new path,
// then the file is moved, or the picture marker's conversion or adjustment is written, or, in a
// preview, only the new path is worked out.
#pragma once

#include "engine/RenameRules.h"
#include "support/Move.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <string>

class RenameEngine;

// The cause code a file exception carries for an operating-system error.
int FileExceptionCause(int osError);

// A rule interpreter: ApplyRenameRules (RenameRules.h) or one put in its place.
using ApplyRulesFunction = QString (*)(const QStringList& ruleLines, RenameEngine* engine, QString path, int row);

// What one run over a list of files keeps from its first file to its last, handed to each file's
// step: the engine context the rules are applied with, whose generator the run seeds once, before
// its first file; the rule interpreter, ApplyRenameRules unless a test puts another in its place;
// and the folder that moves within one folder are made relative to (support::MoveFolder). A run
// that works its names out ahead applies the rules on one thread and moves on another: the engine
// and the interpreter belong to the first, the folder to the second.
class RunState {
public:
    RunState(RenameEngine& engine, uint32_t seed, ApplyRulesFunction applyRules = ApplyRenameRules);
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;

    RenameEngine& engine;
    const ApplyRulesFunction applyRules;
    support::MoveFolder folder;
};

struct RenameStepResult {
    enum class Kind {
        Unchanged,  // the rules give no new path, or the same one; nothing was done
        Previewed,  // the new path was worked out only
        Done,       // the file was moved, or the picture written
        Failed,     // see `error`
    };
    Kind kind = Kind::Unchanged;
    // The rules' new path; for a picture, the name the picture gets (the marker cut off).
    QString newPath;
    int error = 0;         // the errno of a failure
    int cause = 0;         // FileExceptionCause(error)
    bool picture = false;  // the new path carries a picture marker
    bool moved = false;    // the file now has its new path (also when a later part failed)
    bool thrown = false;   // the failure is an exception
};

// Renames the file at `path`, row `row` of the run, by the rules; with `perform` false nothing on
// disk changes. A move is not tried for a name NewPathError refuses, never replaces a file, and counts
// only when the file then exists under its new name (ENOENT otherwise). A move between two names of
// the run's folder is made relative to it, with the same results. An exception fails this file
// alone. A failed move and an exception each add a line to the error log, made from `logFormat` with
// the path, the cause and the errno ("%s", "%d", "%d").
RenameStepResult RenameFile(const QStringList& ruleLines, RunState& run, const QString& path, int row, bool perform,
                            QStringView logFormat);

// RenameFile in two halves, for a run that works out names ahead of its moves when the rules read
// nothing but names (RulesReadOnlyNames): PlanRename applies the rules and prepares the move,
// touching nothing on disk the rules do not read and logging nothing; RenameFile(planned, ...)
// does the rest, with the results and log lines of the whole.
struct PlannedRename {
    enum class Picture { None, Convert, Adjust };
    QString newPath;                  // the rules' new path
    bool changed = false;             // a new path other than the old one
    Picture picture = Picture::None;  // the picture marker the new path holds
    int pathError = 0;                // NewPathError of a plain move's new path
    std::string from, to;             // a plain move's native paths
    // What applying the rules threw, as NPublic::CurrentExceptionError gives it, or 0. An errno, not
    // the exception: a run may keep many rows, and out of memory an exception held is memory held.
    int failure = 0;
    // Set by the caller: its folder listing found the file to be no symbolic link, and no other
    // file of the run can take its name before it is moved.
    //
    // The look after a move (does the new name exist?) is skipped only for such a file, and only
    // when it was moved by one renameat2(RENAME_NOREPLACE) within its folder: that call either
    // fails or leaves the very entry it moved under the new name, and an entry that is no link
    // cannot lead nowhere. Only another program could change the name afterwards, which a look
    // could not prevent either. A link, a file whose type the listing left out, a file named on
    // the command line, a file listed twice and every move across folders or file systems are
    // looked at as before.
    bool listedNoLink = false;
};
// PlanRename fills `planned` afresh, keeping the storage of its byte strings.
void PlanRename(PlannedRename& planned, const QStringList& ruleLines, RunState& run, const QString& path, int row);
RenameStepResult RenameFile(const PlannedRename& planned, const QString& path, bool perform, QStringView logFormat,
                            RunState& run);
