/*
 * Turns the support library's folder paths from bytes into QString for the engine, and derives the
 * data folder from the application data folder.
 */
#include "engine/NPublicFolders.h"

#include "engine/NPublicText.h"

#include "support/Paths.h"

namespace NPublic {

namespace {

QString FromBytes(const std::string& bytes)
{
    return PathFromBytes(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

}  // namespace

QString GetProgramFolder() { return FromBytes(support::ProgramFolder()); }

QString GetAppDataFolder() { return FromBytes(support::AppDataFolder()); }

QString GetDataFolder()
{
    // Built once, on the first call; later calls return this same text.
    static const QString cached = GetAppDataFolder() + QString::fromUtf16(kDataFolderName);
    return cached;
}

QString GetTempFolder() { return FromBytes(support::TempFolder()); }

}  // namespace NPublic
