#include "WholeFileSave.h"

#include <cerrno>
#include <unistd.h>

#include "NPublic.h"

namespace WholeFileSave {

int Replace(const QString& path, const QByteArray& bytes)
{
    const QByteArray native = NPublic::PathToBytes(path);
    if (native.isEmpty() || native.contains('\0'))
        return native.isEmpty() ? ENOENT : EINVAL;
    if (::access(native.constData(), F_OK) == 0 && ::access(native.constData(), W_OK) != 0)
        return EACCES;
    return NPublic::ReplaceWholeFile(path, bytes);
}

bool WriteFailed(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO;
}

}  // namespace WholeFileSave
