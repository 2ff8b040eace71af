/*
 * Takes one file through its rename in two steps: a plan, then the act. PlanRename runs the rules
 * and records the new path, its picture marker, the native paths or the error; RenameFile turns
 * that plan into a preview, a picture written by the media readers, or a move through the run's
 * folder. Errors and exceptions end as an errno with its portable cause in the result. The path
 * given to RenameFile must be the one the plan was made for.
 */
#include "engine/RenameStep.h"

#include "engine/NPublicText.h"
#include "engine/NPublicSystem.h"
#include "engine/NPublicLog.h"
#include "ReaderModule.h"
#include "engine/RenameEngine.h"
#include "engine/RenameRules.h"

#include <cerrno>

namespace {

const QStringView kConvertMarker = kPictureConvertMarker;
const QStringView kAdjustMarker = kPictureAdjustMarker;

using Picture = PlannedRename::Picture;

// Which picture marker the new path holds at position 1 or later; the conversion's wins. One pass
// over the path for the markers' first character.
Picture FindPictureMarker(const QString& newPath)
{
    // An adjustment is only remembered while the scan goes on, since a conversion further right
    // still wins: a path with "?picadj" and later "?piccon" gives Convert.
    Picture found = Picture::None;
    // Only the conversion marker's first character is looked for, so both markers must begin with
    // the same one. The rules turn a '?' in the name into '_' before they append the marker, so
    // the name itself cannot pass for one.
    for (qsizetype at = newPath.indexOf(kConvertMarker.front(), 1); at >= 0;
         at = newPath.indexOf(kConvertMarker.front(), at + 1)) {
        const QStringView rest = QStringView(newPath).mid(at);
        if (rest.startsWith(kConvertMarker)) return Picture::Convert;
        if (rest.startsWith(kAdjustMarker)) found = Picture::Adjust;
    }
    return found;
}

// The format receives the path, the cause and the errno, in that order.
void LogFailure(QStringView logFormat, const QString& path, int error)
{
    NPublic::WriteErrorLog(logFormat, path, FileExceptionCause(error), error);
}

// Leaves the new path and the `picture` and `moved` flags as they are, so a failed result still
// tells how far the step came.
void SetFailed(RenameStepResult& result, int error)
{
    result.kind = RenameStepResult::Kind::Failed;
    result.error = error;
    result.cause = FileExceptionCause(error);
}

}  // namespace

// Many errnos share a cause, and one not listed becomes 1: EINVAL from NewPathError and ELIBACC
// from a reader module both do.
int FileExceptionCause(int osError)
{
    // The portable causes: none 0, generic 1, fileNotFound 2, badPath 3, tooManyOpenFiles 4,
    // accessDenied 5, invalidFile 6, removeCurrentDir 7, directoryFull 8, badSeek 9, hardIO 10,
    // sharingViolation 11, lockViolation 12, diskFull 13, endOfFile 14.
    switch (osError) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    // A target that already exists counts as access denied, not as a cause of its own.
    case EEXIST:
    case EROFS:
    case ENOTEMPTY:
    case EISDIR: return 5;
    case EBADF: return 6;
    case EBUSY:
    case ETXTBSY: return 11;
    case ENOSPC:
    case EDQUOT: return 13;
    case EIO: return 10;
    default: return 1;
    }
}

RunState::RunState(RenameEngine& engine, uint32_t seed, ApplyRulesFunction applyRules)
    : engine(engine), applyRules(applyRules)
{
    // Each RunState starts the engine's random numbers anew, so making a second one on the same
    // engine restarts them.
    engine.m_random.Seed(seed);
}

