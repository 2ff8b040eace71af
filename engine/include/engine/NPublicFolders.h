// NPublic: the folders the system provides; each ends in "/".
#pragma once

#include <QString>

namespace NPublic {

inline constexpr char16_t kDataFolderName[] = u"Corvale4/";

QString GetProgramFolder();  // folder of the running executable
QString GetAppDataFolder();  // $XDG_DATA_HOME or ~/.local/share, created when missing; "" on failure
QString GetDataFolder();     // GetAppDataFolder() + "Corvale4/", cached at the first call
QString GetTempFolder();     // $TMPDIR or /tmp

}  // namespace NPublic
