/*
 * Checks a save's target and resolves links before the file is replaced, and supplies the failure
 * text and dialog folders that go with saving.
 */
#include "jobs/WholeFileSave.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/NPublicText.h"
#include "engine/NPublicFolders.h"
#include "engine/NPublicFiles.h"

namespace WholeFileSave {

int Replace(const QString& path, const QByteArray& bytes)
{
    const QByteArray native = NPublic::PathToBytes(path);
    // An embedded NUL would end the path early in the C calls below, which would then act on
    // another file.
    if (native.isEmpty() || native.contains('\0')) return native.isEmpty() ? ENOENT : EINVAL;
    // Renaming over a file needs write access to its folder, not to the file, so a write-protected
    // target has to be refused here. A missing target passes.
    if (::access(native.constData(), F_OK) == 0 && ::access(native.constData(), W_OK) != 0) return EACCES;
    // A link is saved through: the file it names is replaced, the link stays.
    struct stat st;
    if (::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* resolved = ::realpath(native.constData(), nullptr)) {
            const QString target = NPublic::PathFromBytes(QByteArrayView(resolved));
            std::free(resolved);
            return NPublic::ReplaceWholeFile(target, bytes);
        }
    }
    return NPublic::ReplaceWholeFile(path, bytes);
}

bool WriteFailed(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO; }

QString FailureText(const QString& kind, const QString& path, int error)
{
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    const QString text = WriteFailed(error) ? u"The %1 \"%2\" could not be written completely (%3)."_qs
                                            : u"The %1 \"%2\" could not be saved (%3)."_qs;
    // The three values go in with one call, so a "%1" within a path is not taken for a
    // placeholder.
    return text.arg(kind, path, reason) + u" Any earlier file of that name is unchanged."_qs;
}

QString DialogStartFolder(const QString& lastFolder)
{
    return lastFolder.isEmpty() ? NPublic::GetDataFolder() : lastFolder;
}

QString FolderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // The slash is kept, so "/a.cvn" gives "/"; a bare name gives "", for which DialogStartFolder
    // falls back to the data folder.
    return slash < 0 ? QString() : path.left(slash + 1);
}

}  // namespace WholeFileSave
