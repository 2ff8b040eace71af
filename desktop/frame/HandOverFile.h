// The hand-over file "Corv.cv" that the context-menu extension leaves in the data folder: the
// selected paths, each ended by CR LF, in UTF-8 for every name that is valid UTF-8 and as the
// name's own bytes otherwise.
#pragma once

#include <QByteArray>
#include <QStringList>

namespace HandOverFile {

// The paths of a hand-over file's bytes, in the lossless wide form of each name, in file order.
// Text after the last CR LF is no entry; a NUL ends the text.
QStringList Parse(const QByteArray& bytes);

}  // namespace HandOverFile
