/*
 * Replaces a file's contents as a whole and reports the outcome as an errno value. Path problems
 * are answered here, before the shared helper writes.
 */
#include "WholeFileSave.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "NPublic.h"

namespace WholeFileSave {

int Replace(const QString& path, const QByteArray& bytes)
{
    const QByteArray native = NPublic::PathToBytes(path);
    // An embedded NUL would end the path early in the C calls below.
    if (native.isEmpty() || native.contains('\0'))
        return native.isEmpty() ? ENOENT : EINVAL;
    // A file that does not exist yet passes this check.
    if (::access(native.constData(), F_OK) == 0 && ::access(native.constData(), W_OK) != 0)
        return EACCES;
    // A link is saved through: the file it names is replaced, the link stays.
    struct stat st;
    if (::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // realpath fails for a dangling link, which then goes on under its own path.
        if (char* resolved = ::realpath(native.constData(), nullptr)) {
            const QString target = NPublic::PathFromBytes(QByteArrayView(resolved));
            std::free(resolved);
            return NPublic::ReplaceWholeFile(target, bytes);
        }
    }
    return NPublic::ReplaceWholeFile(path, bytes);
}

bool WriteFailed(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO;
}

}  // namespace WholeFileSave