// Resets the fields it uses first, so one PlannedRename can serve file after file without keeping
// an earlier file's error or paths.
void PlanRename(PlannedRename& planned, const QStringList& ruleLines, RunState& run, const QString& path, int row)
{
    planned.newPath.clear();
    planned.changed = false;
    planned.picture = Picture::None;
    planned.pathError = 0;
    planned.from.clear();
    planned.to.clear();
    planned.failure = 0;
    // Nothing below sets this again: a caller that knows the file is no link has to say so after
    // planning.
    planned.listedNoLink = false;
    try {
        planned.newPath = run.applyRules(ruleLines, &run.engine, path, row);
        // ApplyRenameRules returns an empty path for the exceptions it swallows, so such a file
        // counts as unchanged.
        planned.changed = !planned.newPath.isEmpty() && planned.newPath != path;
        if (!planned.changed) return;
        planned.picture = FindPictureMarker(planned.newPath);
        // A picture's path still carries its marker and parameters, which the media readers cut
        // off, so it is neither checked nor made native here.
        if (planned.picture == Picture::None) {
            // A new name holding a control character is not tried at all.
            planned.pathError = NewPathError(planned.newPath);
            // Each path is converted once, for the move and the check after it.
            NPublic::AppendNativePath(planned.from, path);
            NPublic::AppendNativePath(planned.to, planned.newPath);
        }
    } catch (...) {
        planned.failure = NPublic::CurrentExceptionError();
    }
}

RenameStepResult RenameFile(const PlannedRename& planned, const QString& path, bool perform, QStringView logFormat,
                            RunState& run)
{
    RenameStepResult result;
    try {
        result.newPath = planned.newPath;
        // Comes before the test of `changed`: rules that threw left that false, and the file would
        // pass as one with nothing to do.
        if (planned.failure) {
            SetFailed(result, planned.failure);
            result.thrown = true;
            LogFailure(logFormat, path, result.error);
            return result;
        }
        if (!planned.changed) return result;
        const bool convert = planned.picture == Picture::Convert;
        result.picture = planned.picture != Picture::None;

        // The media readers are fetched only for a picture, in a preview too. If their module
        // cannot be loaded, Readers throws and the catch below makes this file fail.
        const ReaderModule* pictures = result.picture ? &Readers(ReaderFamily::Media) : nullptr;
        if (!perform) {
            // A preview shows the picture's new name whether or not its parameters hold.
            if (convert)
                (void)pictures->convertPicture(result.newPath, path, false);
            else if (result.picture)
                (void)pictures->adjustPicture(result.newPath, path, false);
            result.kind = RenameStepResult::Kind::Previewed;
            return result;
        }

        int error = 0;
        if (result.picture) {
            error = convert ? pictures->convertPicture(result.newPath, path, true)
                            : pictures->adjustPicture(result.newPath, path, true);
        } else {
            // A path already refused skips the move but is logged and reported just like a failed
            // one.
            error = planned.pathError;
            bool inFolder = false;
            if (error == 0) error = run.folder.Move(planned.from, planned.to, &inFolder);
            if (error != 0) {
                LogFailure(logFormat, path, error);
            } else {
                // Set before the check below, so a result can be Failed and moved at once: a
                // relative link taken to another folder may lead nowhere there and gives ENOENT,
                // though the old name is gone.
                result.moved = true;
                // What renameat2 moved within one folder is under the new name; only a link may
                // lead nowhere from there.
                if (!(planned.listedNoLink && inFolder) && !run.folder.Exists(planned.to)) error = ENOENT;
            }
        }
        if (error != 0)
            SetFailed(result, error);
        else
            result.kind = RenameStepResult::Kind::Done;
    } catch (...) {
        // An exception after the move leaves `moved` true.
        SetFailed(result, NPublic::CurrentExceptionError());
        result.thrown = true;
        LogFailure(logFormat, path, result.error);
    }
    return result;
}

// Plans and acts in one call. `listedNoLink` stays false on this way, so a file that was moved is
// always looked up under its new name.
RenameStepResult RenameFile(const QStringList& ruleLines, RunState& run, const QString& path, int row, bool perform,
                            QStringView logFormat)
{
    PlannedRename planned;
    PlanRename(planned, ruleLines, run, path, row);
    return RenameFile(planned, path, perform, logFormat, run);
}
